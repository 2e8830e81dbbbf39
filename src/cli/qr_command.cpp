#include "client_config.h"
#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "private_file.h"
#include "terminal.h"

#include <QFile>

#include <exception>

int qr_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("qr"), QStringLiteral("[FILE] [--png OUT] [--invert]"),
                     QStringLiteral("Shows a configuration, or any text, as a QR code: from FILE, or "
                                    "standard input without one or with '-'. Line ends at the end are "
                                    "left out. On the terminal it is drawn with half blocks for light "
                                    "text on a dark background; --png writes an image instead "
                                    "(mode 0600: a configuration holds a private key)."));
    line.parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The text to encode."),
                                      QStringLiteral("[FILE]"));
    line.add({QStringLiteral("png"), QStringLiteral("Write a PNG image to this file."), QStringLiteral("file")});
    line.add({QStringLiteral("invert"), QStringLiteral("Draw for dark text on a light background.")});
    if (const auto status = line.parse(args, 1))
        return *status;
    const QString source = line.parser.positionalArguments().value(0);
    QByteArray bytes;
    if (source.isEmpty() || source == QLatin1String("-")) {
        bytes = read_stdin_all();
    } else {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return fail(exit_status::usage, QStringLiteral("qr: cannot read %1: %2").arg(source, file.errorString()));
        bytes = file.readAll();
    }
    QString text = QString::fromUtf8(bytes);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    try {
        const QString png = line.value(QStringLiteral("png"));
        if (png.isEmpty()) {
            print_out(qr_terminal_text(text, line.isSet(QStringLiteral("invert"))));
            return exit_status::ok;
        }
        const QString error = write_private_file(png, qr_png_bytes(text));
        if (!error.isEmpty())
            return fail(exit_status::usage, QStringLiteral("qr: cannot write %1: %2").arg(png, error));
    } catch (const std::exception &e) {
        return fail(exit_status::usage, QStringLiteral("qr: no QR code: ") + QString::fromUtf8(e.what()));
    }
    return exit_status::ok;
}

#include "command_line.h"

#include "client_config.h"
#include "output.h"

#include <exception>

namespace {

const QString HELP = QStringLiteral("help");

} // namespace

CommandLine::CommandLine(const QString &command, const QString &usage, const QString &description)
    : command(command), usage(usage)
{
    parser.setApplicationDescription(description);
    parser.addOption({{QStringLiteral("h"), HELP}, QStringLiteral("Show this help.")});
}

std::optional<int> CommandLine::parse(const QStringList &args, int max_positionals)
{
    if (!parser.parse(args))
        return usage_error(parser.errorText());
    if (parser.isSet(HELP)) {
        // Qt's first line names the program by its path and no command.
        QString help = parser.helpText();
        help = help.mid(help.indexOf(QLatin1Char('\n')) + 1);
        print_out(QStringLiteral("Usage: peerloom-cli %1 %2\n").arg(command, usage) + help);
        return exit_status::ok;
    }
    if (parser.positionalArguments().size() > max_positionals)
        return usage_error(QStringLiteral("unexpected argument '%1'")
                               .arg(parser.positionalArguments().value(max_positionals)));
    return std::nullopt;
}

std::optional<QString> CommandLine::required(const QString &name) const
{
    const QString value = parser.value(name).trimmed();
    if (value.isEmpty()) {
        usage_error(QStringLiteral("--%1 is required").arg(name));
        return std::nullopt;
    }
    return value;
}

int CommandLine::usage_error(const QString &text) const
{
    return fail(exit_status::usage,
                QStringLiteral("%1: %2\nTry 'peerloom-cli %1 --help'.").arg(command, text));
}

void add_config_options(CommandLine &line, bool with_psk)
{
    line.add({QStringLiteral("dns"), QStringLiteral("DNS servers of the client, e.g. 10.8.0.1 (none by default)."),
              QStringLiteral("servers")});
    line.add({QStringLiteral("allowed-ips"),
              QStringLiteral("What the client sends through the tunnel (default 0.0.0.0/0, ::/0)."),
              QStringLiteral("networks")});
    line.add({QStringLiteral("keepalive"),
              QStringLiteral("PersistentKeepalive of the client in seconds, 1-65535 (none by default)."),
              QStringLiteral("seconds")});
    if (with_psk)
        line.add({QStringLiteral("psk"),
                  QStringLiteral("Make a preshared key for the client: in its [Peer] section and on the "
                                 "router's peer.")});
}

std::optional<ConfigOptions> config_options(const CommandLine &line)
{
    ConfigOptions options;
    options.dns = line.value(QStringLiteral("dns")).trimmed();
    options.allowed_ips = line.value(QStringLiteral("allowed-ips")).trimmed();
    if (line.isSet(QStringLiteral("keepalive"))) {
        bool ok = false;
        options.keepalive = line.value(QStringLiteral("keepalive")).trimmed().toInt(&ok);
        if (!ok || options.keepalive < 1 || options.keepalive > 65535) {
            line.usage_error(QStringLiteral("--keepalive takes seconds from 1 to 65535, not '%1'")
                                 .arg(line.value(QStringLiteral("keepalive"))));
            return std::nullopt;
        }
    }
    return options;
}

void add_output_options(CommandLine &line)
{
    line.add({QStringLiteral("out"),
              QStringLiteral("Write the configuration to this file (mode 0600, replaced whole), "
                             "or to standard output with '-' (the default)."),
              QStringLiteral("file")});
    line.add({QStringLiteral("qr"), QStringLiteral("Also show the configuration as a QR code on the terminal.")});
    line.add({QStringLiteral("invert"),
              QStringLiteral("Draw the QR code for dark text on a light background.")});
}

int write_configuration(const CommandLine &line, const QString &configuration)
{
    const QString out = line.value(QStringLiteral("out"));
    const QString error = write_secret_text(out, configuration);
    if (!error.isEmpty()) {
        // The key exists nowhere else: it must not be lost with the file.
        print_out(configuration + QLatin1Char('\n'));
        return fail(exit_status::usage,
                    QStringLiteral("cannot write %1: %2 (the configuration went to standard output)")
                        .arg(out, error));
    }
    if (line.isSet(QStringLiteral("qr"))) {
        try {
            print_out(qr_terminal_text(configuration, line.isSet(QStringLiteral("invert"))));
        } catch (const std::exception &e) {
            return fail(exit_status::usage,
                        QStringLiteral("no QR code: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    return exit_status::ok;
}

#include "output.h"

#include "private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::optional<QString> stdout_error;

bool write_utf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
                         && std::fflush(stream) == 0;
    if (!written && stream == stdout && !stdout_error)
        stdout_error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return written;
}

} // namespace

bool print_out(const QString &text)
{
    return write_utf8(stdout, text);
}

bool print_err(const QString &text)
{
    return write_utf8(stderr, text);
}

std::optional<QString> stdout_failure()
{
    return stdout_error;
}

QString failure_text(const QString &error, const FailureReason &reason)
{
    return failure_in_english(error, reason);
}

int fail(int status, const QString &text)
{
    print_err(QStringLiteral("peerloom-cli: ") + text + QLatin1Char('\n'));
    return status;
}

void warn_endpoint(const QString &why, const QString &endpoint)
{
    if (!why.isEmpty())
        print_err(QStringLiteral("peerloom-cli: warning: the router's public address could not be read (%1); "
                                 "the configuration names %2\n")
                      .arg(why, endpoint));
}

bool print_json(const QJsonDocument &document)
{
    return print_out(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

QString table(const QStringList &headers, const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QString &header : headers)
        widths.append(header.size());
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = qMax(widths[i], row[i].size());
    const auto line = [&widths](const QStringList &cells) {
        QString out;
        for (int i = 0; i < cells.size(); ++i) {
            const bool last = i + 1 == cells.size();
            out += last ? cells[i] : cells[i].leftJustified(widths.value(i)) + QStringLiteral("  ");
        }
        return out + QLatin1Char('\n');
    };
    QString out = line(headers);
    for (const QStringList &row : rows)
        out += line(row);
    return out;
}

QString write_secret_text(const QString &path, const QString &text)
{
    const QString whole = text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
    if (path.isEmpty() || path == QLatin1String("-"))
        return print_out(whole) ? QString() : QStringLiteral("standard output: ") + stdout_failure().value_or(QString());
    return write_private_text_file(path, whole);
}

#include "output.h"

#include "private_file.h"

#include <cstdio>

namespace {

void write_utf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void print_out(const QString &text)
{
    write_utf8(stdout, text);
}

void print_err(const QString &text)
{
    write_utf8(stderr, text);
}

int fail(int status, const QString &text)
{
    print_err(QStringLiteral("peerloom-cli: ") + text + QLatin1Char('\n'));
    return status;
}

void print_json(const QJsonDocument &document)
{
    print_out(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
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
    if (path.isEmpty() || path == QLatin1String("-")) {
        print_out(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
        return QString();
    }
    return write_private_text_file(path, text);
}

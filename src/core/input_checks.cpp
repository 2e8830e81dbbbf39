#include "input_checks.h"

#include "address.h"

#include <QStringList>

namespace {

// An address of either family, with a prefix length of its family or none.
bool is_network(const QString &entry)
{
    const int slash = entry.indexOf(QLatin1Char('/'));
    // A prefix length, never a netmask.
    if (slash >= 0 && entry.indexOf(QLatin1Char('.'), slash) >= 0)
        return false;
    return parse_ipv4_interface(entry) || parse_ipv6_interface(entry);
}

// Each comma-separated entry of `text`, trimmed; the first that `fits` does
// not take is named in the failure.
template <typename Fits>
QString check_list(const QString &text, const QString &what, Fits fits)
{
    const QString plain = check_plain_text(text);
    if (!plain.isEmpty())
        return plain;
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            return QStringLiteral("an empty entry in '%1'").arg(text);
        if (!fits(entry))
            return QStringLiteral("'%1' is not %2").arg(entry, what);
    }
    return QString();
}

} // namespace

std::optional<QChar> first_control_character(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return c;
    return std::nullopt;
}

QString check_plain_text(const QString &text)
{
    if (const std::optional<QChar> c = first_control_character(text))
        return QStringLiteral("a control character or a line break (U+%1) is not allowed")
            .arg(c->unicode(), 4, 16, QLatin1Char('0'));
    return QString();
}

QString check_dns_servers(const QString &text)
{
    return check_list(text, QStringLiteral("an IPv4 or IPv6 address"), is_ip_address);
}

QString check_networks(const QString &text)
{
    return check_list(text, QStringLiteral("an IPv4 or IPv6 address or network"), is_network);
}

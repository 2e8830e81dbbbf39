#include "input_checks.h"

#include "address.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool is_ipv6(const QString &text)
{
    QHostAddress address;
    return text.contains(QLatin1Char(':')) && address.setAddress(text)
           && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Strict dotted quads: Qt would take "10.8" for 10.0.0.8.
bool is_ipv4(const QString &text)
{
    return !text.contains(QLatin1Char('/')) && parse_ipv4_interface(text).has_value();
}

bool is_dns_name(const QString &text)
{
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}\\.?$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    // A last label of digits alone makes no name: "10.8" would be read as 10.0.0.8.
    static const QRegularExpression numeric_end(QStringLiteral("(^|\\.)[0-9]+\\.?$"));
    return name.match(text).hasMatch() && !numeric_end.match(text).hasMatch();
}

// A whole number from `low` to `high`, digits only.
bool is_number_in(const QString &text, int low, int high)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int value = text.toInt();
    return value >= low && value <= high;
}

bool is_network(const QString &entry)
{
    const int slash = entry.indexOf(QLatin1Char('/'));
    const QString address = slash < 0 ? entry : entry.left(slash);
    const QString prefix = slash < 0 ? QString() : entry.mid(slash + 1);
    if (is_ipv4(address))
        return slash < 0 || is_number_in(prefix, 0, 32);
    if (is_ipv6(address))
        return slash < 0 || is_number_in(prefix, 0, 128);
    return false;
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

bool is_ip_address(const QString &text)
{
    return is_ipv4(text) || is_ipv6(text);
}

QString check_dns_servers(const QString &text)
{
    return check_list(text, QStringLiteral("an IPv4 or IPv6 address"), is_ip_address);
}

QString check_networks(const QString &text)
{
    return check_list(text, QStringLiteral("an IPv4 or IPv6 address or network"), is_network);
}

std::optional<Endpoint> parse_endpoint(const QString &text, QString *error)
{
    Endpoint endpoint;
    QString rest;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        endpoint.host = text.mid(1, close - 1);
        rest = close < 0 ? QStringLiteral("?") : text.mid(close + 1);
        if (close < 0 || !is_ipv6(endpoint.host) || !(rest.isEmpty() || rest.startsWith(QLatin1Char(':')))) {
            *error = QStringLiteral("'%1' is not [IPv6 address] or [IPv6 address]:PORT").arg(text);
            return std::nullopt;
        }
    } else if (text.count(QLatin1Char(':')) > 1) {
        endpoint.host = text; // an IPv6 address without a port
    } else {
        const int colon = text.indexOf(QLatin1Char(':'));
        endpoint.host = colon < 0 ? text : text.left(colon);
        rest = colon < 0 ? QString() : text.mid(colon);
    }
    if (!is_ipv4(endpoint.host) && !is_ipv6(endpoint.host) && !is_dns_name(endpoint.host)) {
        *error = QStringLiteral("'%1' is not a host name or an IP address").arg(endpoint.host);
        return std::nullopt;
    }
    if (!rest.isEmpty()) {
        endpoint.port = rest.mid(1);
        if (!is_number_in(endpoint.port, 1, 65535)) {
            *error = QStringLiteral("the port '%1' is not 1 to 65535").arg(endpoint.port);
            return std::nullopt;
        }
    }
    return endpoint;
}

QString endpoint_text(const Endpoint &endpoint, const QString &port)
{
    const QString host = is_ipv6(endpoint.host) ? QStringLiteral("[%1]").arg(endpoint.host) : endpoint.host;
    return host + QLatin1Char(':') + (endpoint.port.isEmpty() ? port : endpoint.port);
}

#include "endpoint.h"

#include "address.h"

#include <QRegularExpression>

namespace {

bool is_dns_name(const QString &text)
{
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}\\.?$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    // A last label of digits alone makes no name: "10.8" would be read as 10.0.0.8.
    static const QRegularExpression numeric_end(QStringLiteral("(^|\\.)[0-9]+\\.?$"));
    return name.match(text).hasMatch() && !numeric_end.match(text).hasMatch();
}

// A port, 1 to 65535, digits only.
bool is_port(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int value = text.toInt();
    return value >= 1 && value <= 65535;
}

} // namespace

std::optional<Endpoint> parse_endpoint(const QString &text, QString *error)
{
    Endpoint endpoint;
    QString rest;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        endpoint.host = text.mid(1, close - 1);
        rest = close < 0 ? QStringLiteral("?") : text.mid(close + 1);
        if (close < 0 || !is_ipv6_address(endpoint.host) || !(rest.isEmpty() || rest.startsWith(QLatin1Char(':')))) {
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
    if (!is_ip_address(endpoint.host) && !is_dns_name(endpoint.host)) {
        *error = QStringLiteral("'%1' is not a host name or an IP address").arg(endpoint.host);
        return std::nullopt;
    }
    if (!rest.isEmpty()) {
        endpoint.port = rest.mid(1);
        if (!is_port(endpoint.port)) {
            *error = QStringLiteral("the port '%1' is not 1 to 65535").arg(endpoint.port);
            return std::nullopt;
        }
    }
    return endpoint;
}

QString endpoint_text(const Endpoint &endpoint, const QString &port)
{
    const QString host = is_ipv6_address(endpoint.host) ? QStringLiteral("[%1]").arg(endpoint.host) : endpoint.host;
    return host + QLatin1Char(':') + (endpoint.port.isEmpty() ? port : endpoint.port);
}

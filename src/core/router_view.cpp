#include "router_view.h"

#include "address.h"
#include "input_checks.h"
#include "peer_attributes.h"
#include "routeros_client.h"


namespace {

bool is_true(const QString &value)
{
    return value == QLatin1String("true") || value == QLatin1String("yes");
}

} // namespace

WgInterface wg_interface(const RouterRecord &iface, const QString &address)
{
    WgInterface out;
    out.name = iface.value(QStringLiteral("name"));
    out.public_key = record_value(iface, QStringLiteral("public-key"), QStringLiteral("public key"));
    out.listen_port = record_value(iface, QStringLiteral("listen-port"), QStringLiteral("listen port"),
                                   QStringLiteral("51820"));
    out.address = address;
    out.running = is_true(iface.value(QStringLiteral("running")));
    out.disabled = is_true(iface.value(QStringLiteral("disabled")));
    return out;
}

RouterRead<std::optional<QString>> interface_addresses(RouterApi &api, const QString &iface_name)
{
    const RouterRead<std::optional<QString>> ipv4 = get_interface_address(api, iface_name);
    if (!ipv4.ok)
        return ipv4;
    const RouterRead<std::optional<QString>> ipv6 = get_interface_ipv6_address(api, iface_name);
    if (!ipv6.ok)
        return ipv6;
    const QString text = IpAddresses{ipv4.value.value_or(QString()), ipv6.value.value_or(QString())}.text();
    if (text.isEmpty())
        return {true, std::nullopt, QString(), {}};
    return {true, text, QString(), {}};
}

RouterRead<QList<WgInterface>> read_wg_interfaces_with_addresses(RouterApi &api)
{
    const RouterRead<QList<RouterRecord>> interfaces = list_wg_interfaces(api);
    if (!interfaces.ok)
        return {false, {}, interfaces.error, interfaces.reason};
    QList<WgInterface> out;
    for (const RouterRecord &iface : interfaces.value) {
        const QString name = iface.value(QStringLiteral("name"));
        const RouterRead<std::optional<QString>> address = interface_addresses(api, name);
        if (!address.ok)
            return {false, {}, address.error, address.reason};
        out.append(wg_interface(iface, address.value.value_or(QString())));
    }
    return {true, out, QString(), {}};
}

RouterRead<std::optional<WgInterface>> find_wg_interface(RouterApi &api, const QString &name)
{
    const RouterRead<QList<RouterRecord>> interfaces = list_wg_interfaces(api);
    if (!interfaces.ok)
        return {false, std::nullopt, interfaces.error, interfaces.reason};
    for (const RouterRecord &iface : interfaces.value) {
        if (iface.value(QStringLiteral("name")) != name)
            continue;
        const RouterRead<std::optional<QString>> address = interface_addresses(api, name);
        if (!address.ok)
            return {false, std::nullopt, address.error, address.reason};
        return {true, wg_interface(iface, address.value.value_or(QString())), QString(), {}};
    }
    return {true, std::nullopt, QString(), {}};
}

RouterRead<QList<RouterRecord>> browse_interfaces(RouterApi &api)
{
    return list_wg_interfaces(api);
}

RouterRead<std::optional<QString>> browse_interface_address(RouterApi &api, const QString &iface_name)
{
    return interface_addresses(api, iface_name);
}

RouterRead<QList<RouterRecord>> browse_peers(RouterApi &api, const QString &iface_name)
{
    return list_peers(api, iface_name);
}

QString peer_id(const RouterRecord &peer)
{
    return record_value(peer, peer_attr::id, peer_attr::id_plain);
}

WgPeer wg_peer(const RouterRecord &peer)
{
    WgPeer out;
    out.id = peer_id(peer);
    out.interface = peer.value(peer_attr::iface);
    out.name = peer.value(peer_attr::name).trimmed();
    out.comment = peer.value(peer_attr::comment).trimmed();
    out.allowed_address = record_value(peer, peer_attr::allowed_address, peer_attr::allowed_addresses);
    out.public_key = record_value(peer, peer_attr::public_key, peer_attr::public_key_spaced).trimmed();
    const QString endpoint = peer.value(peer_attr::current_endpoint_address);
    const QString endpoint_port = peer.value(peer_attr::current_endpoint_port);
    if (!endpoint.isEmpty())
        out.endpoint = endpoint_text({endpoint, endpoint_port});
    const QString configured = peer.value(peer_attr::endpoint_address);
    if (!configured.isEmpty())
        out.configured_endpoint = endpoint_text({configured, peer.value(peer_attr::endpoint_port)});
    out.last_handshake = peer.value(peer_attr::last_handshake);
    out.handshake_age = duration_seconds(out.last_handshake);
    out.keepalive = peer.value(peer_attr::keepalive);
    out.keepalive_seconds = duration_seconds(out.keepalive);
    out.has_preshared_key = !peer.value(peer_attr::preshared_key).isEmpty();
    out.disabled = is_true(peer.value(peer_attr::disabled));
    out.client_address = peer.value(peer_attr::client_address);
    out.client_dns = peer.value(peer_attr::client_dns);
    out.client_endpoint = peer.value(peer_attr::client_endpoint);
    out.client_keepalive = peer.value(peer_attr::client_keepalive);
    out.rx = peer.value(peer_attr::rx).toLongLong();
    out.tx = peer.value(peer_attr::tx).toLongLong();
    return out;
}

bool names_in_comments(const QList<RouterRecord> &peers)
{
    for (const RouterRecord &peer : peers)
        if (!peer.value(peer_attr::name).trimmed().isEmpty())
            return false;
    return true;
}

QString peer_name(const RouterRecord &peer, bool in_comments)
{
    const QString own = peer.value(peer_attr::name).trimmed();
    return own.isEmpty() && in_comments ? name_in_comment(peer.value(peer_attr::comment).trimmed()) : own;
}

namespace {

// Seconds (some 35,000 years) far beyond any age a router reports: a count or
// a sum past it is no duration, and nothing overflows on the way.
constexpr qint64 longest_duration = qint64(1) << 40;

// The digits at `at` as a number, `at` moved past them; none when there are
// none or too many.
std::optional<qint64> number_at(const QString &text, int *at)
{
    qint64 count = 0;
    const int from = *at;
    for (; *at < text.size() && text.at(*at) >= QLatin1Char('0') && text.at(*at) <= QLatin1Char('9'); ++*at) {
        count = count * 10 + (text.at(*at).unicode() - '0');
        if (count > longest_duration)
            return std::nullopt;
    }
    if (*at == from)
        return std::nullopt;
    return count;
}

// "HH:MM:SS" with an optional fraction of a second, to the end of `text`,
// from `at` just past the hours: the clock form some releases print.
std::optional<qint64> clock_seconds(const QString &text, int at, qint64 hours)
{
    qint64 seconds = hours * 3600;
    for (const qint64 unit : {qint64(60), qint64(1)}) {
        if (at >= text.size() || text.at(at++) != QLatin1Char(':'))
            return std::nullopt;
        const int from = at;
        const std::optional<qint64> count = number_at(text, &at);
        if (!count || at - from != 2 || *count > 59)
            return std::nullopt;
        seconds += *count * unit;
    }
    if (at < text.size() && text.at(at) == QLatin1Char('.')) {
        ++at;
        if (!number_at(text, &at))
            return std::nullopt;
    }
    return at == text.size() ? std::optional<qint64>(seconds) : std::nullopt;
}

} // namespace

// By hand, not by a regular expression: every status read parses two for
// each of thousands of peers. Both of RouterOS's forms: "1w2d3h4m5s" and the
// clock, "00:01:05", after whole weeks and days ("1d00:01:05") or alone.
std::optional<qint64> duration_seconds(const QString &text)
{
    qint64 seconds = 0;
    int at = 0;
    const int size = text.size();
    if (size == 0)
        return std::nullopt;
    while (at < size) {
        const std::optional<qint64> count = number_at(text, &at);
        if (!count || at == size)
            return std::nullopt;
        if (text.at(at) == QLatin1Char(':')) {
            const std::optional<qint64> clock = clock_seconds(text, at, *count);
            if (!clock || seconds + *clock > longest_duration)
                return std::nullopt;
            return seconds + *clock;
        }
        const QStringRef unit = text.midRef(at, 2);
        if (unit == QLatin1String("ms") || unit == QLatin1String("us") || unit == QLatin1String("ns")) {
            at += 2; // under a second
            continue;
        }
        switch (text.at(at++).unicode()) {
        case 'w':
            seconds += *count * 604800;
            break;
        case 'd':
            seconds += *count * 86400;
            break;
        case 'h':
            seconds += *count * 3600;
            break;
        case 'm':
            seconds += *count * 60;
            break;
        case 's':
            seconds += *count;
            break;
        default:
            return std::nullopt;
        }
        if (seconds > longest_duration)
            return std::nullopt;
    }
    return seconds;
}

#include "peer_values.h"

#include "peer_as_read.h"
#include "peer_attributes.h"

WgInterface wg_interface(const RouterRecord &iface)
{
    WgInterface out;
    out.name = iface.value(QStringLiteral("name"));
    out.public_key = record_value(iface, QStringLiteral("public-key"), QStringLiteral("public key"));
    out.listen_port = record_value(iface, QStringLiteral("listen-port"), QStringLiteral("listen port"),
                                   QStringLiteral("51820"));
    out.running = is_yes(iface.value(QStringLiteral("running")));
    out.disabled = is_yes(iface.value(QStringLiteral("disabled")));
    out.id = peer_id(iface); // an item's id, read alike
    return out;
}

QString peer_id(const RouterRecord &peer)
{
    return record_value(peer, peer_attr::id, peer_attr::id_plain);
}

QString preshared_key_of(const RouterRecord &peer)
{
    return peer.value(peer_attr::preshared_key);
}

namespace {

// The endpoint of the host and port the router reports under `host` and
// `port`; none when it reports no host.
std::optional<Endpoint> reported_endpoint(const RouterRecord &peer, const QString &host, const QString &port)
{
    const QString address = peer.value(host);
    if (address.isEmpty())
        return std::nullopt;
    return Endpoint{address, peer.value(port)};
}

} // namespace

WgPeer wg_peer(const RouterRecord &peer)
{
    WgPeer out;
    out.id = peer_id(peer);
    out.interface = peer.value(peer_attr::iface);
    out.name = peer.value(peer_attr::name).trimmed();
    out.comment = peer.value(peer_attr::comment).trimmed();
    out.allowed_address = ip_networks(record_value(peer, peer_attr::allowed_address, peer_attr::allowed_addresses));
    out.public_key = record_value(peer, peer_attr::public_key, peer_attr::public_key_spaced).trimmed();
    out.endpoint = reported_endpoint(peer, peer_attr::current_endpoint_address, peer_attr::current_endpoint_port);
    out.configured_endpoint = reported_endpoint(peer, peer_attr::endpoint_address, peer_attr::endpoint_port);
    out.last_handshake = peer.value(peer_attr::last_handshake);
    out.handshake_age = duration_seconds(out.last_handshake);
    out.keepalive = peer.value(peer_attr::keepalive);
    out.keepalive_seconds = duration_seconds(out.keepalive);
    out.has_preshared_key = !peer.value(peer_attr::preshared_key).isEmpty();
    out.disabled = is_yes(peer.value(peer_attr::disabled));
    out.client_address = ip_networks(peer.value(peer_attr::client_address));
    out.client_dns = ip_networks(peer.value(peer_attr::client_dns));
    const QString client_endpoint = peer.value(peer_attr::client_endpoint);
    QString unread;
    if (!client_endpoint.isEmpty())
        out.client_endpoint = parse_endpoint(client_endpoint, &unread);
    out.client_keepalive = duration_seconds(peer.value(peer_attr::client_keepalive));
    out.rx = peer.value(peer_attr::rx).toLongLong();
    out.tx = peer.value(peer_attr::tx).toLongLong();
    out.listed.record = peer;
    return out;
}

QList<WgPeer> wg_peer_list(const QList<RouterRecord> &peers)
{
    QList<WgPeer> read;
    read.reserve(peers.size());
    for (const RouterRecord &peer : peers)
        read.append(wg_peer(peer));
    return read;
}

WgPeer with_disabled(WgPeer peer, bool disabled)
{
    peer.disabled = disabled;
    peer.listed.record.insert(peer_attr::disabled, yes_no(disabled));
    return peer;
}

WgPeer with_public_key(WgPeer peer, const QString &public_key)
{
    peer.public_key = public_key;
    peer.listed.record.insert(peer_attr::public_key, public_key);
    return peer;
}

bool is_listed(const WgPeer &peer)
{
    return !as_read(peer).isEmpty();
}

const RouterRecord &as_read(const WgPeer &peer)
{
    return peer.listed.record;
}

QString preshared_key_of(const WgPeer &peer)
{
    return preshared_key_of(as_read(peer));
}

bool names_in_comments(const QList<WgPeer> &peers)
{
    for (const WgPeer &peer : peers)
        if (!as_read(peer).value(peer_attr::name).trimmed().isEmpty())
            return false;
    return true;
}

QString peer_name(const WgPeer &peer, bool in_comments)
{
    return peer_name(as_read(peer), in_comments);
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

QString optional_endpoint_text(const std::optional<Endpoint> &endpoint)
{
    if (!endpoint)
        return QString();
    const QString text = endpoint_text(*endpoint);
    // Without a port the host alone, as parse_endpoint reads it back.
    return endpoint->port.isEmpty() ? text.chopped(1) : text;
}

std::optional<bool> routeros_bool(const QString &text)
{
    if (text == QLatin1String("yes") || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("no") || text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

bool is_yes(const QString &text)
{
    return routeros_bool(text).value_or(false);
}

QString yes_no(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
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
// clock, "00:01:05", after whole weeks and days ("1d00:01:05") or alone;
// and the bare count of seconds a time is sent as ("25").
std::optional<qint64> duration_seconds(const QString &text)
{
    qint64 seconds = 0;
    int at = 0;
    const int size = text.size();
    if (size == 0)
        return std::nullopt;
    for (bool at_start = true; at < size; at_start = false) {
        const std::optional<qint64> count = number_at(text, &at);
        if (count && at == size && at_start)
            return count; // a bare count of seconds, as RouterOS takes a time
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

QString duration_text(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("0s");
    QString text;
    for (const auto &[unit, length] : {std::pair{'w', qint64(604800)}, std::pair{'d', qint64(86400)},
                                       std::pair{'h', qint64(3600)}, std::pair{'m', qint64(60)},
                                       std::pair{'s', qint64(1)}}) {
        if (seconds >= length)
            text += QString::number(seconds / length) + QLatin1Char(unit);
        seconds %= length;
    }
    return text;
}

QString optional_duration_text(const std::optional<qint64> &seconds)
{
    return seconds ? duration_text(*seconds) : QString();
}

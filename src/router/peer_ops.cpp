#include "peer_ops.h"

#include "address.h"
#include "peer_attributes.h"
#include "routeros_client.h"

#include <QRegularExpression>
#include <QStringList>

#include <exception>
#include <utility>

namespace {

const QString WG_INTERFACES = QStringLiteral("/interface/wireguard");
const QString WG_PEERS = QStringLiteral("/interface/wireguard/peers");
const QString IP_ADDRESSES = QStringLiteral("/ip/address");
const QString IP_CLOUD = QStringLiteral("/ip/cloud");

const QString &INTERFACE = peer_attr::iface;
const QString &PUBLIC_KEY = peer_attr::public_key;
const QString &ALLOWED_ADDRESS = peer_attr::allowed_address;
const QString UNKNOWN_FAILURE = QStringLiteral("Неизвестна грешка");

// What a peer can be given on RouterOS 7 that outlives its key, after its
// interface, key, addresses, comment and name.
const QStringList PEER_SETTINGS = {
    peer_attr::disabled,
    peer_attr::endpoint_address,
    peer_attr::endpoint_port,
    peer_attr::keepalive,
    QStringLiteral("responder"),
    QStringLiteral("is-responder"),
    QStringLiteral("client-address"),
    QStringLiteral("client-dns"),
    QStringLiteral("client-endpoint"),
    QStringLiteral("client-keepalive"),
    QStringLiteral("client-listen-port"),
};
// The rest of what a peer can be given; what else a printed record holds
// (.id, rx, tx, last-handshake, current-endpoint-*, dynamic) is the router's
// own state.
const QStringList KEY_BOUND_ATTRIBUTES = {
    peer_attr::preshared_key,
    peer_attr::private_key,
};

// The attributes of `record` named in `names`, values as the router reported
// them; empty values are left out: on RouterOS they are the defaults anyway.
AttributeList attributes_of(const RouterRecord &record, const QStringList &names)
{
    AttributeList attrs;
    for (const QString &name : names) {
        const QString value = record.value(name);
        if (!value.isEmpty())
            attrs.append({name, value});
    }
    return attrs;
}

// Exact comparison; a record without the attribute is on no interface at all.
bool on_interface(const RouterRecord &record, const QString &iface_name)
{
    const auto it = record.constFind(INTERFACE);
    return it != record.constEnd() && *it == iface_name;
}

QString public_key(const RouterRecord &record)
{
    return record_value(record, PUBLIC_KEY, peer_attr::public_key_spaced);
}

std::optional<RouterRecord> first_with_key(const QList<RouterRecord> &peers, const QString &pub_b64)
{
    const QString wanted = pub_b64.trimmed();
    for (const RouterRecord &peer : peers)
        if (public_key(peer).trimmed() == wanted)
            return peer;
    return std::nullopt;
}

std::optional<RouterRecord> with_id(const QList<RouterRecord> &peers, const QString &peer_id)
{
    for (const RouterRecord &peer : peers)
        if (record_value(peer, peer_attr::id, peer_attr::id_plain) == peer_id)
            return peer;
    return std::nullopt;
}

bool is_yes(const QString &value)
{
    return value == QLatin1String("true") || value == QLatin1String("yes");
}

// A value in one form whether sent or reported by RouterOS: yes/no as
// true/false, a time as its seconds ("25s", "25"), an address list entry by
// entry with the prefix length it implies, in order.
QString as_reported(const QString &name, const QString &value)
{
    if (value == QLatin1String("yes"))
        return QStringLiteral("true");
    if (value == QLatin1String("no"))
        return QStringLiteral("false");
    if (name == peer_attr::keepalive) {
        // "1m30s" and "90" alike as a number of seconds.
        static const QRegularExpression part(QStringLiteral("(\\d+)([dhms]?)"));
        qint64 seconds = 0;
        int at = 0;
        for (auto it = part.globalMatch(value); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedStart() != at)
                return value;
            at = match.capturedEnd();
            const QString unit = match.captured(2);
            const qint64 scale = unit == QLatin1String("d")   ? 86400
                                 : unit == QLatin1String("h") ? 3600
                                 : unit == QLatin1String("m") ? 60
                                                              : 1;
            seconds += match.captured(1).toLongLong() * scale;
        }
        return at == value.size() && at > 0 ? QString::number(seconds) : value;
    }
    if (name == ALLOWED_ADDRESS) {
        QStringList entries;
        for (const QString &raw : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString entry = raw.trimmed();
            const std::optional<Ipv4Interface> ipv4 = parse_ipv4_interface(entry);
            entries.append(ipv4 ? ipv4_text(ipv4->address) + QLatin1Char('/') + QString::number(ipv4->prefix)
                                : entry.toLower());
        }
        entries.sort();
        return entries.join(QLatin1Char(','));
    }
    return value;
}

PeerWrite write_failed(const QString &error)
{
    return {PeerWrite::Outcome::Failed, RouterRecord(), error};
}

// Adds a peer with `attrs`, whose key is `pub_b64`, and reads it back.
PeerWrite write_peer(RouterApi &api, const AttributeList &attrs, const QString &pub_b64)
{
    QString id;
    AttributeList sent = attrs;
    try {
        id = add_peer_item(api, &sent);
    } catch (const RouterError &e) {
        // The router may have applied it: its list tells, and a read, unlike
        // the add, is safe to send again (on a healed connection).
        if (e.kind() == RouterError::Kind::ReplyLost) {
            const RouterRead<std::optional<RouterRecord>> found = read_peer_by_pub(api, pub_b64);
            if (found.ok && found.value)
                return {PeerWrite::Outcome::Added, *found.value, QString()};
        }
        return write_failed(e.text());
    } catch (const std::exception &e) {
        return write_failed(QString::fromUtf8(e.what()));
    }
    const RouterRead<std::optional<RouterRecord>> found = read_peer_by_pub(api, pub_b64);
    if (found.ok && found.value)
        return {PeerWrite::Outcome::Added, *found.value, QString()};
    if (found.ok)
        return write_failed(QStringLiteral("the router does not list the new peer %1").arg(id));
    // Added for certain (the router gave its id); only the read back failed.
    RouterRecord record;
    for (const auto &attr : std::as_const(sent))
        record.insert(attr.first, attr.second);
    record.insert(peer_attr::id, id);
    return {PeerWrite::Outcome::Added, record, QString()};
}

// `attrs` without the name, which goes first into the comment.
AttributeList without_name(const AttributeList &attrs)
{
    QString name;
    QString comment;
    AttributeList kept;
    for (const auto &attr : attrs) {
        if (attr.first == peer_attr::name)
            name = attr.second;
        else if (attr.first == peer_attr::comment)
            comment = attr.second;
        else
            kept.append(attr);
    }
    const QString named = comment_with_name(name, comment);
    if (!named.isEmpty())
        kept.append({peer_attr::comment, named});
    return kept;
}

bool has_name(const AttributeList &attrs)
{
    for (const auto &attr : attrs)
        if (attr.first == peer_attr::name)
            return true;
    return false;
}

} // namespace

QString add_peer_item(RouterApi &api, AttributeList *attrs)
{
    if (api.connection().peer_names_refused() && has_name(*attrs))
        *attrs = without_name(*attrs);
    try {
        return api.add(WG_PEERS, *attrs);
    } catch (const RouterError &e) {
        static const QRegularExpression unknown_name(QStringLiteral("unknown parameter name\\b"));
        if (e.kind() != RouterError::Kind::Refused || !has_name(*attrs) || !unknown_name.match(e.text()).hasMatch())
            throw;
    }
    api.connection().refuse_peer_names();
    *attrs = without_name(*attrs);
    return api.add(WG_PEERS, *attrs);
}

RouterRead<QList<RouterRecord>> read_wg_interfaces(RouterApi &api)
{
    return checked_read<QList<RouterRecord>>([&] { return api.read_all(WG_INTERFACES); });
}

RouterRead<QList<RouterRecord>> read_peers(RouterApi &api, const QString &iface_name)
{
    return checked_read<QList<RouterRecord>>([&] {
        const QList<RouterRecord> peers = api.read_all(WG_PEERS);
        if (iface_name.isEmpty())
            return peers;
        QList<RouterRecord> kept;
        for (const RouterRecord &peer : peers)
            if (on_interface(peer, iface_name))
                kept.append(peer);
        return kept;
    });
}

RouterRead<std::optional<QString>> read_interface_address(RouterApi &api, const QString &iface_name)
{
    return checked_read<std::optional<QString>>([&]() -> std::optional<QString> {
        const QString wanted = iface_name.trimmed();
        for (const RouterRecord &record : api.read_all(IP_ADDRESSES)) {
            // A disabled or invalid address is not the interface's.
            if (record.value(INTERFACE).trimmed() != wanted || is_yes(record.value(QStringLiteral("disabled")))
                || is_yes(record.value(QStringLiteral("invalid"))))
                continue;
            // An empty address is none: the window then says that none was found.
            const QString address = record.value(QStringLiteral("address"));
            if (address.isEmpty())
                return std::nullopt;
            return address;
        }
        return std::nullopt;
    });
}

RouterRead<std::optional<RouterRecord>> read_peer_by_pub(RouterApi &api, const QString &pub_b64)
{
    return checked_read<std::optional<RouterRecord>>(
        [&] { return first_with_key(api.read_all(WG_PEERS), pub_b64); });
}

RouterRead<UsedAddresses> read_existing_peer_ips(RouterApi &api, const QString &iface_name)
{
    return checked_read<UsedAddresses>([&] { return peer_ipv4_addresses(api.read_all(WG_PEERS), iface_name); });
}

UsedAddresses peer_ipv4_addresses(const QList<RouterRecord> &peers, const QString &iface_name)
{
    UsedAddresses used;
    for (const RouterRecord &peer : peers) {
        if (!on_interface(peer, iface_name))
            continue;
        const QString assigned = record_value(peer, ALLOWED_ADDRESS, peer_attr::allowed_addresses);
        for (const QString &raw : assigned.split(QLatin1Char(','))) {
            const QString piece = raw.trimmed();
            if (piece.isEmpty())
                continue;
            // IPv6 pieces and anything that is not an address add nothing.
            if (const auto address = parse_ipv4_interface(piece))
                used.add(*address);
        }
    }
    return used;
}

PeerWrite add_peer(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                   const QString &allowed_addr, const QString &name, const QString &comment,
                   const AttributeList &extra)
{
    // The list read here is gone before the second read: two lists of a large
    // router at once would double the peak memory. A failed read counts as
    // empty: the router itself refuses a second peer with the same key.
    if (auto existing = first_with_key(read_peers(api, QString()).value, pub_b64))
        return {PeerWrite::Outcome::Found, *existing, QString()};

    return write_peer(api, new_peer_attributes(iface_name, pub_b64, allowed_addr, name, comment, extra),
                      pub_b64);
}

AttributeList new_peer_attributes(const QString &iface_name, const QString &pub_b64,
                                  const QString &allowed_addr, const QString &name,
                                  const QString &comment, const AttributeList &extra)
{
    AttributeList attrs{{INTERFACE, iface_name}, {PUBLIC_KEY, pub_b64}};
    const QString allowed = router_allowed_address(allowed_addr);
    if (!allowed.isEmpty())
        attrs.append({ALLOWED_ADDRESS, allowed});
    if (!comment.isEmpty())
        attrs.append({peer_attr::comment, comment});
    if (!name.isEmpty())
        attrs.append({peer_attr::name, name});
    attrs.append(extra);
    return attrs;
}

PeerWrite restore_peer(RouterApi &api, const RouterRecord &removed)
{
    // As the router reported it, the key and addresses under the names a peer is given them by.
    RouterRecord peer = removed;
    peer.insert(PUBLIC_KEY, public_key(removed));
    peer.insert(ALLOWED_ADDRESS, record_value(removed, ALLOWED_ADDRESS, peer_attr::allowed_addresses));
    const QStringList writable = QStringList{INTERFACE, PUBLIC_KEY, ALLOWED_ADDRESS, peer_attr::comment, peer_attr::name}
                                 + PEER_SETTINGS + KEY_BOUND_ATTRIBUTES;
    return write_peer(api, attributes_of(peer, writable), peer.value(PUBLIC_KEY));
}

AttributeList peer_settings(const RouterRecord &peer)
{
    return attributes_of(peer, PEER_SETTINGS);
}

QList<RouterRecord> list_wg_interfaces(RouterApi &api)
{
    return read_wg_interfaces(api).value;
}

QList<RouterRecord> list_peers(RouterApi &api, const QString &iface_name)
{
    return read_peers(api, iface_name).value;
}

std::optional<QString> get_interface_address(RouterApi &api, const QString &iface_name)
{
    return read_interface_address(api, iface_name).value;
}

std::optional<QString> get_router_public_address(RouterApi &api)
{
    return checked_read<std::optional<QString>>([&]() -> std::optional<QString> {
               const QList<RouterRecord> items = api.read_all(IP_CLOUD);
               if (items.isEmpty())
                   return std::nullopt;
               const QString address = record_value(items.first(), QStringLiteral("public-address"),
                                                    QStringLiteral("public address"));
               if (address.isEmpty())
                   return std::nullopt;
               return address;
           })
        .value;
}

std::optional<RouterRecord> add_peer_to_router(RouterApi &api, const QString &iface_name,
                                               const QString &pub_b64, const QString &allowed_addr,
                                               const QString &name, const QString &comment)
{
    const PeerWrite written = add_peer(api, iface_name, pub_b64, allowed_addr, name, comment);
    if (!written.ok())
        return std::nullopt;
    return written.record;
}

// A removal or a set whose reply was lost may have been applied: the router's
// list, read on a healed connection, tells.
RouterResult delete_peer_on_router(RouterApi &api, const QString &peer_id)
{
    try {
        api.remove(WG_PEERS, peer_id);
        return {true, QString()};
    } catch (const RouterError &e) {
        if (e.kind() == RouterError::Kind::ReplyLost) {
            const RouterRead<QList<RouterRecord>> peers = read_peers(api, QString());
            if (peers.ok && !with_id(peers.value, peer_id))
                return {true, QString()};
        }
        return {false, e.text()};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what())};
    } catch (...) {
        return {false, UNKNOWN_FAILURE};
    }
}

bool update_peer_on_router(RouterApi &api, const QString &peer_id, const AttributeList &fields)
{
    if (fields.isEmpty())
        return false;
    try {
        api.set(WG_PEERS, peer_id, fields);
        return true;
    } catch (const RouterError &e) {
        if (e.kind() != RouterError::Kind::ReplyLost)
            return false;
        const RouterRead<QList<RouterRecord>> peers = read_peers(api, QString());
        const std::optional<RouterRecord> peer = with_id(peers.value, peer_id);
        if (!peer)
            return false;
        for (const auto &field : fields)
            if (as_reported(field.first, peer->value(field.first)) != as_reported(field.first, field.second))
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<RouterRecord> find_peer_by_pub(RouterApi &api, const QString &pub_b64)
{
    return read_peer_by_pub(api, pub_b64).value;
}

UsedAddresses get_existing_peer_ips(RouterApi &api, const QString &iface_name)
{
    return read_existing_peer_ips(api, iface_name).value;
}

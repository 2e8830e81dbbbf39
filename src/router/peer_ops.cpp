#include "peer_ops.h"

#include "address.h"
#include "peer_as_read.h"
#include "peer_attributes.h"
#include "peer_values.h"
#include "routeros_client.h"

#include <QStringList>

#include <exception>
#include <utility>

namespace {

const QString WG_INTERFACES = QStringLiteral("/interface/wireguard");
const QString WG_PEERS = QStringLiteral("/interface/wireguard/peers");
const QString IP_ADDRESSES = QStringLiteral("/ip/address");
const QString IPV6_ADDRESSES = QStringLiteral("/ipv6/address");
const QString IP_CLOUD = QStringLiteral("/ip/cloud");

const QString &INTERFACE = peer_attr::iface;
const QString &PUBLIC_KEY = peer_attr::public_key;
const QString &ALLOWED_ADDRESS = peer_attr::allowed_address;
const QString UNKNOWN_FAILURE = QStringLiteral("Неизвестна грешка");

// What a peer keeps of its client's configuration: RouterOS 7.12 and later
// take them, earlier ones refuse each as an unknown parameter.
const QStringList CLIENT_FIELDS = {
    peer_attr::client_address,
    peer_attr::client_dns,
    peer_attr::client_endpoint,
    peer_attr::client_keepalive,
    peer_attr::client_listen_port,
};
// What a peer can be given on RouterOS 7 that outlives its key, after its
// interface, key, addresses, comment and name.
const QStringList PEER_SETTINGS = QStringList{
    peer_attr::disabled,
    peer_attr::endpoint_address,
    peer_attr::endpoint_port,
    peer_attr::keepalive,
    QStringLiteral("responder"),
    QStringLiteral("is-responder"),
} + CLIENT_FIELDS;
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

// What the allowed addresses of `peers` route, IPv4 and IPv6; anything that
// is not an address adds nothing.
UsedAddresses routed_addresses(const QList<RouterRecord> &peers)
{
    UsedAddresses used;
    for (const RouterRecord &peer : peers)
        used.add_list(record_value(peer, ALLOWED_ADDRESS, peer_attr::allowed_addresses));
    return used;
}

bool is_keepalive(const QString &name)
{
    return name == peer_attr::keepalive || name == peer_attr::client_keepalive;
}

// An IPv6 address in its shortest spelling, as RouterOS prints it; anything
// else as it is, in lower case.
QString ip_as_reported(const QString &text)
{
    const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(text);
    return ipv6 && !text.contains(QLatin1Char('/')) ? ipv6_text(ipv6->address) : text.toLower();
}

// One entry of an address list as RouterOS reports it: with the prefix
// length it implies, IPv6 in its shortest spelling.
QString address_entry_as_reported(const QString &raw)
{
    const QString entry = raw.trimmed();
    if (const std::optional<Ipv4Interface> ipv4 = parse_ipv4_interface(entry))
        return ipv4_text(ipv4->address) + QLatin1Char('/') + QString::number(ipv4->prefix);
    if (const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(entry))
        return ipv6_text(ipv6->address) + QLatin1Char('/') + QString::number(ipv6->prefix);
    return entry.toLower();
}

// A value in one form whether sent or reported by RouterOS: yes/no as
// true/false, a time as its seconds ("25s", "25"; none is 0), an address list
// entry by entry with the prefix length it implies, in any order; a list of
// servers entry by entry, in its order.
QString as_reported(const QString &name, const QString &value)
{
    if (is_keepalive(name) && value.isEmpty())
        return QStringLiteral("0");
    if (const std::optional<bool> truth = routeros_bool(value))
        return *truth ? QStringLiteral("true") : QStringLiteral("false");
    if (is_keepalive(name)) {
        // "1m30s" and "90" alike as a number of seconds.
        const std::optional<qint64> seconds = duration_seconds(value);
        return seconds ? QString::number(*seconds) : value;
    }
    const bool addresses = name == ALLOWED_ADDRESS || name == peer_attr::client_address;
    if (addresses || name == peer_attr::client_dns) {
        QStringList entries;
        for (const QString &raw : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            entries.append(addresses ? address_entry_as_reported(raw) : ip_as_reported(raw.trimmed()));
        if (addresses)
            entries.sort();
        return entries.join(QLatin1Char(','));
    }
    return value;
}

AttributeList key_attributes(const QString &pub_b64, const QString &preshared_key, const AttributeList &also)
{
    return AttributeList{{PUBLIC_KEY, pub_b64}, {peer_attr::preshared_key, preshared_key}} + also;
}

PeerWrite write_failed(const QString &error, const FailureReason &reason = {})
{
    return {PeerWrite::Outcome::Failed, RouterRecord(), error, reason};
}

// The failure of anything but a RouterError, whose own words are English.
// A reply lost on the way, with what could be learnt after it: `after` as
// the description words it and `after_english`.
RouterResult reply_lost(const RouterError &e, const QString &after, const QString &after_english)
{
    const QString english = failure_in_english(e.text(), e.reason()) + QStringLiteral(" (") + after_english + QLatin1Char(')');
    return {false, e.text() + QStringLiteral(" (") + after + QLatin1Char(')'),
            {FailureCause::None, english, e.reason().said}};
}

FailureReason other_failure(const std::exception &e)
{
    return {FailureCause::None, QString::fromUtf8(e.what()), QString()};
}

// The items of the peers that match RouterOS query words such as
// "?public-key=KEY", with .proplist when the words name one: only they cross
// the wire. Throws RouterError.
QList<RouterRecord> peers_where(RouterApi &api, const QStringList &words)
{
    return api.print(WG_PEERS, words).items;
}

RouterRead<std::optional<RouterRecord>> first_peer_where(RouterApi &api, const QString &query_word)
{
    return checked_read<std::optional<RouterRecord>>([&]() -> std::optional<RouterRecord> {
        const QList<RouterRecord> found = peers_where(api, {query_word});
        if (found.isEmpty())
            return std::nullopt;
        return found.first();
    });
}

QString interface_query(const QString &iface_name)
{
    return QStringLiteral("?interface=") + iface_name;
}

// What `sent` told the router, and the id it gave: enough to name the peer
// without reading it back.
RouterRecord sent_record(const AttributeList &sent, const QString &id)
{
    RouterRecord record;
    for (const auto &attr : sent)
        record.insert(attr.first, attr.second);
    record.insert(peer_attr::id, id);
    return record;
}

// Adds a peer with `attrs`, whose key is `pub_b64`, and reads it back.
PeerWrite write_peer(RouterApi &api, const AttributeList &attrs, const QString &pub_b64)
{
    QString id;
    AttributeList sent = attrs;
    try {
        id = add_peer_item(api, &sent);
    } catch (const RouterError &e) {
        // The router may have applied it: a lookup tells, and a read, unlike
        // the add, is safe to send again (on a healed connection).
        if (e.kind() == RouterError::Kind::ReplyLost) {
            const RouterRead<std::optional<RouterRecord>> found = find_peer_by_pub(api, pub_b64);
            if (found.ok && found.value)
                return {PeerWrite::Outcome::Added, *found.value, QString(), {}};
        }
        return write_failed(e.text(), e.reason());
    } catch (const std::exception &e) {
        return write_failed(QString::fromUtf8(e.what()), other_failure(e));
    }
    const RouterRead<std::optional<RouterRecord>> found = find_peer_by_id(api, id);
    if (found.ok && found.value)
        return {PeerWrite::Outcome::Added, *found.value, QString(), {}};
    if (found.ok)
        return write_failed(QStringLiteral("the router does not list the new peer %1").arg(id));
    // Added for certain (the router gave its id); only the read back failed.
    return {PeerWrite::Outcome::Added, sent_record(sent, id), QString(), {}};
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

bool has_any(const AttributeList &attrs, const QStringList &names)
{
    for (const auto &attr : attrs)
        if (names.contains(attr.first))
            return true;
    return false;
}

AttributeList without_client_fields(const AttributeList &attrs)
{
    AttributeList kept;
    for (const auto &attr : attrs)
        if (!CLIENT_FIELDS.contains(attr.first))
            kept.append(attr);
    return kept;
}

// The attribute that the router's refusal names as unknown, if any.
QString refused_parameter(const FailureReason &reason)
{
    return reason.kind == FailureKind::UnknownParameter ? reason.parameter : QString();
}

// An add of a peer (`peer_id` null) or a set of one, with `*attrs` left
// without what the connection knows its router does not take: the client's
// fields, and on an add the name (then first in the comment). A refusal of
// either as an unknown parameter is remembered and the write sent again
// without it: a refused write changed nothing. Ends with `*attrs` as last
// sent; returns the reply's "ret" (an add's new .id), or none when nothing
// was left to set.
std::optional<QString> write_peer_item(RouterApi &api, const QString &peer_id, AttributeList *attrs)
{
    ApiPool &connection = api.connection();
    const bool add = peer_id.isNull();
    const QStringList name{peer_attr::name};
    // Each pass learns one refusal more, so there are at most three.
    for (;;) {
        if (connection.client_fields_refused())
            *attrs = without_client_fields(*attrs);
        if (add && connection.peer_names_refused() && has_any(*attrs, name))
            *attrs = without_name(*attrs);
        if (!add && attrs->isEmpty())
            return std::nullopt;
        try {
            if (add)
                return api.add(WG_PEERS, *attrs);
            api.set(WG_PEERS, peer_id, *attrs);
            return QString();
        } catch (const RouterError &e) {
            if (e.kind() != RouterError::Kind::Refused)
                throw;
            const QString refused = refused_parameter(e.reason());
            if (CLIENT_FIELDS.contains(refused) && has_any(*attrs, CLIENT_FIELDS))
                connection.refuse_client_fields();
            else if (add && refused == peer_attr::name && has_any(*attrs, name))
                connection.refuse_peer_names();
            else
                throw;
        }
    }
}

// Whether the router's IPv6 menu is missing (RouterOS 7 without IPv6
// answers so): a refusal of the command itself, not of its words.
bool no_such_menu(const RouterError &e)
{
    return e.kind() == RouterError::Kind::Refused && e.reason().kind == FailureKind::UnknownCommand;
}

// Whether `address` ("fe80::1/64") is in fe80::/10, whatever its flags say.
bool is_link_local_ipv6(const QString &address)
{
    const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(address);
    return ipv6 && ipv6->address >> 118 == 0x3FA;
}

} // namespace

QString add_peer_item(RouterApi &api, AttributeList *attrs)
{
    return *write_peer_item(api, QString(), attrs);
}

bool set_peer_item(RouterApi &api, const QString &peer_id, AttributeList *attrs)
{
    return write_peer_item(api, peer_id, attrs).has_value();
}

bool refuses_peer_names(const FailureReason &reason)
{
    return refused_parameter(reason) == peer_attr::name;
}

RouterRead<QList<RouterRecord>> list_wg_interfaces(RouterApi &api)
{
    return checked_read<QList<RouterRecord>>([&] { return api.read_all(WG_INTERFACES); });
}

RouterRead<QList<RouterRecord>> list_peers(RouterApi &api, const QString &iface_name)
{
    return checked_read<QList<RouterRecord>>([&] { return peers_where(api, {interface_query(iface_name)}); });
}

RouterRead<std::optional<QString>> get_interface_address(RouterApi &api, const QString &iface_name)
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

RouterRead<std::optional<QString>> get_interface_ipv6_address(RouterApi &api, const QString &iface_name)
{
    return checked_read<std::optional<QString>>([&]() -> std::optional<QString> {
        QList<RouterRecord> addresses;
        try {
            addresses = api.print(IPV6_ADDRESSES, {interface_query(iface_name),
                                                   QStringLiteral("=.proplist=address,disabled,invalid,link-local")})
                            .items;
        } catch (const RouterError &e) {
            if (no_such_menu(e))
                return std::nullopt;
            throw;
        }
        for (const RouterRecord &record : addresses) {
            // The link-local address every running interface has reaches no
            // client past the link; one in use is neither disabled nor invalid.
            const QString address = record.value(QStringLiteral("address")).trimmed();
            if (address.isEmpty() || is_yes(record.value(peer_attr::disabled))
                || is_yes(record.value(QStringLiteral("invalid"))) || is_yes(record.value(QStringLiteral("link-local")))
                || is_link_local_ipv6(address))
                continue;
            return address;
        }
        return std::nullopt;
    });
}

RouterRead<std::optional<QString>> get_router_public_address(RouterApi &api)
{
    return checked_read<std::optional<QString>>([&]() -> std::optional<QString> {
        const QList<RouterRecord> items = api.read_all(IP_CLOUD);
        if (items.isEmpty())
            return std::nullopt;
        const QString address =
            record_value(items.first(), QStringLiteral("public-address"), QStringLiteral("public address"));
        if (address.isEmpty())
            return std::nullopt;
        return address;
    });
}

RouterRead<std::optional<RouterRecord>> find_peer_by_pub(RouterApi &api, const QString &pub_b64)
{
    return first_peer_where(api, QStringLiteral("?public-key=") + pub_b64.trimmed());
}

RouterRead<std::optional<RouterRecord>> find_peer_by_id(RouterApi &api, const QString &peer_id)
{
    return first_peer_where(api, QStringLiteral("?.id=") + peer_id);
}

RouterRead<UsedAddresses> get_existing_peer_ips(RouterApi &api, const QString &iface_name)
{
    return checked_read<UsedAddresses>([&] {
        return routed_addresses(
            peers_where(api, {interface_query(iface_name), QStringLiteral("=.proplist=allowed-address")}));
    });
}

UsedAddresses peer_ipv4_addresses(const QList<RouterRecord> &peers, const QString &iface_name)
{
    QList<RouterRecord> on_iface;
    for (const RouterRecord &peer : peers)
        if (on_interface(peer, iface_name))
            on_iface.append(peer);
    return routed_addresses(on_iface);
}

const QStringList &peer_status_attributes()
{
    static const QStringList names = {
        peer_attr::id,
        peer_attr::name,
        peer_attr::comment,
        peer_attr::allowed_address,
        peer_attr::public_key,
        peer_attr::endpoint_address,
        peer_attr::endpoint_port,
        peer_attr::current_endpoint_address,
        peer_attr::current_endpoint_port,
        peer_attr::last_handshake,
        peer_attr::keepalive,
        peer_attr::rx,
        peer_attr::tx,
        peer_attr::disabled,
    };
    return names;
}

namespace {

// `held` with the attributes a status read asks for as `status` has them;
// whether that changed anything.
bool take_status_attributes(RouterRecord &held, const RouterRecord &status)
{
    bool changed = false;
    for (const QString &name : peer_status_attributes()) {
        const auto it = status.constFind(name);
        if (it == status.constEnd()) {
            changed = held.remove(name) > 0 || changed;
        } else if (held.value(name) != *it || !held.contains(name)) {
            held.insert(name, *it);
            changed = true;
        }
    }
    return changed;
}

} // namespace

bool take_peer_status(WgPeer &held, const WgPeer &status)
{
    RouterRecord &record = held.listed.record;
    const RouterRecord &fresh = as_read(status);
    if (!take_status_attributes(record, fresh))
        return false;
    // The values a status read gives, as wg_peer read them from it; one the
    // router reported only under its other name is still the held one.
    held.id = fresh.value(peer_attr::id).isEmpty() ? peer_id(record) : status.id;
    held.name = status.name;
    held.comment = status.comment;
    held.allowed_address = fresh.value(peer_attr::allowed_address).isEmpty()
                               ? ip_networks(record.value(peer_attr::allowed_addresses))
                               : status.allowed_address;
    held.public_key = fresh.value(peer_attr::public_key).isEmpty()
                          ? record.value(peer_attr::public_key_spaced).trimmed()
                          : status.public_key;
    held.endpoint = status.endpoint;
    held.configured_endpoint = status.configured_endpoint;
    held.last_handshake = status.last_handshake;
    held.handshake_age = status.handshake_age;
    held.keepalive = status.keepalive;
    held.keepalive_seconds = status.keepalive_seconds;
    held.rx = status.rx;
    held.tx = status.tx;
    held.disabled = status.disabled;
    return true;
}

RouterRead<QList<RouterRecord>> list_peer_status(RouterApi &api, const QString &iface_name)
{
    return checked_read<QList<RouterRecord>>([&] {
        return peers_where(api, {interface_query(iface_name),
                                 QStringLiteral("=.proplist=") + peer_status_attributes().join(QLatin1Char(','))});
    });
}

RouterRead<QList<RouterRecord>> list_peer_addresses(RouterApi &api, const QString &iface_name)
{
    return checked_read<QList<RouterRecord>>([&] {
        return peers_where(api, {interface_query(iface_name),
                                 QStringLiteral("=.proplist=.id,interface,allowed-address")});
    });
}

RouterRead<QList<RouterRecord>> list_peer_names_and_addresses(RouterApi &api, const QString &iface_name)
{
    return checked_read<QList<RouterRecord>>([&] {
        return peers_where(api, {interface_query(iface_name),
                                 QStringLiteral("=.proplist=.id,interface,name,comment,allowed-address")});
    });
}

RouterRead<int> count_peers_with_address(RouterApi &api, const QString &iface_name,
                                         const QString &allowed_address)
{
    return count_peers_with_address(api, iface_name, QStringList{allowed_address});
}

RouterRead<int> count_peers_with_address(RouterApi &api, const QString &iface_name,
                                         const QStringList &allowed_addresses)
{
    if (allowed_addresses.isEmpty())
        return {true, 0, QString(), {}};
    return checked_read<int>([&] {
        // RouterOS's query stack: each "?#|" puts the OR of the two values on
        // top in their place, and an item counts when every value left is
        // true: the interface's, and the one of the addresses.
        QStringList words{interface_query(iface_name)};
        for (const QString &address : allowed_addresses) {
            words << QStringLiteral("?allowed-address=") + address;
            if (words.size() > 2)
                words << QStringLiteral("?#|");
        }
        words << QStringLiteral("=count-only=");
        const ApiPool::Reply reply = api.print(WG_PEERS, words);
        bool number = false;
        const int count = reply.done.value(QStringLiteral("ret")).toInt(&number);
        if (!number)
            throw RouterError(QStringLiteral("invalid api reply: count-only returned no number"),
                              RouterError::Kind::Failed, FailureCause::Protocol);
        return count;
    });
}

PeerWrite add_peer_to_router(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                             const QString &allowed_addr, const QString &name, const QString &comment,
                             const AttributeList &extra)
{
    // A failed lookup counts as none: the router itself refuses a second
    // peer with the same key on an interface.
    const RouterRead<std::optional<RouterRecord>> existing = find_peer_by_pub(api, pub_b64);
    if (existing.value)
        return {PeerWrite::Outcome::Found, *existing.value, QString(), {}};

    return write_peer(api, new_peer_attributes(iface_name, pub_b64, allowed_addr, name, comment, extra),
                      pub_b64);
}

NewPeerWrite add_new_peer(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                          const QString &allowed_addr, const QString &name, const QString &comment,
                          const AttributeList &extra)
{
    using Failure = NewPeerWrite::Failure;
    const auto failed = [](const QString &error, const FailureReason &reason, Failure failure) {
        return NewPeerWrite{write_failed(error, reason), failure};
    };
    AttributeList sent = new_peer_attributes(iface_name, pub_b64, allowed_addr, name, comment, extra);
    try {
        const QString id = add_peer_item(api, &sent);
        return {{PeerWrite::Outcome::Added, sent_record(sent, id), QString(), {}}, Failure::None};
    } catch (const RouterError &e) {
        switch (e.kind()) {
        case RouterError::Kind::Failed:
            return failed(e.text(), e.reason(), Failure::NotSent);
        case RouterError::Kind::Refused:
            return failed(e.text(), e.reason(), Failure::NotApplied);
        case RouterError::Kind::ReplyLost:
            break;
        }
        // It may have been applied; a read, unlike the add, is safe to send again.
        const RouterRead<std::optional<RouterRecord>> found = find_peer_by_pub(api, pub_b64);
        if (found.ok && found.value)
            return {{PeerWrite::Outcome::Added, *found.value, QString(), {}}, Failure::None};
        return failed(e.text(), e.reason(), found.ok ? Failure::NotApplied : Failure::Unknown);
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()), other_failure(e), Failure::Unknown);
    }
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

RouterRead<QList<WgPeer>> as_peers(const RouterRead<QList<RouterRecord>> &read)
{
    return {read.ok, wg_peer_list(read.value), read.error, read.reason};
}

RouterRead<std::optional<WgPeer>> as_peer(const RouterRead<std::optional<RouterRecord>> &read)
{
    return {read.ok, read.value ? std::optional<WgPeer>(wg_peer(*read.value)) : std::nullopt, read.error, read.reason};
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
    RouterRecord kept = peer;
    kept.insert(ALLOWED_ADDRESS, record_value(peer, ALLOWED_ADDRESS, peer_attr::allowed_addresses));
    return attributes_of(kept, QStringList{ALLOWED_ADDRESS, peer_attr::comment, peer_attr::name} + PEER_SETTINGS);
}

AttributeList values_held(const RouterRecord &peer, const AttributeList &attrs)
{
    RouterRecord held = peer;
    held.insert(ALLOWED_ADDRESS, record_value(peer, ALLOWED_ADDRESS, peer_attr::allowed_addresses));
    AttributeList back;
    for (const auto &attr : attrs)
        back.append({attr.first, held.value(attr.first)});
    return back;
}

bool holds_already(const RouterRecord &peer, const QString &name, const QString &value)
{
    return as_reported(name, peer.value(name)) == as_reported(name, value);
}

bool is_secret_attribute(const QString &name)
{
    return name == peer_attr::preshared_key || name == peer_attr::private_key;
}

PlannedWrite peer_add_write(const AttributeList &attrs)
{
    return {WG_PEERS + QStringLiteral("/add"), attrs};
}

PlannedWrite peer_set_write(const QString &peer_id, const AttributeList &attrs)
{
    return {WG_PEERS + QStringLiteral("/set"), AttributeList{{peer_attr::id, peer_id}} + attrs};
}

PlannedWrite peer_key_write(const QString &peer_id, const QString &pub_b64, const QString &preshared_key,
                            const AttributeList &also)
{
    return peer_set_write(peer_id, key_attributes(pub_b64, preshared_key, also));
}

PlannedWrite peer_remove_write(const QString &peer_id)
{
    return {WG_PEERS + QStringLiteral("/remove"), AttributeList{{peer_attr::id, peer_id}}};
}

RouterResult delete_peer_on_router(RouterApi &api, const QString &peer_id)
{
    try {
        api.remove(WG_PEERS, peer_id);
        return {true, QString(), {}};
    } catch (const RouterError &e) {
        if (e.kind() == RouterError::Kind::ReplyLost) {
            const RouterRead<std::optional<RouterRecord>> peer = find_peer_by_id(api, peer_id);
            if (peer.ok && !peer.value)
                return {true, QString(), {}};
            const QString unread = QStringLiteral("whether the peer is gone could not be read: ");
            if (!peer.ok)
                return reply_lost(e, unread + peer.error, unread + failure_in_english(peer.error, peer.reason));
        }
        return {false, e.text(), e.reason()};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what()), other_failure(e)};
    } catch (...) {
        return {false, UNKNOWN_FAILURE, {FailureCause::None, QStringLiteral("unknown failure"), {}}};
    }
}

RouterResult update_peer_on_router(RouterApi &api, const QString &peer_id, const AttributeList &fields)
{
    if (fields.isEmpty())
        return {false, QStringLiteral("nothing to change"), {}};
    AttributeList sent = fields;
    try {
        // A set of the client's fields alone, to a router that keeps none,
        // leaves nothing to send: they are a copy of what the client's own
        // configuration holds, and such a router has no place for them, so
        // there is nothing to change and nothing has failed.
        set_peer_item(api, peer_id, &sent);
        return {true, QString(), {}};
    } catch (const RouterError &e) {
        if (e.kind() != RouterError::Kind::ReplyLost)
            return {false, e.text(), e.reason()};
        const RouterRead<std::optional<RouterRecord>> peer = find_peer_by_id(api, peer_id);
        const QString unread = QStringLiteral("whether the change was applied could not be read: ");
        if (!peer.ok)
            return reply_lost(e, unread + peer.error, unread + failure_in_english(peer.error, peer.reason));
        const QString gone = QStringLiteral("the router no longer lists the peer %1").arg(peer_id);
        if (!peer.value)
            return reply_lost(e, gone, gone);
        const QString not_applied = QStringLiteral("the change was not applied");
        for (const auto &field : std::as_const(sent))
            if (!holds_already(*peer.value, field.first, field.second))
                return reply_lost(e, not_applied, not_applied);
        return {true, QString(), {}};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what()), other_failure(e)};
    } catch (...) {
        return {false, UNKNOWN_FAILURE, {FailureCause::None, QStringLiteral("unknown failure"), {}}};
    }
}

KeyChange change_peer_key(RouterApi &api, const QString &peer_id, const QString &pub_b64,
                          const QString &preshared_key, const AttributeList &also)
{
    using Outcome = KeyChange::Outcome;
    const auto read_back = [&](const QString &error) -> KeyChange {
        const RouterRead<std::optional<RouterRecord>> found = find_peer_by_id(api, peer_id);
        if (!found.ok)
            return {Outcome::Failed, RouterRecord(),
                    error + QStringLiteral(" (the key may have been changed all the same: ") + found.error
                        + QLatin1Char(')'),
                    {}};
        if (!found.value)
            return {Outcome::Failed, RouterRecord(),
                    error + QStringLiteral(" (the router no longer lists the peer %1)").arg(peer_id), {}};
        if (public_key(*found.value).trimmed() != pub_b64.trimmed())
            return {Outcome::Failed, *found.value, error + QStringLiteral(" (the peer still has its old key)"), {}};
        return {Outcome::Changed, *found.value, QString(), {}};
    };
    try {
        AttributeList sent = key_attributes(pub_b64, preshared_key, also);
        set_peer_item(api, peer_id, &sent);
    } catch (const RouterError &e) {
        if (e.kind() == RouterError::Kind::Refused)
            return {Outcome::Refused, RouterRecord(), e.text(), e.reason()};
        if (e.kind() == RouterError::Kind::ReplyLost)
            return read_back(e.text());
        return {Outcome::Failed, RouterRecord(), e.text(), e.reason()};
    } catch (const std::exception &e) {
        return {Outcome::Failed, RouterRecord(), QString::fromUtf8(e.what()), other_failure(e)};
    }
    // Applied for certain (the router said so); a failed read back only leaves the record out.
    return {Outcome::Changed, find_peer_by_id(api, peer_id).value.value_or(RouterRecord()), QString(), {}};
}

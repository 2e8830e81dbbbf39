#include "peer_rules.h"

#include "address.h"
#include "peer_attributes.h"
#include "router_view.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace {

using Reason = PeerRefusal::Reason;

// One allowed-address entry. IPv4 ones as first..last; a host is one address.
struct Entry {
    QString text; // as the router routes it: an IPv4 host as /32
    bool ipv4 = false;
    bool host = false;
    quint32 first = 0;
    quint32 last = 0;
};

quint32 span_of(int prefix)
{
    return prefix == 0 ? ~quint32(0) : (quint32(1) << (32 - prefix)) - 1;
}

// An IPv4 entry with host bits set (10.8.0.5/24) is that host: the router
// routes it as 10.8.0.5/32.
Entry entry_of(const QString &raw)
{
    Entry entry;
    entry.text = raw.trimmed();
    const std::optional<Ipv4Interface> parsed = parse_ipv4_interface(entry.text);
    if (!parsed) {
        entry.text = entry.text.toLower();
        entry.host = !entry.text.contains(QLatin1Char('/')) || entry.text.endsWith(QLatin1String("/128"));
        return entry;
    }
    const quint32 span = span_of(parsed->prefix);
    entry.ipv4 = true;
    entry.host = parsed->prefix == 32 || (parsed->address & span) != 0;
    entry.first = entry.host ? parsed->address : parsed->address & ~span;
    entry.last = entry.host ? parsed->address : entry.first | span;
    entry.text = entry.host ? ipv4_text(entry.first) + QStringLiteral("/32")
                            : ipv4_text(entry.first) + QLatin1Char('/') + QString::number(parsed->prefix);
    return entry;
}

QList<Entry> entries_of(const QString &addresses)
{
    QList<Entry> entries;
    for (const QString &raw : addresses.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!raw.trimmed().isEmpty())
            entries.append(entry_of(raw));
    return entries;
}

// What a refusal names: a host by its address alone.
QString shown(const Entry &entry)
{
    return entry.host && entry.ipv4 ? ipv4_text(entry.first) : entry.text;
}

// The interface's IPv4 subnet, when it has one.
struct Subnet {
    quint32 router = 0;
    quint32 network = 0;
    quint32 broadcast = 0;
    bool has_ends = false; // a network and a broadcast address of its own (prefix 30 or less)
    QString text;

    bool holds(quint32 address) const { return address >= network && address <= broadcast; }
};

std::optional<Subnet> subnet_of(const QString &iface_addr)
{
    if (!is_ipv4_interface_address(iface_addr))
        return std::nullopt;
    const Ipv4Interface iface = *parse_ipv4_interface(iface_addr);
    const quint32 span = span_of(iface.prefix);
    Subnet subnet;
    subnet.router = iface.address;
    subnet.network = iface.address & ~span;
    subnet.broadcast = subnet.network | span;
    subnet.has_ends = iface.prefix <= 30;
    subnet.text = ipv4_text(subnet.network) + QLatin1Char('/') + QString::number(iface.prefix);
    return subnet;
}

QString allowed_of(const RouterRecord &peer)
{
    return record_value(peer, peer_attr::allowed_address, peer_attr::allowed_addresses);
}

QString label_of(const RouterRecord &peer, bool in_comments)
{
    const QString name = peer_name(peer, in_comments);
    return name.isEmpty() ? record_value(peer, peer_attr::id, peer_attr::id_plain) : name;
}

PeerRefusal refusal(Reason reason, const QString &value, const QString &subnet = QString(),
                    const QString &other = QString(), const QString &network = QString())
{
    return {reason, value, subnet, other, network};
}

// Where `entry`, new to the peer, breaks the subnet's rules.
PeerRefusal subnet_refusal(const Entry &entry, const Subnet &subnet)
{
    const QString value = shown(entry);
    if (entry.host && !subnet.holds(entry.first))
        return refusal(Reason::OutsideSubnet, value, subnet.text);
    const bool overlaps = entry.first <= subnet.broadcast && entry.last >= subnet.network;
    if (!overlaps)
        return {};
    if (subnet.has_ends && entry.first == subnet.network)
        return refusal(Reason::NetworkAddress, value, subnet.text);
    if (subnet.has_ends && entry.host && entry.first == subnet.broadcast)
        return refusal(Reason::BroadcastAddress, value, subnet.text);
    if (entry.first <= subnet.router && subnet.router <= entry.last)
        return refusal(Reason::RouterAddress, value, subnet.text);
    if (subnet.has_ends && entry.first <= subnet.broadcast && subnet.broadcast <= entry.last)
        return refusal(Reason::BroadcastAddress, value, subnet.text);
    return {};
}

// Where `entry` meets what `other` routes.
PeerRefusal peer_refusal(const Entry &entry, const RouterRecord &other, bool in_comments)
{
    for (const Entry &held : entries_of(allowed_of(other))) {
        if (!held.ipv4 || held.first > entry.last || held.last < entry.first)
            continue;
        if (entry.host && held.host)
            return refusal(Reason::HeldByPeer, shown(entry), QString(), label_of(other, in_comments));
        return refusal(Reason::RoutedByPeer, shown(entry), QString(), label_of(other, in_comments), held.text);
    }
    return {};
}

PeerRefusal address_refusal(const QString &address, const RouterRecord &peer, const QList<RouterRecord> &others,
                            const QString &iface_addr, bool in_comments)
{
    QSet<QString> held;
    for (const Entry &entry : entries_of(allowed_of(peer)))
        held.insert(entry.text);
    const std::optional<Subnet> subnet = subnet_of(iface_addr);
    for (const Entry &entry : entries_of(address)) {
        if (!entry.ipv4 || held.contains(entry.text))
            continue;
        if (subnet)
            if (const PeerRefusal refused = subnet_refusal(entry, *subnet); refused.refused())
                return refused;
        for (const RouterRecord &other : others)
            if (const PeerRefusal refused = peer_refusal(entry, other, in_comments); refused.refused())
                return refused;
    }
    return {};
}

// The same entries, whatever their order and spelling.
bool same_addresses(const QString &a, const QString &b)
{
    QSet<QString> first;
    QSet<QString> second;
    for (const Entry &entry : entries_of(a))
        first.insert(entry.text);
    for (const Entry &entry : entries_of(b))
        second.insert(entry.text);
    return first == second;
}

} // namespace

CheckedChange check_peer_change(const QList<RouterRecord> &iface_peers, const RouterRecord &peer,
                             const PeerFields &fields, const QString &iface_addr)
{
    CheckedChange change{{}, fields};
    const QString id = record_value(peer, peer_attr::id, peer_attr::id_plain);
    QList<RouterRecord> others;
    for (const RouterRecord &other : iface_peers)
        if (id.isEmpty() || record_value(other, peer_attr::id, peer_attr::id_plain) != id)
            others.append(other);

    const bool in_comments = names_in_comments(iface_peers);
    change.names_in_comments = in_comments;
    if (fields.name && !fields.name->isEmpty() && *fields.name != peer_name(peer, in_comments)) {
        for (const RouterRecord &other : others) {
            if (peer_name(other, in_comments) == *fields.name) {
                change.refusal = refusal(Reason::NameTaken, *fields.name, QString(), label_of(other, in_comments));
                return change;
            }
        }
    }
    if (!fields.address || fields.address->trimmed().isEmpty() || same_addresses(*fields.address, allowed_of(peer)))
        return change;
    change.fields.address = with_routed_networks(allowed_of(peer), *fields.address, iface_addr);
    change.refusal = address_refusal(*change.fields.address, peer, others, iface_addr, in_comments);
    return change;
}

QString with_routed_networks(const QString &current, const QString &typed, const QString &iface_addr)
{
    const std::optional<Subnet> subnet = subnet_of(iface_addr);
    QStringList kept;
    bool typed_host[2] = {false, false}; // IPv6, IPv4
    for (const Entry &entry : entries_of(typed)) {
        typed_host[entry.ipv4] = typed_host[entry.ipv4] || entry.host;
        if (!kept.contains(entry.text))
            kept.append(entry.text);
    }
    for (const Entry &entry : entries_of(current)) {
        const bool own = entry.host && (!entry.ipv4 || !subnet || subnet->holds(entry.first));
        if ((own && typed_host[entry.ipv4]) || kept.contains(entry.text))
            continue;
        kept.append(entry.text);
    }
    return kept.join(QLatin1Char(','));
}

#include "peer_rules.h"

#include "address.h"
#include "input_checks.h"
#include "router_view.h"

#include <QSet>
#include <QStringList>

#include <limits>
#include <optional>

namespace {

using Reason = PeerRefusal::Reason;

// One allowed-address entry, of either family, as first..last (IPv4 in the
// low 32 bits); a host is one address.
struct Entry {
    QString text; // as the router routes it: a host as /32 or /128
    QString typed; // as written, trimmed
    int typed_prefix = -1; // the prefix written, -1 when none
    bool known = false; // an IPv4 or IPv6 address; else only its text counts
    bool ipv4 = false;
    bool host = false;
    Ipv6Number first = 0;
    Ipv6Number last = 0;
};

Ipv6Number span_of(int prefix, int width)
{
    return prefix == 0 ? (width == 32 ? Ipv6Number(0xffffffffu) : ~Ipv6Number(0))
                       : (Ipv6Number(1) << (width - prefix)) - 1;
}

QString address_text(Ipv6Number address, bool ipv4)
{
    return ipv4 ? ipv4_text(quint32(address)) : ipv6_text(address);
}

// An entry with host bits set (10.8.0.5/24, fd00:8::5/64) is that host: the
// router routes it as 10.8.0.5/32, fd00:8::5/128.
Entry entry_of(const QString &raw)
{
    Entry entry;
    entry.text = raw.trimmed();
    entry.typed = entry.text;
    Ipv6Number address = 0;
    int prefix = 0;
    if (const std::optional<Ipv4Interface> ipv4 = parse_ipv4_interface(entry.text)) {
        entry.ipv4 = true;
        address = ipv4->address;
        prefix = ipv4->prefix;
    } else if (const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(entry.text)) {
        address = ipv6->address;
        prefix = ipv6->prefix;
    } else {
        entry.text = entry.text.toLower();
        return entry;
    }
    const int width = entry.ipv4 ? 32 : 128;
    const Ipv6Number span = span_of(prefix, width);
    if (entry.typed.contains(QLatin1Char('/')))
        entry.typed_prefix = prefix;
    entry.known = true;
    entry.host = prefix == width || (address & span) != 0;
    entry.first = entry.host ? address : address & ~span;
    entry.last = entry.host ? address : entry.first | span;
    entry.text = address_text(entry.first, entry.ipv4) + QLatin1Char('/')
                 + QString::number(entry.host ? width : prefix);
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
    return entry.host && entry.known ? address_text(entry.first, entry.ipv4) : entry.text;
}

// One of the interface's subnets: IPv4 or IPv6.
struct Subnet {
    bool ipv4 = true;
    Ipv6Number router = 0;
    Ipv6Number network = 0;
    Ipv6Number last = 0;
    int prefix = 0;
    bool has_network = false;   // a network address of its own: IPv4 /30 or wider, IPv6 /127 or wider
    bool has_broadcast = false; // IPv4 /30 or wider; IPv6 has none
    QString text;

    bool holds(Ipv6Number address) const { return address >= network && address <= last; }
};

std::optional<Subnet> subnet_of(const QString &iface_addr, bool ipv4)
{
    const IpAddresses addresses = ip_addresses(iface_addr);
    const Entry iface = entry_of(ipv4 ? addresses.ipv4 : addresses.ipv6);
    if (!iface.known)
        return std::nullopt;
    const QString text = ipv4 ? addresses.ipv4 : addresses.ipv6;
    const int prefix = ipv4 ? parse_ipv4_interface(text)->prefix : parse_ipv6_interface(text)->prefix;
    const int width = ipv4 ? 32 : 128;
    const Ipv6Number span = span_of(prefix, width);
    Subnet subnet;
    subnet.ipv4 = ipv4;
    subnet.router = iface.first;
    subnet.network = iface.first & ~span;
    subnet.last = subnet.network | span;
    subnet.prefix = prefix;
    subnet.has_network = prefix <= width - (ipv4 ? 2 : 1);
    subnet.has_broadcast = ipv4 && prefix <= 30;
    subnet.text = address_text(subnet.network, ipv4) + QLatin1Char('/') + QString::number(prefix);
    return subnet;
}

// Whether `entry` is a client's own address: a host inside the interface's
// subnet of its family, or any host when it has none. (A host outside it is a
// route to somewhere behind the peer.)
bool own_host(const Entry &entry, const std::optional<Subnet> &subnet)
{
    return entry.host && (!subnet || subnet->holds(entry.first));
}

// The client's own addresses of `source` with `routes` beside them, as
// written: the peer's whole allowed list when the routes are set on purpose.
QString own_with_routes(const QString &source, const QString &routes, const QString &iface_addr)
{
    const std::optional<Subnet> subnets[2] = {subnet_of(iface_addr, false), subnet_of(iface_addr, true)};
    QStringList whole;
    for (const QString &raw : source.split(QLatin1Char(','))) {
        const Entry entry = entry_of(raw);
        if (entry.known && own_host(entry, subnets[entry.ipv4]))
            whole.append(entry.typed);
    }
    if (!routes.trimmed().isEmpty())
        whole.append(routes);
    return whole.join(QLatin1Char(','));
}

QString allowed_of(const WgPeer &peer)
{
    return peer.allowed_address.text;
}

QString label_of(const WgPeer &peer, bool in_comments)
{
    const QString name = peer_name(peer, in_comments);
    return name.isEmpty() ? peer.id : name;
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
    const bool overlaps = entry.first <= subnet.last && entry.last >= subnet.network;
    if (!overlaps)
        return {};
    if (subnet.has_network && entry.first == subnet.network)
        return refusal(Reason::NetworkAddress, value, subnet.text);
    if (subnet.has_broadcast && entry.host && entry.first == subnet.last)
        return refusal(Reason::BroadcastAddress, value, subnet.text);
    if (entry.first <= subnet.router && subnet.router <= entry.last)
        return refusal(Reason::RouterAddress, value, subnet.text);
    if (subnet.has_broadcast && entry.first <= subnet.last && subnet.last <= entry.last)
        return refusal(Reason::BroadcastAddress, value, subnet.text);
    return {};
}

// Where `entry` meets what `other` routes.
PeerRefusal peer_refusal(const Entry &entry, const WgPeer &other, bool in_comments)
{
    for (const Entry &held : entries_of(allowed_of(other))) {
        if (!held.known || held.ipv4 != entry.ipv4 || held.first > entry.last || held.last < entry.first)
            continue;
        if (entry.host && held.host)
            return refusal(Reason::HeldByPeer, shown(entry), QString(), label_of(other, in_comments));
        return refusal(Reason::RoutedByPeer, shown(entry), QString(), label_of(other, in_comments), held.text);
    }
    return {};
}

PeerRefusal address_refusal(const QString &address, const QSet<QString> &held, const QList<WgPeer> &others,
                            const QString &iface_addr, bool in_comments)
{
    const std::optional<Subnet> subnets[2] = {subnet_of(iface_addr, false), subnet_of(iface_addr, true)};
    for (const Entry &entry : entries_of(address)) {
        if (!entry.known || held.contains(entry.text))
            continue;
        if (const std::optional<Subnet> &subnet = subnets[entry.ipv4])
            if (const PeerRefusal refused = subnet_refusal(entry, *subnet); refused.refused())
                return refused;
        for (const WgPeer &other : others)
            if (const PeerRefusal refused = peer_refusal(entry, other, in_comments); refused.refused())
                return refused;
    }
    return {};
}

// What `typed` (the field as written) holds that is no address, a client's
// address of a family the interface has no subnet of, or one inside its
// subnet written with another prefix than the subnet's or a host's: a /16
// typed on a /24 is refused rather than narrowed. Entries the peer has
// already (`held`) pass. An interface without any address takes any.
PeerRefusal typed_refusal(const QString &typed, const QSet<QString> &held, const QString &iface_addr)
{
    const std::optional<Subnet> subnets[2] = {subnet_of(iface_addr, false), subnet_of(iface_addr, true)};
    const bool has_subnet = subnets[0] || subnets[1];
    for (const QString &raw : typed.split(QLatin1Char(','))) {
        const Entry entry = entry_of(raw);
        if (entry.typed.isEmpty() || held.contains(entry.text))
            continue;
        if (!entry.known)
            return refusal(Reason::NotAnAddress, entry.typed);
        const std::optional<Subnet> &subnet = subnets[entry.ipv4];
        if (!has_subnet || !entry.host)
            continue;
        if (!subnet)
            return refusal(Reason::NoSuchFamily, shown(entry));
        const int width = entry.ipv4 ? 32 : 128;
        if (subnet->holds(entry.first) && entry.typed_prefix >= 0 && entry.typed_prefix != width
            && entry.typed_prefix != subnet->prefix)
            return refusal(Reason::WrongPrefix, entry.typed, subnet->text);
    }
    return {};
}

// `text`, new to a field, as plain text of at most `limit` characters.
PeerRefusal text_refusal(const QString &text, PeerRefusal::Field field, int limit)
{
    PeerRefusal refused;
    refused.field = field;
    if (const std::optional<QChar> c = first_control_character(text)) {
        refused.reason = Reason::ControlCharacter;
        const QString code = QString::number(c->unicode(), 16).toUpper();
        refused.value = QStringLiteral("U+") + code.rightJustified(4, QLatin1Char('0'));
    } else if (text.size() > limit) {
        refused.reason = Reason::TooLong;
        refused.limit = limit;
    }
    return refused;
}

// A new name of a peer: plain text within its limit, no other peer's, and,
// where names are kept first in the comment, without the separator that ends
// them there: the name read back is the name written.
PeerRefusal name_refusal(const QString &name, const QList<WgPeer> &others, bool in_comments,
                         WgPeer *holder)
{
    PeerRefusal refused = text_refusal(name, PeerRefusal::Field::Name, max_name_length);
    if (refused.refused())
        return refused;
    const QString separator = QStringLiteral("|");
    if (in_comments && name.contains(separator)) {
        refused.reason = Reason::SeparatorInName;
        refused.value = name;
        refused.network = separator;
        return refused;
    }
    for (const WgPeer &other : others) {
        if (peer_name(other, in_comments) == name) {
            *holder = other;
            return refusal(Reason::NameTaken, name, QString(), label_of(other, in_comments));
        }
    }
    return {};
}

// A second host address of one family inside the interface's subnet of that
// family, among `typed`: a client has one address of each. (A host outside
// the subnet is a route to somewhere behind the peer.)
PeerRefusal second_host(const QString &typed, const QString &iface_addr)
{
    const std::optional<Subnet> subnets[2] = {subnet_of(iface_addr, false), subnet_of(iface_addr, true)};
    bool seen[2] = {false, false};
    QSet<QString> hosts;
    for (const Entry &entry : entries_of(typed)) {
        const std::optional<Subnet> &subnet = subnets[entry.ipv4];
        if (!entry.known || !entry.host || !subnet || !subnet->holds(entry.first) || hosts.contains(entry.text))
            continue;
        if (seen[entry.ipv4])
            return refusal(Reason::SecondHost, shown(entry), subnet->text);
        seen[entry.ipv4] = true;
        hosts.insert(entry.text);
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

CheckedChange check_peer_change(const QList<WgPeer> &iface_peers, const WgPeer &peer,
                             const PeerFields &fields, const QString &iface_addr)
{
    CheckedChange change;
    change.fields = fields;
    const QString id = peer.id;
    QList<WgPeer> others;
    for (const WgPeer &other : iface_peers)
        if (id.isEmpty() || other.id != id)
            others.append(other);

    const bool in_comments = names_in_comments(iface_peers);
    change.names_in_comments = in_comments;
    if (fields.name && !fields.name->isEmpty() && *fields.name != peer_name(peer, in_comments)) {
        change.refusal = name_refusal(*fields.name, others, in_comments, &change.holder);
        if (change.refusal.refused())
            return change;
    }
    if (fields.comment && fields.comment != peer_fields(peer, in_comments).comment.value_or(QString())) {
        change.refusal = text_refusal(*fields.comment, PeerRefusal::Field::Comment, max_comment_length);
        if (change.refusal.refused())
            return change;
    }
    std::optional<QString> wanted;
    if (fields.address && !fields.address->trimmed().isEmpty())
        wanted = fields.address;
    if (fields.routes)
        wanted = own_with_routes(wanted.value_or(allowed_of(peer)), *fields.routes, iface_addr);
    if (!wanted || same_addresses(*wanted, allowed_of(peer)))
        return change;
    QSet<QString> held;
    for (const Entry &entry : entries_of(allowed_of(peer)))
        held.insert(entry.text);
    change.refusal = typed_refusal(*wanted, held, iface_addr);
    if (!change.refusal.refused())
        change.refusal = second_host(*wanted, iface_addr);
    if (change.refusal.refused())
        return change;
    // Routes set on purpose replace the peer's; otherwise they stay.
    change.fields.address = with_routed_networks(fields.routes ? QString() : allowed_of(peer), *wanted, iface_addr);
    change.refusal = address_refusal(*change.fields.address, held, others, iface_addr, in_comments);
    change.fields.client_address = router_client_address(*change.fields.address, iface_addr);
    return change;
}

PeerRefusal dns_refusal(const QString &dns)
{
    // Each entry an address: the list needs no length limit of its own.
    PeerRefusal refused = text_refusal(dns, PeerRefusal::Field::Dns, std::numeric_limits<int>::max());
    if (refused.refused())
        return refused;
    for (const QString &raw : dns.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString server = raw.trimmed();
        if (!server.isEmpty() && !is_ip_address(server)) {
            refused.reason = Reason::NotDnsServer;
            refused.value = server;
            return refused;
        }
    }
    return refused;
}

QStringList routed_entries(const QString &addresses, const QString &iface_addr)
{
    const std::optional<Subnet> subnets[2] = {subnet_of(iface_addr, false), subnet_of(iface_addr, true)};
    QStringList routed;
    for (const Entry &entry : entries_of(addresses))
        if (!own_host(entry, subnets[entry.ipv4]) && !routed.contains(entry.text))
            routed.append(entry.text);
    return routed;
}

QString with_routed_networks(const QString &current, const QString &typed, const QString &iface_addr)
{
    const std::optional<Subnet> subnets[2] = {subnet_of(iface_addr, false), subnet_of(iface_addr, true)};
    QStringList kept;
    bool typed_host[2] = {false, false}; // IPv6, IPv4
    for (const Entry &entry : entries_of(typed)) {
        typed_host[entry.ipv4] = typed_host[entry.ipv4] || entry.host;
        if (!kept.contains(entry.text))
            kept.append(entry.text);
    }
    for (const Entry &entry : entries_of(current)) {
        const bool own = own_host(entry, subnets[entry.ipv4]);
        if ((own && typed_host[entry.ipv4]) || kept.contains(entry.text))
            continue;
        kept.append(entry.text);
    }
    return kept.join(QLatin1Char(','));
}

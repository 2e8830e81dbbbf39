#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <set>

// The end of a peer's router comment that names the client's address.
extern const QString TAG_PREFIX;

struct Ipv4Interface {
    quint32 address = 0;
    int prefix = 32;
};

// An IPv6 address as one number, the first group in the highest bits.
__extension__ typedef unsigned __int128 Ipv6Number;

struct Ipv6Interface {
    Ipv6Number address = 0;
    int prefix = 128;
};

// An IPv6 address with an optional prefix length 0-128 (no mask, no zone).
// Without one the prefix length is 128.
std::optional<Ipv6Interface> parse_ipv6_interface(const QString &text);

// An IPv4 address (a strict dotted quad) or an IPv6 address, without a
// prefix: the one reading of an address of either family.
bool is_ipv6_address(const QString &text);
bool is_ip_address(const QString &text);

// The shortest text of an IPv6 address (RFC 5952: lower case, "::" for the
// longest run of zero groups), as RouterOS prints it.
QString ipv6_text(Ipv6Number address);

// An interface's or a client's addresses: one IPv4, one IPv6, or both, each
// with its prefix length. Interfaces and clients carry them as one text, a
// comma-separated list ("10.8.0.1/24, fd00:8::1/64"), which this reads.
struct IpAddresses {
    QString ipv4; // "10.8.0.1/24"; "" when none
    QString ipv6; // "fd00:8::1/64"; "" when none

    bool isEmpty() const { return ipv4.isEmpty() && ipv6.isEmpty(); }
    // Both, IPv4 first, ", " between: a configuration's Address, what the faces show.
    QString text() const;
};

// One address of a list, of either family, with its prefix length (32 or
// 128 when it was written without one), and its text as written.
struct IpNetwork {
    QString text;
    std::optional<Ipv4Interface> ipv4; // one of the two
    std::optional<Ipv6Interface> ipv6;
};

// A comma-separated list of addresses as a peer or a client keeps it
// ("10.8.0.4/32,fd00:8::4/128"): its addresses in their order, and the
// list as it was written, which the faces show.
struct IpNetworks {
    QList<IpNetwork> entries; // what is no address is left out
    QString text;

    bool isEmpty() const { return text.isEmpty(); }
    // The entries as written, `separator` between: ", " for people.
    QString joined(const QString &separator) const;
};

IpNetworks ip_networks(const QString &text);

// The first IPv4 and the first IPv6 entry of a comma-separated list, as
// written (trimmed); entries that are neither are left out.
IpAddresses ip_addresses(const QString &text);

// An IPv4 address with an optional mask: a prefix length 0-32, a netmask
// (255.255.255.0) or a host mask (0.0.0.255). Strict: no leading zeros, no
// surrounding white space. Without a mask the prefix length is 32.
std::optional<Ipv4Interface> parse_ipv4_interface(const QString &text);

// Dotted-decimal text of an IPv4 address held as a number.
QString ipv4_text(quint32 address);

// Whether `iface_addr` is an IPv4 interface address in the strict form that
// allocate_client_address accepts (e.g. 10.0.0.1/24, 10.0.0.1/255.255.255.0).
bool is_ipv4_interface_address(const QString &iface_addr);

// What the peers of an interface route: single addresses (/32 and /128
// entries) and wider ranges, every address of which is taken.
struct UsedAddresses {
    struct Range {
        quint32 first = 0;
        quint32 last = 0;
    };
    struct Ipv6Range {
        Ipv6Number first = 0;
        Ipv6Number last = 0;
    };
    QSet<quint32> hosts;
    QList<Range> ranges;
    std::set<Ipv6Number> ipv6_hosts;
    QList<Ipv6Range> ipv6_ranges;

    // One allowed-address entry: a host alone, anything wider as its whole range.
    void add(const Ipv4Interface &entry);
    void add(const Ipv6Interface &entry);
    // Each entry of a comma-separated allowed-address list; what is no address adds nothing.
    void add_list(const QString &entries);
    void add(const IpNetworks &entries);
    // What `other` holds too.
    void unite(const UsedAddresses &other);
    // The range that holds `address`, or null.
    const Range *range_holding(quint32 address) const;
    const Ipv6Range *range_holding(Ipv6Number address) const;
    bool contains(quint32 address) const;
    bool contains(Ipv6Number address) const;
    // Whether the host address of either family of `client` is taken.
    bool holds_any(const IpAddresses &client) const;
};

// The lowest free host address of the interface's subnet with the subnet's
// prefix length, or empty text. `used` holds IPv4 addresses as numbers.
QString allocate_client_address(const QString &iface_addr, const QSet<quint32> &used);
QString allocate_client_address(const QString &iface_addr, const UsedAddresses &used);
// The same in an IPv6 prefix (`iface_addr` "fd00:8::1/64"), with the prefix
// length: its host numbered `host_number` (the bits below the prefix) when
// that is a free host of it, else its lowest free host after the prefix's own
// first address (the subnet-router anycast address); or empty text.
QString allocate_client_ipv6_address(const QString &iface_addr, const UsedAddresses &used, quint32 host_number = 0);
// A new client's addresses (`iface_addrs` as ip_addresses reads it): the next
// free host of the IPv4 subnet, and the IPv6 host with the same host number
// (10.8.0.5 and fd00:8::5) where that is free and inside the prefix, else the
// prefix's next free host. A family whose subnet is full stays empty; the
// caller tells that from a family the interface lacks.
IpAddresses allocate_client_addresses(const QString &iface_addrs, const UsedAddresses &used);
// A new client's addresses as one text (IpAddresses::text): a host of every
// subnet the interface has, or "" when one of them is full, which `full` (when
// given) then names. A client gets every family the interface has, or none.
QString allocate_client(const QString &iface_addrs, const UsedAddresses &used, QString *full = nullptr);

// The allowed-address a router peer is given for `addresses`. A peer's
// allowed addresses are its routes, which must not overlap another peer's:
// each comma-separated entry that names a host inside a larger subnet
// (10.8.0.5/24, fd00:8::5/64) becomes that host alone (10.8.0.5/32,
// fd00:8::5/128). Networks (host bits clear), host entries and anything else
// stay as written.
QString router_allowed_address(const QString &addresses);

// The allowed-address values of a peer that routes `hosts` (an address of
// either family or both, as router_allowed_address writes hosts) as a client
// does: each host alone, and both together ("10.8.0.5/32", "fd00:8::5/128",
// "10.8.0.5/32,fd00:8::5/128").
QStringList client_routes(const IpAddresses &hosts);

// The address of the client's own configuration for `addresses`: each host
// entry (/32, /128) inside a subnet of `iface_addr` (ip_addresses reads it)
// gets that subnet's prefix length, as a client's interface address has it.
// Entries outside the interface's subnet of their family are networks the
// peer routes, not its address, and are left out; entries of a family the
// interface has no subnet of stay as written. ", " between them.
QString client_interface_address(const QString &addresses, const QString &iface_addr);
// The same as a RouterOS list, as a peer's client-address keeps it: "," between.
QString router_client_address(const QString &addresses, const QString &iface_addr);

// The user's comment with the address tag for `addr_cidr` at its end, or no
// value. The tag names the first IPv4 and the first IPv6 address of
// `addr_cidr` without their prefix lengths ("10.8.0.5, fd00:8::5"), or its
// first entry when it has neither; none when that first entry is empty.
std::optional<QString> compose_comment(const QString &base_comment, const QString &addr_cidr);

// A peer's comment that carries its name, for a router whose peers have none:
// the name first, then `comment` (which may end with the address tag).
QString comment_with_name(const QString &name, const QString &comment);
// The name such a comment carries: its first part, before the first '|',
// when it has more than one part and that part is not the address tag; else empty.
QString name_in_comment(const QString &comment);
// The rest of such a comment, after its name; the whole comment when it carries none.
QString comment_after_name(const QString &comment);

#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The end of a peer's router comment that names the client's address.
extern const QString TAG_PREFIX;

struct Ipv4Interface {
    quint32 address = 0;
    int prefix = 32;
};

// An IPv4 address with an optional mask: a prefix length 0-32, a netmask
// (255.255.255.0) or a host mask (0.0.0.255). Strict: no leading zeros, no
// surrounding white space. Without a mask the prefix length is 32.
std::optional<Ipv4Interface> parse_ipv4_interface(const QString &text);

// Dotted-decimal text of an IPv4 address held as a number.
QString ipv4_text(quint32 address);

// Whether `iface_addr` is an IPv4 interface address in the strict form that
// allocate_client_address accepts (e.g. 10.0.0.1/24, 10.0.0.1/255.255.255.0).
bool is_ipv4_interface_address(const QString &iface_addr);

// What the peers of an interface route: single addresses (/32 entries) and
// wider ranges, every address of which is taken.
struct UsedAddresses {
    struct Range {
        quint32 first = 0;
        quint32 last = 0;
    };
    QSet<quint32> hosts;
    QList<Range> ranges;

    // One allowed-address entry: a /32 as a host, anything wider as its whole range.
    void add(const Ipv4Interface &entry);
    // The range that holds `address`, or null.
    const Range *range_holding(quint32 address) const;
    bool contains(quint32 address) const;
};

// The lowest free host address of the interface's subnet with the subnet's
// prefix length, or empty text. `used` holds IPv4 addresses as numbers.
QString allocate_client_address(const QString &iface_addr, const QSet<quint32> &used);
QString allocate_client_address(const QString &iface_addr, const UsedAddresses &used);

// The allowed-address a router peer is given for `addresses`. A peer's
// allowed addresses are its routes, which must not overlap another peer's:
// each comma-separated IPv4 entry that names a host inside a larger subnet
// (10.8.0.5/24) becomes that host alone (10.8.0.5/32). Networks (host bits
// clear), /32 entries, IPv6 and anything else stay as written.
QString router_allowed_address(const QString &addresses);

// The address of the client's own configuration for `addresses`: each IPv4
// host entry (/32) inside the subnet of `iface_addr` gets the subnet's prefix
// length, as a client's interface address has it. IPv4 entries outside the
// subnet are networks the peer routes, not its address, and are left out;
// the rest stays as written.
QString client_interface_address(const QString &addresses, const QString &iface_addr);

// The user's comment with the address tag for `addr_cidr` at its end, or no value.
std::optional<QString> compose_comment(const QString &base_comment, const QString &addr_cidr);

// A peer's comment that carries its name, for a router whose peers have none:
// the name first, then `comment` (which may end with the address tag).
QString comment_with_name(const QString &name, const QString &comment);
// The name such a comment carries: its first part, before the first '|',
// when it has more than one part and that part is not the address tag; else empty.
QString name_in_comment(const QString &comment);
// The rest of such a comment, after its name; the whole comment when it carries none.
QString comment_after_name(const QString &comment);

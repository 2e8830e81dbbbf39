#pragma once

// The rules a peer's name and addresses keep, the same for the window and the
// command line, checked before anything is sent: a name is one peer's alone
// on its interface, and a client's address of each family (IPv4, IPv6) lies
// inside the interface's subnet of that family, is no address the subnet or
// the router keeps for itself, and no other peer's, as a host or inside a
// network it routes. An address edit changes the client's own host addresses
// only; the networks the peer routes stay unless the edit sets them too.

#include "peer_fields.h"
#include "peer_values.h"

#include <QList>
#include <QString>
#include <QStringList>

// The longest name and comment a peer is given. RouterOS states no limit of
// its own; these keep a listing readable and a comment that also carries the
// name and the address tag well inside what the API carries in one word.
constexpr int max_name_length = 100;
constexpr int max_comment_length = 1000;

// Why a change is refused.
struct PeerRefusal {
    enum class Reason {
        None,
        NameTaken,        // `value`: the name, which `other` has
        ControlCharacter, // `field` holds a control character or a line break, `value` (as U+XXXX)
        TooLong,          // `field` is longer than `limit` characters
        SeparatorInName,  // `value`, a name kept first in the comment, holds its separator, `network`
        NotAnAddress,     // `value` is no IPv4 or IPv6 address or network
        NotDnsServer,     // `value`, an entry of the DNS servers, is no IPv4 or IPv6 address
        NoSuchFamily,     // `value` is a client address of a family the interface has no subnet of
        WrongPrefix,      // `value` has a prefix other than that of `subnet` or a host's
        OutsideSubnet,    // `value` is not inside `subnet`
        NetworkAddress,   // `value` is (or starts at) the network address of `subnet`
        BroadcastAddress, // `value` is (or holds) the broadcast address of `subnet`
        RouterAddress,    // `value` is (or holds) the router's own address in `subnet`
        HeldByPeer,       // `value` is the address of `other` already
        RoutedByPeer,     // `value` overlaps `network`, which `other` routes
        SecondHost,       // `value` is a second host of the client in `subnet`: it has one of each family
    };
    Reason reason = Reason::None;
    QString value;   // the name, or the address refused: "10.8.0.1", "fd00:8::1", or a network "10.8.0.0/24"
    QString subnet;  // the interface's subnet of that family, "10.8.0.0/24", when the reason is about it
    QString other;   // the other peer: its name, else its id
    QString network; // what `other` routes that `value` overlaps (RoutedByPeer); the separator (SeparatorInName)
    enum class Field { Name, Comment, Address, Dns };
    Field field = Field::Address; // the field refused
    int limit = 0;                // TooLong: the most characters it takes

    bool refused() const { return reason != Reason::None; }
};

struct CheckedChange {
    PeerRefusal refusal; // None: the change may be sent
    PeerFields fields;   // what to send: a changed address with the networks the peer routes kept
                         // (replaced by `routes` when it has a value), and the client's own
                         // address the router keeps beside it
    bool names_in_comments = false; // what names_in_comments says of the interface's peers
    WgPeer holder; // NameTaken: the peer that has the name
};

// Checks the change of `peer` (WgPeer() for a new peer) to `fields` against the
// other peers of its interface, `iface_peers` (the peer itself may be among
// them; what list_peer_names_and_addresses reads is enough). `iface_addr` is
// the interface's addresses (as ip_addresses reads them); on an interface
// with none, an address is checked against the other peers only. A name,
// comment or address the peer has already is not checked again; a new one
// must be plain text within its limit, and an address must parse.
// Names are compared as peer_name reads them, in the comments when
// names_in_comments(iface_peers).
CheckedChange check_peer_change(const QList<WgPeer> &iface_peers, const WgPeer &peer,
                             const PeerFields &fields, const QString &iface_addr);

// Why the client's DNS servers (`dns`, comma-separated, as the window's field
// and --dns take them) are refused: each must be an IPv4 or IPv6 address, so
// that the configuration's DNS line and the router's client-dns hold the
// same list. No refusal for an empty list.
PeerRefusal dns_refusal(const QString &dns);

// The entries of `addresses` that are no client's own address, as the router
// routes them: networks, and hosts outside the subnet of their family in
// `iface_addr` (a host of a family it has no subnet of is the client's).
QStringList routed_entries(const QString &addresses, const QString &iface_addr);

// `typed`, the client's new address(es), with what of `current` (the peer's
// allowed addresses) it does not replace: each network the peer routes, and
// its host address of the other IP version when `typed` names none of that
// version. A host address counts as the client's own when it lies inside the
// subnet of its family in `iface_addr` (any host, when there is none).
// Entries come as the router routes them (a host as /32 or /128);
// comma-separated, no repeats.
QString with_routed_networks(const QString &current, const QString &typed, const QString &iface_addr);

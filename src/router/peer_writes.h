#pragma once

// A peer's writes made from typed values: a change of its fields, what the
// router keeps of its client, what a new key keeps. The attribute lists they
// become are the router layer's; above it they are only passed on.

#include "address.h"
#include "endpoint.h"
#include "peer_ops.h"
#include "peer_values.h"
#include "router_record.h"

#include <QString>
#include <QStringList>

#include <optional>

// A peer's editable fields as one value: what the window loads and saves,
// what the command line's set changes. A field with a value is the peer's, or
// a change to it; one without stays as the router has it.
struct PeerFields {
    std::optional<QString> name;
    std::optional<QString> comment;   // the user's part: the address tag is kept in step
    std::optional<QString> address;   // the client's addresses, as the window's field takes them;
                                      // empty: the router's stay, and the comment's tag names none
    std::optional<Endpoint> endpoint; // where the router reaches the client; an empty host clears it
    std::optional<int> keepalive;     // seconds, 0 for none
    std::optional<bool> disabled;
    // What the peer routes beside the client's own addresses: networks, and
    // hosts outside the interface's subnets. A value replaces them all ("":
    // none); without one, an address edit keeps them.
    std::optional<QString> routes;
    // The client's own addresses as its configuration has them, which the
    // router keeps beside the routes ("10.8.0.5/24,fd00:8::5/64").
    std::optional<QString> client_address;
};

// The fields `peer` holds as the router lists it; one it lacks or holds
// empty has no value. The comment comes with its address tag. With
// `names_in_comments` (see names_in_comments), a name kept first in the
// comment is the name, and the comment is the rest.
PeerFields peer_fields(const WgPeer &peer, bool names_in_comments = false);

// The attributes that give `peer` the fields of `fields` with a value, in
// their order: addresses as host routes, and the comment's address tag for
// the address the peer has once they are applied. `peer` is none (WgPeer())
// for a new peer. With `names_in_comments`, a name goes first into the comment, never
// as `name`, and one there stays. Empty when there is nothing to send.
AttributeList peer_field_attributes(const WgPeer &peer, const PeerFields &fields,
                                    bool names_in_comments = false);
// Those of them whose value `peer` does not hold already, compared as the
// router reports values.
AttributeList changed_attributes(const WgPeer &peer, const PeerFields &fields,
                                 bool names_in_comments = false);

// What a router of RouterOS 7.12 or later keeps of a client's configuration
// beside its peer, so that its own tools show the client as the file has it.
// Each is written only when it has a value.
struct ClientFields {
    QString address;   // the client's addresses, as router_client_address makes them
    QStringList dns;   // its DNS servers
    QString endpoint;  // HOST:PORT it reaches the router at
    int keepalive = 0; // seconds, 0 for none
};

// The attributes of `client`, in their order: address, DNS, endpoint, keepalive.
AttributeList client_field_attributes(const ClientFields &client);
// What a new client's peer is given beside its key, routes, comment and name:
// its preshared key (none when empty), then the client's fields, its address last.
AttributeList new_client_attributes(const QString &preshared_key, const ClientFields &client);
// A new peer with `fields` (peer_field_attributes of no peer) and the client's fields.
AttributeList created_peer_attributes(const PeerFields &fields, const ClientFields &client);
// A registered client moved to `address` (the interface's hosts, as
// router_allowed_address writes them), with its comment and the client's
// address as the router keeps it.
AttributeList moved_client_attributes(const QString &address, const QString &comment, const QString &client_address);
// What the peer that takes the place of `peer` with a new key is given
// besides its interface and key: what peer_settings keeps, the client's
// fields of the new configuration instead of the old ones, and the preshared
// key (none when empty).
AttributeList replacement_attributes(const WgPeer &peer, const ClientFields &client,
                                     const QString &preshared_key);

// What a client about to be added would be on the router, as far as the
// rules of names and addresses read it: its routes, and its name, first in
// its comment where the interface's peers keep theirs so.
WgPeer planned_client(const QString &name, const QString &address, const QString &comment, bool in_comments);

// The key and preshared key `old` (the peer as the router listed it before
// its key changed) had, put back on the peer `peer_id` with change_peer_key,
// and the client's fields `client` names as `old` held them.
KeyChange key_put_back(RouterApi &api, const QString &peer_id, const WgPeer &old, const ClientFields &client);
// Puts `removed` back (restore_peer) as the router listed it.
PeerWrite restore_peer(RouterApi &api, const WgPeer &removed);

// What `peer` held, as the router listed it, of each attribute `written`
// names (values_held): the set that puts a change back.
AttributeList values_held(const WgPeer &peer, const AttributeList &written);

// `record` with what `written` set on it, as sent.
RouterRecord with_written(RouterRecord record, const AttributeList &written);
// `peer` as the router listed it, with what `written` set on it, as sent.
WgPeer with_written(const WgPeer &peer, const AttributeList &written);
// Whether `written` gives the peer a name of its own.
bool names_the_peer(const AttributeList &written);
// What `written` gives the peer to route, as sent; none when it leaves that.
std::optional<QString> routes_written(const AttributeList &written);
// The host addresses (/32, /128) that `written` gives the peer `before` and
// that it did not route before; at most one of each family.
IpAddresses new_hosts(const WgPeer &before, const AttributeList &written);

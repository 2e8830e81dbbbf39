#pragma once

// A peer's editable fields as one value, with the one mapping to and from
// the router's records: what the window loads and saves, what the command
// line's set changes, what a re-key keeps.

#include "input_checks.h"
#include "router_record.h"

#include <QString>

#include <optional>

// A field with a value is the peer's, or a change to it; one without stays
// as the router has it.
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
PeerFields peer_fields(const RouterRecord &peer, bool names_in_comments = false);

// The window's form as fields. A blank name leaves the router's; the
// comment and the address go together: the comment's tag is made for the
// address typed beside it (none when that field is blank, the router's
// address staying), and both blank leave the router's.
PeerFields form_fields(const QString &name, const QString &comment, const QString &address);

// `fields` with an endpoint that names no port given `listen_port`
// (its interface's): a peer's endpoint is set whole, never its address alone.
PeerFields with_endpoint_port(PeerFields fields, const QString &listen_port);

// The attributes that give `peer` the fields of `fields` with a value, in
// their order: addresses as host routes, and the comment's address tag for
// the address the peer has once they are applied. `peer` is empty for a new
// peer. With `names_in_comments`, a name goes first into the comment, never
// as `name`, and one there stays. Empty when there is nothing to send.
AttributeList peer_field_attributes(const RouterRecord &peer, const PeerFields &fields,
                                    bool names_in_comments = false);
// Those of them whose value `peer` does not hold already, compared as the
// router reports values.
AttributeList changed_attributes(const RouterRecord &peer, const PeerFields &fields,
                                 bool names_in_comments = false);

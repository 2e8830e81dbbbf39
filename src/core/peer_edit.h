#pragma once

// A peer changed in place with one `set` on its id: the same peer, the same
// key, so the client is never cut off. Each field that holds a value is set;
// the rest stay as the router has them.

#include "input_checks.h"
#include "router_failure.h"
#include "router_record.h"

#include <QString>

#include <optional>

class RouterApi;

struct PeerEdit {
    std::optional<QString> name;
    std::optional<QString> comment;   // the user's part: the address tag is kept in step
    std::optional<QString> address;   // the client's addresses, as the window's field takes them
    std::optional<Endpoint> endpoint; // where the router reaches the client; an empty host clears it
    std::optional<int> keepalive;     // seconds, 0 for none
    std::optional<bool> disabled;
};

// The attributes the `set` sends for `edit` on `peer`, in their order:
// addresses as host routes, and the comment's address tag for the address
// the peer has after the change. Empty when there is nothing to send.
AttributeList peer_edit_attributes(const RouterRecord &peer, const PeerEdit &edit);

struct PeerEditResult {
    bool ok = false;
    QString error;  // why not, when !ok
    FailureReason reason; // its cause, when the router's
    RouterRecord peer; // `peer` with what was sent, when ok
};

// Sends the `set`. A set whose reply was lost counts as done only when the
// router's list shows it applied. Never throws.
PeerEditResult edit_peer(RouterApi &api, const RouterRecord &peer, const PeerEdit &edit);

#pragma once

// A peer changed in place with one `set` on its id: the same peer, the same
// key, so the client is never cut off. Each field that holds a value is set;
// the rest stay as the router has them.

#include "peer_fields.h"
#include "router_failure.h"
#include "router_record.h"

#include <QString>

class RouterApi;

struct PeerEditResult {
    bool ok = false;
    QString error;  // why not, when !ok
    FailureReason reason; // its cause, when the router's
    RouterRecord peer; // `peer` with what was sent, when ok
};

// Sends the `set` of peer_field_attributes, the name in the comment with
// `names_in_comments` or once the router has refused peer names (a set that
// names the peer, refused for that, is sent again so). A set whose reply was
// lost counts as done only when the peer, looked up by its id, shows it
// applied. Never throws.
PeerEditResult edit_peer(RouterApi &api, const RouterRecord &peer, const PeerFields &fields,
                         bool names_in_comments = false);

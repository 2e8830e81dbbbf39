#pragma once

// A peer changed in place with one `set` on its id: the same peer, the same
// key, so the client is never cut off. Each field that holds a value is set;
// the rest stay as the router has them.

#include "peer_choice.h"
#include "peer_fields.h"
#include "peer_ops.h"
#include "peer_rules.h"
#include "peer_values.h"
#include "router_failure.h"

#include <QString>

class RouterApi;

struct PeerEditResult {
    bool ok = false;
    QString error;  // why not, when !ok
    FailureReason reason; // its cause, when the router's
    WgPeer peer; // `peer` with what was sent, when ok
};

// Sends the `set` of peer_field_attributes, the name in the comment with
// `names_in_comments` or once the router has refused peer names (a set that
// names the peer, refused for that, is sent again so). A set whose reply was
// lost counts as done only when the peer, looked up by its id, shows it
// applied. A set that gives the peer a host address another peer of the
// interface holds by then (another administrator's add since the rules were
// checked) is put back and fails, naming it. Never throws.
PeerEditResult edit_peer(RouterApi &api, const WgPeer &peer, const PeerFields &fields,
                         bool names_in_comments = false);

// A peer brought to `fields` for a script, which must tell a change from
// "already so": only the attributes whose value the router does not report
// already are sent, and none at all when it holds every one.
struct PeerChange {
    enum class Outcome {
        Unchanged, // the peer holds the fields already: nothing was sent
        Planned,   // a dry run: `plan` was not sent
        Changed,
        Failed,    // `error`
        Refused,   // the rules refuse a name or an address (`refusal`): nothing was sent
    };
    Outcome outcome = Outcome::Failed;
    // The peer as the router lists it after the set (as it would be after a
    // dry run, or as sent when the read back failed), or as it is; named as
    // the listings name it.
    WgPeer peer;
    WritePlan plan; // the set, sent or for a dry run
    QString error;
    FailureReason reason;
    PeerRefusal refusal;
};

// With `dry_run` nothing is sent. The name goes as edit_peer sends it, and a
// host address taken meanwhile is put back as there. Never throws.
PeerChange change_peer(RouterApi &api, const WgPeer &peer, const PeerFields &fields, bool dry_run,
                       bool names_in_comments = false);
// The peer `chosen` on `iface` brought to `fields` so: first checked by the
// rules against the peers it was chosen among (check_peer_change: nothing is
// sent for a name or an address they refuse), an endpoint without a port
// given the interface's.
PeerChange change_peer(RouterApi &api, const PeerChoice &chosen, const PeerFields &fields, const WgInterface &iface,
                       bool dry_run);

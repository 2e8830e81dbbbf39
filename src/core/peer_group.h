#pragma once

// Several peers of one interface enabled, disabled or removed in one go, each
// through the steps one peer takes (change_peer, remove_peer), for the
// window's selected rows and the command line's repeated --peer alike.

#include "peer_ops.h"
#include "peer_values.h"
#include "router_failure.h"

#include <QList>
#include <QString>

class ApiPool;

enum class GroupAction { Enable, Disable, Remove };

struct GroupEntry {
    enum class Outcome {
        Changed,   // done
        Unchanged, // the peer holds that state already: nothing was sent
        Planned,   // a dry run: `plan` was not sent
        Failed,    // `error`: this peer was not changed
        NotTried,  // the link to the router died before it: `error` says how
    };
    Outcome outcome = Outcome::NotTried;
    // The peer as given; once enabled or disabled (or planned so), as the
    // router lists it after. A removed peer keeps what it was.
    WgPeer peer;
    WritePlan plan; // what was sent, or would be
    QString error;
    FailureReason reason; // the cause of `error`; NotTried: the dead link's
};

struct GroupResult {
    QList<GroupEntry> entries; // one for each peer, in the order given
    int count(GroupEntry::Outcome outcome) const;
};

// One peer's failure (the router refused it, it is gone) does not stop the
// others. A failure of the link itself (no connection, no answer in time, the
// wait cancelled) does: every peer after it would only wait and fail the same
// way, so they are NotTried. Each peer is an action of its own, so a long
// group never runs out of a single action's time. With `dry_run` nothing is
// sent. Never throws.
GroupResult act_on_peers(ApiPool &pool, GroupAction action, const QList<WgPeer> &peers, bool dry_run = false);

#pragma once

// The peer a command works on, chosen by its public key or its name, and its
// removal.

#include "peer_ops.h"
#include "peer_values.h"
#include "router_record.h"

#include <QList>
#include <QString>
#include <QStringList>

class RouterApi;

struct PeerChoice {
    enum class Outcome {
        Found,     // `peer`
        NotFound,
        Ambiguous, // several peers have that name: `matches`, and none is chosen
        Failed,    // the peers could not be read: `error`
    };
    Outcome outcome = Outcome::Failed;
    // Found: the peer, named as the listings name it (listed_peer).
    WgPeer peer;
    // Ambiguous: the peers of that name, likewise.
    QList<WgPeer> matches;
    QString error;
    FailureReason reason; // why, when Failed
    // What the core's use cases work from, for the faces to hand back: the
    // peer found as the router lists it, and the peers it was chosen among.
    WgPeer found;
    QList<WgPeer> iface_peers;
};

// The peer of `peers` whose public key is `name_or_key`, else the only one
// whose name (as peer_name reads it) it is, both compared trimmed and
// exactly. Never a guess between peers of the same name.
PeerChoice choose_peer(const QList<WgPeer> &peers, const QString &name_or_key);

// The same for each of `names` among the peers of the interface
// `iface_name`, read once from the router; none when they cannot be read.
RouterRead<QList<PeerChoice>> find_peers(RouterApi &api, const QString &iface_name, const QStringList &names);

struct PeerRemoval : RouterResult {
    WritePlan plan; // the removal, sent or for a dry run
};

// Removes a chosen peer, or with `dry_run` only plans it; a peer without an
// id is refused without asking the router.
PeerRemoval remove_peer(RouterApi &api, const WgPeer &peer, bool dry_run = false);
PeerRemoval remove_peer(RouterApi &api, const PeerChoice &chosen, bool dry_run = false);

// The preshared key of the peer found, "" when it has none: what its
// client's configuration must hold for the tunnel to come up.
QString chosen_preshared_key(const PeerChoice &chosen);

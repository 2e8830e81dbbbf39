#pragma once

// Peer reads and writes that never print the whole peer list, for work that
// repeats per client on a router with thousands of peers: a print narrowed by
// query words, and the add of a peer whose key was just made.

#include "peer_ops.h"
#include "router_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The items of `path` that match RouterOS query words such as
// "?public-key=KEY": only they cross the wire. Throws RouterError.
QList<RouterRecord> print_where(RouterApi &api, const QString &path, const QStringList &query_words);

// The peer with this key (on any interface), found by a query print.
RouterRead<std::optional<RouterRecord>> query_peer_by_pub(RouterApi &api, const QString &pub_b64);
// The peer with this .id.
RouterRead<std::optional<RouterRecord>> query_peer_by_id(RouterApi &api, const QString &peer_id);
// How many peers of `iface_name` have exactly this allowed-address: a
// count-only print, whose reply is one number.
RouterRead<int> count_peers_with_address(RouterApi &api, const QString &iface_name,
                                         const QString &allowed_address);
// The peers of `iface_name` with their .id and allowed addresses only.
RouterRead<QList<RouterRecord>> query_peer_addresses(RouterApi &api, const QString &iface_name);

struct NewPeerWrite {
    // Why the add failed, when it did.
    enum class Failure {
        None,
        NotSent, // no connection carried it to the router
        NotApplied, // refused, or not on the router after its reply was lost
        Unknown, // its reply was lost and the lookup failed too: it may have been applied
    };
    PeerWrite written;
    Failure failure = Failure::None;
};

// Adds a peer with a key no peer can have yet (one just made), with the
// attributes add_peer sends: no list is read before, and none after, since
// the add's reply gives the id. Only an add whose reply was lost is looked up,
// by its key alone. Never throws.
NewPeerWrite add_new_peer(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                          const QString &allowed_addr, const QString &name, const QString &comment,
                          const AttributeList &extra = {});

// A new key for a peer, in place: one set of its public key and preshared key
// (empty clears it), and `also` (the peer's other changes), so the peer keeps
// its id, addresses and settings and is never absent. A lost reply is looked
// up by the peer's id, never sent again.
struct KeyChange {
    enum class Outcome {
        Changed, // `peer`: as the router lists it now (empty when that read failed)
        Refused, // the router does not take the change: `error`
        Failed,  // `error`: not applied, or not known to be
    };
    Outcome outcome = Outcome::Failed;
    RouterRecord peer;
    QString error;
};
KeyChange change_peer_key(RouterApi &api, const QString &peer_id, const QString &pub_b64,
                          const QString &preshared_key, const AttributeList &also = {});

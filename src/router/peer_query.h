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

class ApiPool;

// The items of `path` that match RouterOS query words such as
// "?public-key=KEY": only they cross the wire. Throws RouterError.
QList<RouterRecord> print_where(ApiPool &pool, const QString &path, const QStringList &query_words);

// The peer with this key (on any interface), found by a query print.
RouterRead<std::optional<RouterRecord>> query_peer_by_pub(ApiPool &pool, const QString &pub_b64);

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
NewPeerWrite add_new_peer(ApiPool &pool, const QString &iface_name, const QString &pub_b64,
                          const QString &allowed_addr, const QString &name, const QString &comment,
                          const AttributeList &extra = {});

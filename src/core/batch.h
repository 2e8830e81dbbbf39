#pragma once

// Many clients on one interface over one connection. The peer list is read
// once, every address is allocated from that one set, and each client costs
// one add (and a lookup only when the add's reply was lost), so the work does
// not grow with the peers already there. Names follow check_peer_change: a
// name that already has a peer on the interface is skipped, so a batch run again after a failure finishes the
// rest; one client's failure does not stop the others.

#include "configuration.h"
#include "peer_ops.h"
#include "peer_rules.h"
#include "peer_values.h"
#include "router_failure.h"
#include "router_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ApiPool;

struct BatchRequest {
    QString iface_name;
    QStringList names;     // one client each, in order; compared trimmed
    QString host;          // the router as the user reaches it, for the endpoint
    QString endpoint;      // HOST[:PORT] the clients reach the router at; "" for the usual rule
    QString comment;       // the user's comment; the address tag is added to it
    bool preshared_key = false; // a preshared key per client, on the router and in [Peer]
    ConfigOptions options;
    bool dry_run = false; // read and allocate as for the real run; add nothing (Planned)
};

struct BatchEntry {
    enum class Outcome {
        Added,     // on the router: `configuration` is the client's
        Skipped,   // the name has a peer on the interface already (or came earlier in the list)
        Failed,    // `error`, or the rules refuse the name (`refusal`): nothing was sent
        NoAddress, // the subnet has no free address left: nothing was sent
        Held,      // the caller's check held it back (its file exists, say): nothing was sent
        Planned,   // a dry run: `plan` would add it, at `address`
        NotTried,  // the batch had stopped, or lost the router, before it: `error` says why
    };
    QString name;
    Outcome outcome = Outcome::Failed;
    QString address;    // the client's (Added), the existing peer's allowed address (Skipped)
    QString public_key; // the client's (Added), the existing peer's (Skipped)
    QString error;
    FailureReason reason; // the cause of `error`, in English when it is not the router's alone
    PeerRefusal refusal;  // Failed: why the rules refuse the name, when they do
    QString configuration;
    QString peer_id; // the router's id of the peer (Added)
    // As the router holds it, named as the listings name it: the added peer
    // (Added), the existing one (Skipped).
    WgPeer peer;
    WritePlan plan;  // Planned
};

struct BatchResult {
    // Whether the batch started; when it did not, no client was tried and
    // `failure` says why.
    enum class Start { Started, NoSuchInterface, NoAddress, ReadFailed };
    Start start = Start::Started;
    QString failure;
    FailureReason reason;   // the cause of `failure`, when the router's
    QString endpoint;       // what the configurations name
    QString endpoint_error; // not empty: why the router's public address could not be read; the host stands in
    QList<BatchEntry> entries; // one for each name, in order
    int count(BatchEntry::Outcome outcome) const;
};

// What the caller does around each client; each may be left empty.
struct BatchHooks {
    // Before a name without a peer is tried: why it must not be (Held), or "".
    std::function<QString(const QString &name)> check;
    // With each client just added: "" once its configuration is kept, else
    // why it could not be. The peer is then taken off the router again (a
    // peer whose key is lost serves nobody and blocks its name) and the
    // clients left are not tried.
    std::function<QString(const BatchEntry &)> keep;
    // After each entry is settled, before the next starts.
    std::function<void(const BatchEntry &)> settled;
};

// The reads share one ApiPool::Action, and each client has one of its own: a
// long batch never runs out of a single action's time. Once the router cannot
// be reached at all, the clients left fail without being tried. Never throws.
BatchResult run_batch(ApiPool &pool, const BatchRequest &request, const BatchHooks &hooks = BatchHooks());

#pragma once

// Many clients on one interface over one connection. The peer list is read
// once, every address is allocated from that one set, and each client costs
// one add (and a lookup only when the add's reply was lost), so the work does
// not grow with the peers already there. A name that already has a peer on
// the interface is skipped, so a batch run again after a failure finishes the
// rest; one client's failure does not stop the others.

#include "configuration.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ApiPool;

struct BatchRequest {
    QString iface_name;
    QStringList names;     // one client each, in order; compared trimmed
    QString host;          // the router as the user reaches it, for the endpoint
    QString comment;       // the user's comment; the address tag is added to it
    bool preshared_key = false; // a preshared key per client, on the router and in [Peer]
    ConfigOptions options;
};

struct BatchEntry {
    enum class Outcome {
        Added,     // on the router: `configuration` is the client's
        Skipped,   // the name has a peer on the interface already (or came earlier in the list)
        Failed,    // `error`
        NoAddress, // the subnet has no free address left: nothing was sent
    };
    QString name;
    Outcome outcome = Outcome::Failed;
    QString address;    // the client's (Added), the existing peer's allowed address (Skipped)
    QString public_key; // the client's (Added), the existing peer's (Skipped)
    QString error;
    QString configuration;
};

struct BatchResult {
    // Whether the batch started; when it did not, no client was tried and
    // `failure` says why.
    enum class Start { Started, NoSuchInterface, NoIpv4Address, ReadFailed };
    Start start = Start::Started;
    QString failure;
    QList<BatchEntry> entries; // one for each name, in order
    int count(BatchEntry::Outcome outcome) const;
};

// Called after each entry is settled, before the next starts: the caller
// keeps each configuration at once, whatever happens to the rest.
using BatchProgress = std::function<void(const BatchEntry &)>;

// The reads share one ApiPool::Action, and each client has one of its own: a
// long batch never runs out of a single action's time. Once the router cannot
// be reached at all, the clients left fail without being tried. Never throws.
BatchResult run_batch(ApiPool &pool, const BatchRequest &request,
                      const BatchProgress &on_entry = BatchProgress());

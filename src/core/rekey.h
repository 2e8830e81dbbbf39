#pragma once

// New keys for a peer already on the router: the save's replacement (the key
// changed in place, the peer keeping everything else, its comment as it is),
// and the client's new configuration, made ready before the key changes so
// that the router never holds a key whose configuration is lost.

#include "configuration.h"
#include "router_record.h"
#include "router_view.h"
#include "save_peer.h"

#include <QString>

class RouterApi;

struct RekeyRequest {
    RouterRecord peer; // as the router lists it
    WgInterface iface; // the peer's interface
    QString host;      // the router as the user reaches it, for the endpoint
    ConfigOptions options;
    QString endpoint; // HOST[:PORT] the client reaches the router at; "" for the usual rule
    bool preshared_key = false; // a new preshared key, on the router and in [Peer]; else none
    bool dry_run = false;       // read and check, write nothing: Planned
};

struct RekeyResult {
    enum class Outcome {
        Rekeyed,     // the router has the new key, the configuration was delivered
        Planned,     // a dry run: `saved.plan` would give the peer its new key; nothing prepared or sent
        NotSaved,    // `saved` says why the router does not have the new key; what was prepared is dropped
        NotPrepared, // `write_error`: the configuration could not be made ready; nothing was sent
        KeyRestored, // `write_error`: not delivered once the key had changed; the old key is back
        KeyLost,     // `write_error`, and the old key could not be set back: `restore_error`
    };
    Outcome outcome = Outcome::NotSaved;
    SaveResult saved;      // Replaced when the peer took the new key
    QString public_key;    // the new key
    QString address;       // the client's interface address
    QString configuration; // empty after a dry run: its keys open nothing
    QString endpoint;       // what the configuration names
    QString endpoint_error; // not empty: why the router's public address could not be read; the host stands in
    // What became of the peer's preshared key: Removed when it had one and the
    // new configuration holds none.
    enum class PresharedKey { None, New, Removed };
    PresharedKey preshared_key = PresharedKey::None;
    QString write_error;
    QString restore_error;
    FailureReason restore_reason; // the cause of `restore_error`
    bool peer_removed = false; // KeyLost: the peer was removed to come back with its old key, and did not
};

// Where the new configuration goes: made ready before the key changes (a file
// beside the old one, or held for standard output), then delivered once the
// router has the key, or dropped when it has not.
class RekeyDelivery {
public:
    virtual ~RekeyDelivery() = default;
    // `plan` holds the configuration and what it is for. The failure's description, or "".
    virtual QString prepare(const RekeyResult &plan) = 0;
    // `done` holds the peer as the router has it now, in `saved`.
    virtual QString deliver(const RekeyResult &done) = 0;
    virtual void drop() = 0;
};

// `questions` is asked as the window's save asks: the replacement. When the
// configuration is not delivered, the peer gets its old key (and preshared
// key) back: its client's configuration works again.
RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, SaveQuestions &questions,
                       RekeyDelivery &delivery);

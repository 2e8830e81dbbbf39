#pragma once

// New keys for a peer already on the router, as a step of their own: a new
// pair is made, the user agrees, the client's new configuration is made ready,
// and the public key changes in place, the peer keeping its id and everything
// else, its comment as it is (a router that refuses that gets the old way:
// removed, added with the new key, put back when that add fails). A key
// another peer has already is refused before anything changes. The
// configuration is delivered once the router has the key; when it cannot be,
// the old key goes back, so the router never holds a key nobody has.
// What the router keeps of the client (client-address, -dns, -endpoint and
// -keepalive, RouterOS 7.12 and later) is the configuration's default where
// the request gives nothing, and changes with the key to what the new
// configuration holds.

#include "configuration.h"
#include "keys.h"
#include "peer_choice.h"
#include "peer_ops.h"
#include "router_failure.h"
#include "router_record.h"
#include "router_view.h"

#include <QString>

#include <functional>

class RouterApi;

struct RekeyRequest {
    WgPeer peer; // the peer chosen (its id); read again before anything changes
    WgInterface iface; // the peer's interface
    QString host;      // the router as the user reaches it, for the endpoint
    ConfigOptions options;
    QString endpoint; // HOST[:PORT] the client reaches the router at; "" for the usual rule
    bool preshared_key = false; // a new preshared key, on the router and in [Peer]; else none
    bool dry_run = false;       // read and check, ask nothing, prepare and write nothing: ends Planned
};

struct RekeyResult {
    enum class Outcome {
        Failed,        // no key provider works; `error` says why
        NoId,          // the peer has no id: nothing was asked or sent
        Declined,      // not wanted: nothing was prepared or sent
        NotPrepared,   // `write_error`: the configuration could not be made ready; nothing was sent
        KeyTaken,      // `peer` has the new key already (any interface): nothing was changed
        NotChanged,    // `error`: the key could not be changed (or the peer could not be read
                   // again, or is gone); the peer was not removed
        RemoveFailed,  // `error`: the removal of the old way failed; nothing changed
        Changed,       // `peer`: with its new key; `configuration`: the client's, delivered
        Planned,       // a dry run: `plan` would give the peer its new key
        ReplaceFailed, // `error`: why the new one was not added; `peer`: the old one put
                       // back, or empty when that failed too (`restore_error`)
        KeyRestored,   // `write_error`: not delivered once the key had changed; `peer`: with
                       // its old key (and preshared key) back, empty when not read back
        KeyLost,       // `write_error`, and the old key could not be set back: `restore_error`
    };
    // What became of the peer's preshared key: Removed when it had one and the
    // new configuration holds none.
    enum class PresharedKey { None, New, Removed };

    Outcome outcome = Outcome::Failed;
    KeyPair keys; // the new pair, once made
    WgPeer peer;
    QString error;
    FailureReason reason; // the cause of `error` when it is the router's alone
    QString restore_error;
    FailureReason restore_reason; // the cause of `restore_error`
    bool peer_removed = false;    // KeyLost: the peer was removed to come back with its old key, and did not
    QString write_error;          // why the configuration was not made ready or delivered
    PresharedKey preshared_key = PresharedKey::None;
    QString address;       // the client's interface address
    QString configuration; // once prepared; empty when the router never took its key, or after a dry run
    QString endpoint;       // what the configuration names, once prepared or Planned
    QString endpoint_error; // not empty: why the router's public address could not be read; the host stands in
    WritePlan plan;         // Planned: the writes a real run sends first
};

// Where the new configuration goes: made ready before the key changes (a file
// beside the old one, or held for standard output), then delivered once the
// router has the key, or dropped when it has not. This one leaves it in the
// result alone, for a caller that shows it (the window): it cannot fail.
class RekeyDelivery {
public:
    virtual ~RekeyDelivery() = default;
    // `plan` holds the configuration and what it is for. The failure's description, or "".
    virtual QString prepare(const RekeyResult &) { return QString(); }
    // `done` holds the peer as the router has it now. The failure's description, or "".
    virtual QString deliver(const RekeyResult &) { return QString(); }
    virtual void drop() {}
};

// `confirm` is asked once the new pair is made, before anything is prepared or
// sent to the router (never in a dry run). When the configuration is not
// delivered, the peer gets its old key (and preshared key) back: its client's
// configuration works again. Never throws.
RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, const std::function<bool()> &confirm,
                       RekeyDelivery &delivery);

// The request for the peer `chosen` on `iface`; the rest as RekeyRequest has it.
RekeyRequest rekey_request(const PeerChoice &chosen, const WgInterface &iface, const QString &host,
                           const ConfigOptions &options, const QString &endpoint, bool preshared_key);
// The peer as the router holds it once `done`, named as the listings name it;
// `before` when the router's answer did not say.
WgPeer rekeyed_peer(const RekeyResult &done, const WgPeer &before);

#pragma once

// New keys for a peer already on the router, as a step of their own: a new
// pair is made, the user agrees, and the public key changes in place, the
// peer keeping its id and everything else (a router that refuses that gets
// the old way: removed, added with the new key, put back when that add
// fails). A key another peer has already is refused before anything
// changes. Then the client's new configuration.

#include "configuration.h"
#include "keys.h"
#include "peer_ops.h"
#include "router_failure.h"
#include "router_record.h"
#include "router_view.h"

#include <QString>

#include <functional>

class RouterApi;

struct RekeyRequest {
    RouterRecord peer; // as the router lists it
    WgInterface iface; // the peer's interface
    QString host;      // the router as the user reaches it, for the endpoint
    ConfigOptions options;
    QString endpoint; // HOST[:PORT] the client reaches the router at; "" for the usual rule
    bool preshared_key = false; // a new preshared key, on the router and in [Peer]; else none
    bool dry_run = false;       // read and check, ask nothing, write nothing: ends Planned
};

struct RekeyResult {
    enum class Outcome {
        Failed,        // no key provider works; `error` says why
        NoId,          // the peer has no id: nothing was asked or sent
        Declined,      // not wanted: nothing was sent
        KeyTaken,      // `peer` has the new key already (any interface): nothing was changed
        NotChanged,    // `error`: the key could not be changed; the peer was not removed
        RemoveFailed,  // `error`: the removal of the old way failed; nothing changed
        Changed,       // `peer`: with its new key; `configuration`: the client's
        Planned,       // a dry run: `plan` would give the peer its new key
        ReplaceFailed, // `error`: why the new one was not added; `peer`: the old one put
                       // back, or empty when that failed too (`restore_error`)
    };

    Outcome outcome = Outcome::Failed;
    KeyPair keys; // the new pair, once made
    RouterRecord peer;
    QString error;
    FailureReason reason; // the cause of `error` when it is the router's alone
    QString restore_error;
    FailureReason restore_reason; // the cause of `restore_error`
    QString address;       // the client's interface address
    QString configuration; // when Changed
    QString endpoint;       // what the configuration names, when Changed or Planned
    QString endpoint_error; // not empty: why the router's public address could not be read; the host stands in
    WritePlan plan;         // Planned: the writes a real run sends first
};

// `confirm` is asked once the new pair is made, before anything is sent to
// the router (never in a dry run). Never throws.
RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, const std::function<bool()> &confirm);

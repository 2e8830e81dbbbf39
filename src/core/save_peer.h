#pragma once

// Saving a client's peer: created when none is loaded, updated in place when
// the key is the loaded peer's, given the new key in place when it is not (a
// router that refuses that gets the old way: removed, added with the new key,
// put back when the add fails). A key another peer has already is refused
// before anything is sent. Without a router only the keys are settled.

#include "keys.h"
#include "peer_fields.h"
#include "peer_ops.h"
#include "router_failure.h"
#include "router_record.h"

#include <QString>

class RouterApi;

// What the save must ask its user on the way; the window answers with its
// message boxes, the command line with its flags.
class SaveQuestions {
public:
    virtual ~SaveQuestions() = default;
    // The private key is missing: make a new pair?
    virtual bool make_new_keys() = 0;
    // The pair just made, before the save goes on.
    virtual void new_keys_made(const KeyPair &keys) = 0;
    // The key is not the loaded peer's: remove that peer and add one with the key?
    virtual bool replace_peer() = 0;
};

struct SaveRequest {
    RouterRecord loaded; // the peer loaded from the router, or empty
    QString iface_name;
    QString private_key; // the client's, trimmed; empty: ask for new keys
    PeerFields fields;   // what the peer is given; a field without a value keeps the loaded peer's
    // What a new key's peer gets as its preshared key; empty clears it (the
    // client's new configuration holds none).
    QString preshared_key;
    // Everything is read and checked, the question is not asked and nothing
    // is written: a key to replace ends Planned.
    bool dry_run = false;
};

struct SaveResult {
    enum class Outcome {
        Failed,          // no key provider works; `error` says why
        Cancelled,       // no new keys were wanted
        LocalOnly,       // no router: the keys are settled, nothing else happened
        InvalidKey,      // connected, and the key is not base64 of 32 bytes
        Created,         // `peer`: added, or found with that key
        NotCreated,      // `error`
        NoId,            // the loaded peer has no id
        ReplaceDeclined,
        RemoveFailed,    // `error`: the removal's failure
        KeyTaken,        // the new key is `peer`'s already (any interface): nothing was sent
        NotReplaced,     // `error`: the key could not be changed; the peer was not removed
        Replaced,        // `peer`: the peer with its new key
        Planned,         // a dry run: `plan` would give the peer its new key
        ReplaceFailed,   // `error`: why the new one was not added; `peer`: the old one put
                         // back, or empty when that failed too (`restore_error`)
        Updated,         // `peer`: as read back, or empty when it could not be
        NotUpdated,      // `error`: nothing to send, or the router refused
    };

    Outcome outcome = Outcome::Failed;
    QString private_key; // the client's, when one was settled
    QString public_key;  // its public key; empty for an invalid key without a router
    RouterRecord peer;
    QString error;
    FailureReason reason; // the cause of `error` when it is the router's alone
    QString restore_error;
    FailureReason restore_reason; // the cause of `restore_error`
    WritePlan plan; // Planned: the writes a real run sends first
};

// `api` null: without a router. Never throws.
SaveResult save_peer(RouterApi *api, const SaveRequest &request, SaveQuestions &questions);

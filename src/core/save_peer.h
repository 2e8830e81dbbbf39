#pragma once

// Saving a client's peer: created when none is loaded, its fields set in place
// when one is. A save never changes a loaded peer's key: a private key that is
// not the peer's is refused before anything is sent (new keys are a step of
// their own, rekey.h). Without a router only the keys are settled.

#include "configuration.h"
#include "keys.h"
#include "peer_fields.h"
#include "peer_rules.h"
#include "router_failure.h"
#include "router_record.h"

#include <QString>
#include <QStringList>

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
    // The edit takes `networks` off what the peer routes: go on?
    virtual bool drop_routes(const QStringList &networks) = 0;
};

struct SaveRequest {
    WgPeer loaded; // the peer loaded from the router, or none (WgPeer())
    QString iface_name;
    QString iface_addr; // its address (CIDR), for the address rules; "" when it has none
    // The client's, trimmed. Empty: a loaded peer keeps its key; otherwise
    // new keys are asked for.
    QString private_key;
    PeerFields fields; // what the peer is given; a field without a value keeps the loaded peer's
    // What a new peer's configuration holds beside its key and address, which
    // a router of RouterOS 7.12 or later keeps too: the DNS servers and the
    // keepalive, and the router as the user reaches it (`host`, `port`) for
    // the endpoint.
    ConfigOptions options;
    QString host;
    QString port;
    // Whether the interface's peers keep their names first in their comments
    // (names_in_comments), as the form read them: then `fields`' name and
    // comment are the parts of the loaded peer's comment.
    bool names_in_comments = false;
};

struct SaveResult {
    enum class Outcome {
        Failed,          // no key provider works; `error` says why
        Refused,         // `refusal`: a name, comment, address or DNS server the rules refuse; nothing was sent
        Cancelled,       // no new keys were wanted, or the routes the edit drops were kept: nothing was sent
        LocalOnly,       // no router: the keys are settled, nothing else happened
        InvalidKey,      // connected, and the key is not base64 of 32 bytes
        Created,         // `peer`: added, or found with that key
        NotCreated,      // `error`
        NoId,            // the loaded peer has no id
        ForeignKey,      // the private key is not the loaded peer's: nothing was sent
        Updated,         // `peer`: as read back, or empty when it could not be
        NotUpdated,      // `error`: nothing to send, or the router refused
    };

    Outcome outcome = Outcome::Failed;
    QString private_key; // the client's, when one was settled; empty for a loaded peer saved without it
    QString public_key;  // its public key; empty for an invalid key without a router
    WgPeer peer;
    QString error;
    FailureReason reason; // the cause of `error` when it is the router's alone
    PeerRefusal refusal; // Refused
    QString endpoint;    // Created: the endpoint the router keeps for the client's configuration
};

// `api` null: without a router. Never throws.
SaveResult save_peer(RouterApi *api, const SaveRequest &request, SaveQuestions &questions);

// True when `private_key` (trimmed) is the private key of `peer`: its public
// key is the peer's. A loaded peer keeps only its own private key beside it.
bool is_private_key_of(const QString &private_key, const WgPeer &peer);

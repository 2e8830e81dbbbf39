#pragma once

// New keys for a peer already on the router: the save's replacement (the key
// changed in place, the peer keeping everything else), and the client's new
// configuration.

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
    bool dry_run = false;       // read and check, write nothing: `saved` ends Planned
};

struct RekeyResult {
    SaveResult saved;      // Replaced when the peer has its new key; Planned after a dry run
    QString address;       // the client's interface address
    QString configuration; // when Replaced
    QString endpoint;       // what the configuration names, when Replaced
    QString endpoint_error; // not empty: why the router's public address could not be read; the host stands in
};

// `questions` is asked as the window's save asks: new keys, then the replacement.
RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, SaveQuestions &questions);

#pragma once

// A new client in one step: keys, the endpoint, the next free address of the
// interface's subnet, the peer registered on the router, the configuration.

#include "configuration.h"
#include "keys.h"
#include "peer_rules.h"
#include "peer_ops.h"
#include "router_failure.h"
#include "router_record.h"

#include <QString>

class RouterApi;

struct GenerateRequest {
    QString iface_name; // the chosen interface, "" when none
    QString iface_addr; // its addresses (IPv4, IPv6 or both, as ip_addresses reads them), "" when none:
                        // nothing is allocated
    QString server_pub; // its public key, "" when unknown
    QString server_port;
    QString host;          // the router as the user reaches it, for the endpoint
    QString endpoint;      // HOST[:PORT] the client reaches the router at; "" for the usual rule
    QString typed_address; // the client's address, checked as an edit's is; "" to allocate one
    QString name;          // "" for a peer without a name
    QString comment;       // the user's comment; the address tag is added to it
    bool preshared_key = false; // a preshared key for this client, on the router and in [Peer]
    ConfigOptions options;      // its preshared_key is made here when asked for
    bool dry_run = false;       // everything read and allocated, nothing added: Planned
};

struct GeneratedClient {
    enum class Registration {
        Local,      // no router: nothing registered
        Registered, // the peer is on the router (added, or found with that key)
        Planned,    // a dry run: `plan` would add the peer
        NotAdded,   // the router did not take it; `error` says why
        Failed,     // nothing was tried: the used addresses could not be read, or the
                    // client has no address (a subnet full, none typed); `error` says why
        Refused,    // nothing was tried: the rules refuse the name, the comment or the
                    // typed address (`refusal`); there is no configuration
    };

    QString failure; // not empty: no key provider works and nothing else happened
    KeyPair keys;
    QString endpoint;
    QString endpoint_error; // not empty: why the router's public address could not be read; the host stands in
    QString allocated; // the addresses allocated, a host of each subnet ("10.8.0.5/24, fd00:8::5/64"), "" when none were
    QString address;   // the client's: the allocated ones, else the typed one
    Registration registration = Registration::Local;
    WgPeer peer; // when Registered
    WritePlan plan;    // when Planned
    QString error;
    FailureReason reason; // the cause of `error`, when the router's
    PeerRefusal refusal;  // Refused
    QString configuration;
};

// With `api` null the client is made locally. A name, comment or typed
// address the rules refuse (check_peer_change, against the interface's peers
// when there is a router) is refused before anything is written; a typed
// address that passes is the client's, nothing is allocated. Never throws.
GeneratedClient generate_client(RouterApi *api, const GenerateRequest &request);

// A client NotAdded whose reply may have been lost on the way: the router's
// list tells, by the key no other peer can have. When the router has it,
// `client` becomes Registered with that peer; the read's failure, when it
// failed.
RouterResult look_up_added_client(RouterApi &api, GeneratedClient &client);

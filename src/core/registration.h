#pragma once

// The peer of a new client, registered so that no address ends up with two
// clients: several administrators (or a scheduled batch beside the window)
// add peers to one interface at the same time.

#include "address.h"
#include "peer_ops.h"
#include "peer_writes.h"
#include "router_record.h"

#include <QString>

#include <optional>

class RouterApi;

struct NewClientPeer {
    QString iface_name;
    QString iface_addr; // the subnets the address comes from (ip_addresses); none: it never moves
    QString pub_b64;    // a key just made
    QString address;    // the first choice: a host of each subnet with its prefix length
    QString name;
    QString comment;    // the user's; the address tag is added to it
    QString preshared_key; // none when empty
    ClientFields client;   // what the router keeps of the client but its address, made here
};

struct ClientRegistration {
    NewPeerWrite added; // as add_new_peer tells it, the record with the final address
    QString address;    // the client's in the end
    // What the other peers of the interface used at the last fresh read, when
    // one was needed: a caller that allocates more keeps clear of it.
    std::optional<UsedAddresses> others_used;
};

// Adds the peer, with its client's address as the router keeps it for its own
// tools, then asks the router (one count-only print) whether another peer has
// its address of either family. When one has, the peer added later (the higher .id)
// moves to the next free address; a peer that has moved moves on when its new
// address is shared too (it came last, or both move: never neither), to one
// of the next few free addresses so that two movers part. An add the router
// refuses because the address was taken meanwhile is tried again with the
// next one. Eight adds and moves at most: past them the new peer is removed
// again and the failure says why. An address that never moves (no
// `iface_addr`: the user chose it) is checked all the same: the later peer
// is removed again rather than share it. Never throws.
ClientRegistration register_client(RouterApi &api, const NewClientPeer &client);

// The add register_client sends first, for a dry run: nothing is sent.
PlannedWrite registration_write(const NewClientPeer &client);

#pragma once

// A router with many interfaces and one interface with thousands of peers, for
// the tests and benchmarks of large lists. The content is the same for the same
// arguments on every run, so a test can name the entries it expects.
//
//   RouterSim sim;
//   load_large_router(sim, 20, 5000);
//
// Interfaces wg00, wg01, ... (listen ports 13231, 13232, ...). wg00 has the
// address 10.20.0.1/16 and `peers` peers client-0000, client-0001, ... on the
// consecutive addresses 10.20.0.2/32 onwards; a few of them have more
// addresses (see large_peer). Every other interface wgNN has 10.21.NN.1/24 and
// `site_peers` peers (at most 250), siteNN-a, siteNN-b, ... siteNN-z, then
// siteNN-26 onwards, on .2, .3, ... The router lists all peers in
// one fixed shuffled order, so the last one listed is not the highest address.

#include "router_record.h"

#include <QString>

class RouterSim;

namespace large {
inline const QString big_iface = QStringLiteral("wg00");
inline const QString big_iface_addr = QStringLiteral("10.20.0.1/16");
} // namespace large

// Replaces the simulator's whole content.
void load_large_router(RouterSim &sim, int interfaces, int peers, int site_peers = 2);

// The name of interface `i`: wg00, wg01, ...
QString large_iface_name(int i);

// Peer n of wg00 as the router holds it (without .id). Its allowed address is
// 10.20.0.2 + n; every thousandth peer from n = 7 also has an IPv6 address,
// and peer peers / 2 also has the IPv4 address just past the block, so the
// lowest free address of wg00 is 10.20.0.2 + peers + 1.
RouterRecord large_peer(int n, int peers);

// The private key whose public key peer n of wg00 has.
QString large_peer_private_key(int n);

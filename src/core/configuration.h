#pragma once

// The client's configuration text and the endpoint it names.

#include "router_record.h"

#include <QString>
#include <QStringList>

class RouterApi;

// What a client's configuration carries beyond its key and address.
struct ConfigOptions {
    QString dns;           // empty: no DNS line
    QString allowed_ips;   // empty: the whole tunnel, 0.0.0.0/0 and ::/0
    QString preshared_key; // empty: none
    int keepalive = 0;     // PersistentKeepalive in seconds; 0: none
};

// Where the client reaches the router, HOST:PORT, and why the router's own
// word was not taken when reading it failed.
struct ClientEndpoint {
    QString text;
    QString read_error; // not empty: why, in English, the public address could not be read; `host` stands in
};

// The public address the router reports when connected (asked anew each
// time), else `host`, with `port`, as endpoint_text writes an endpoint.
ClientEndpoint client_endpoint(RouterApi *api, const QString &host, const QString &port);
// The same, unless `wanted` (HOST[:PORT], as parse_endpoint takes it) names
// it: a router behind NAT, a DNS name, another public port. Then that host,
// and its port or else `port`; the router is not asked.
ClientEndpoint client_endpoint(RouterApi *api, const QString &host, const QString &port, const QString &wanted);

// The DNS servers of `options`, trimmed, in their order: what the
// configuration's DNS line and the router's client-dns both hold (dns_refusal
// in peer_rules.h keeps them addresses).
QStringList dns_servers(const ConfigOptions &options);

QString client_configuration(const QString &private_key, const QString &address,
                             const QString &server_pub, const QString &endpoint,
                             const ConfigOptions &options);

struct ClientFields;

// What a router of RouterOS 7.12 or later keeps of a client's configuration
// beside its address, so that its own tools show the client as the file has
// it: the DNS servers, the endpoint and the keepalive, each when the configuration names
// one; its address is the caller's. Never the private key: it stays with the client.
ClientFields client_fields(const ConfigOptions &options, const QString &endpoint);

struct WgPeer;

// What a new configuration for a peer already on the router is made of: what
// the caller gave, and where it gave nothing, what the router keeps of the
// client (made there, or by an earlier run): its addresses, DNS servers,
// endpoint and keepalive. Without a client address, the peer's host routes
// with the prefix lengths of the interface's subnets (`iface_addr`).
struct ClientDefaults {
    QString address;
    ConfigOptions options;
    QString endpoint; // HOST[:PORT] the client reaches the router at; "" for the usual rule
};
ClientDefaults client_defaults(const WgPeer &peer, const QString &iface_addr, const ConfigOptions &given,
                               const QString &given_endpoint);

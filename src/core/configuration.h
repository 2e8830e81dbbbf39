#pragma once

// The client's configuration text and the endpoint it names.

#include <QString>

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

QString client_configuration(const QString &private_key, const QString &address,
                             const QString &server_pub, const QString &endpoint,
                             const ConfigOptions &options);

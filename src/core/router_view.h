#pragma once

// The router's WireGuard interfaces and peers as plain values, for listing and
// for choosing the interface and the peer a command works on.

#include "peer_ops.h"
#include "router_record.h"

#include <QList>
#include <QString>

#include <optional>

class RouterApi;

// An interface with what a client needs of it. Its private key is never read into it.
struct WgInterface {
    QString name;
    QString public_key;  // "" when the router did not report one
    QString listen_port; // "51820" when the router did not report one
    QString address;     // its addresses: IPv4 from /ip/address, IPv6 from /ipv6/address, or both
                         // ("10.8.0.1/24, fd00:8::1/64", as ip_addresses reads it); "" when none
    bool running = false;
    bool disabled = false;
};

WgInterface wg_interface(const RouterRecord &iface, const QString &address);

// An interface's addresses in one text, as WgInterface::address holds them;
// none when it has neither.
RouterRead<std::optional<QString>> interface_addresses(RouterApi &api, const QString &iface_name);

// Every WireGuard interface, each with its address.
RouterRead<QList<WgInterface>> read_wg_interfaces_with_addresses(RouterApi &api);

// The interface named exactly `name`, with its address; ok without a value
// when the router has none of that name.
RouterRead<std::optional<WgInterface>> find_wg_interface(RouterApi &api, const QString &name);

// What the window browses, as the router lists it: the WireGuard interfaces,
// the addresses of one (as interface_addresses reads them), the peers of one.
RouterRead<QList<RouterRecord>> browse_interfaces(RouterApi &api);
RouterRead<std::optional<QString>> browse_interface_address(RouterApi &api, const QString &iface_name);
RouterRead<QList<RouterRecord>> browse_peers(RouterApi &api, const QString &iface_name);

// A peer as people and scripts see it. Its preshared key is only said to be
// there, never copied.
struct WgPeer {
    QString id;
    QString interface;
    QString name;
    QString comment;
    QString allowed_address;
    QString public_key;
    QString endpoint;     // the current endpoint, as endpoint_text makes it, "" when none
    QString configured_endpoint; // the one set on the router, likewise
    QString last_handshake;      // as the router reports it, an age ("1m5s"), "" when none
    std::optional<qint64> handshake_age; // that age in seconds, when there was one
    QString keepalive;    // as the router reports it ("25s"), "" when none
    std::optional<qint64> keepalive_seconds; // that in seconds, when there was one
    bool has_preshared_key = false;
    bool disabled = false;
    // What the router keeps of the client's own configuration, as it reports them; "" when none.
    QString client_address;  // "10.8.0.5/24,fd00:8::5/64"
    QString client_dns;
    QString client_endpoint; // HOST:PORT
    QString client_keepalive; // "25s"
    qint64 rx = 0;
    qint64 tx = 0;
};

WgPeer wg_peer(const RouterRecord &peer);
// A peer's .id, as wg_peer reads it, without reading the rest.
QString peer_id(const RouterRecord &peer);

// Whether a router keeps the names of `peers` (one interface's) first in
// their comments, as a router whose peers have no name does: none of them has
// a name of its own. (A router that has them names every peer.)
bool names_in_comments(const QList<RouterRecord> &peers);
// A peer's name: its own, else, `in_comments`, the one its comment keeps
// first; "" when it has none. Names are looked up and kept unique by this.
QString peer_name(const RouterRecord &peer, bool in_comments);

// A RouterOS duration ("1w2d3h4m5s", "350ms", "00:01:05", "1d00:01:05") in
// whole seconds; no value when the text is not one.
std::optional<qint64> duration_seconds(const QString &text);

#pragma once

// The router's WireGuard interfaces and peers as typed values: the one place
// that reads their RouterOS attribute text. Above the router layer a peer
// holds networks, endpoints, seconds and bytes, never the text they came in.

#include "address.h"
#include "endpoint.h"
#include "router_record.h"

#include <QList>
#include <QString>

#include <optional>

// An interface with what a client needs of it. Its private key is never read into it.
struct WgInterface {
    QString name;
    QString public_key;  // "" when the router did not report one
    QString listen_port; // "51820" when the router did not report one
    QString address;     // its addresses: IPv4 from /ip/address, IPv6 from /ipv6/address, or both
                         // ("10.8.0.1/24, fd00:8::1/64", as ip_addresses reads it); "" when none
                         // or not read (wg_interface reads the interface's item alone)
    bool running = false;
    bool disabled = false;
    QString id{}; // the router's, which a list read again is matched by
};

WgInterface wg_interface(const RouterRecord &iface);

struct WgPeer;

// The peer as the router listed it, kept inside a WgPeer for the router
// layer's own use: writes that must reproduce what the router holds (a
// removed peer put back, a change undone) and the name as a router without
// peer names keeps it. Nothing above that layer reads it (peer_as_read.h).
class PeerAsRead {
private:
    friend WgPeer wg_peer(const RouterRecord &peer);
    friend const RouterRecord &as_read(const WgPeer &peer);
    friend bool take_peer_status(WgPeer &held, const WgPeer &status);
    friend WgPeer with_disabled(WgPeer peer, bool disabled);
    friend WgPeer with_public_key(WgPeer peer, const QString &public_key);
    RouterRecord record;
};

// A peer as people and scripts see it. Its preshared key is only said to be
// there, never copied.
struct WgPeer {
    QString id;
    QString interface;
    QString name;
    QString comment;
    IpNetworks allowed_address;
    QString public_key;
    std::optional<Endpoint> endpoint;            // where the client is now
    std::optional<Endpoint> configured_endpoint; // where the router was told to reach it (port "0": none)
    QString last_handshake;      // as the router reports it, an age ("1m5s"), "" when none
    std::optional<qint64> handshake_age; // that age in seconds, when there was one
    QString keepalive;    // as the router reports it ("25s"), "" when none
    std::optional<qint64> keepalive_seconds; // that in seconds, when there was one
    bool has_preshared_key = false;
    bool disabled = false;
    // What the router keeps of the client's own configuration (RouterOS 7.12
    // and later); empty, or none, when it keeps nothing.
    IpNetworks client_address; // "10.8.0.5/24,fd00:8::5/64"
    IpNetworks client_dns;     // its DNS servers
    std::optional<Endpoint> client_endpoint;
    std::optional<qint64> client_keepalive; // in seconds
    qint64 rx = 0;
    qint64 tx = 0;
    PeerAsRead listed; // empty for a peer not on the router
};

WgPeer wg_peer(const RouterRecord &peer);
// Whether `peer` is one the router listed (wg_peer), not none (WgPeer()).
bool is_listed(const WgPeer &peer);
QList<WgPeer> wg_peer_list(const QList<RouterRecord> &peers);
// `peer` as the router holds it once enabled or disabled, or given another key.
WgPeer with_disabled(WgPeer peer, bool disabled);
WgPeer with_public_key(WgPeer peer, const QString &public_key);
// A peer's preshared key, "" when it has none: what its client's
// configuration must hold. Read only where one is written out.
QString preshared_key_of(const RouterRecord &peer);
QString preshared_key_of(const WgPeer &peer);
// A peer's .id, as wg_peer reads it, without reading the rest.
QString peer_id(const RouterRecord &peer);

// Whether a router keeps the names of `peers` (one interface's) first in
// their comments, as a router whose peers have no name does: none of them has
// a name of its own. (A router that has them names every peer.)
bool names_in_comments(const QList<RouterRecord> &peers);
bool names_in_comments(const QList<WgPeer> &peers);
// A peer's name: its own, else, `in_comments`, the one its comment keeps
// first; "" when it has none. Names are looked up and kept unique by this.
QString peer_name(const RouterRecord &peer, bool in_comments);
QString peer_name(const WgPeer &peer, bool in_comments);

// An endpoint as endpoint_text writes it, the host alone when it names no
// port; "" for none.
QString optional_endpoint_text(const std::optional<Endpoint> &endpoint);

// A RouterOS duration ("1w2d3h4m5s", "350ms", "00:01:05", "1d00:01:05",
// and a bare count of seconds, "25", as RouterOS takes it) in whole seconds;
// no value when the text is not one.
std::optional<qint64> duration_seconds(const QString &text);
// Seconds as RouterOS prints a duration: "25s", "1m30s", "1w2d3h4m5s"; "0s"
// for none; "" for no duration at all.
QString duration_text(qint64 seconds);
QString optional_duration_text(const std::optional<qint64> &seconds);

// A RouterOS truth value: "yes" and "true" (as sent and as reported) are
// true, "no" and "false" false; anything else is none.
std::optional<bool> routeros_bool(const QString &text);
// Whether `text` is true as RouterOS says it; anything but a truth is false.
bool is_yes(const QString &text);
// The word a RouterOS truth is sent as: "yes" or "no".
QString yes_no(bool value);

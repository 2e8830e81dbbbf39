#pragma once

// Reading the router's WireGuard interfaces and peers (peer_values.h) for
// listing and for choosing the interface and the peer a command works on.

#include "peer_ops.h"
#include "peer_values.h"
#include "router_record.h"

#include <QList>
#include <QString>

#include <optional>

class RouterApi;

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
RouterRead<QList<WgInterface>> browse_interfaces(RouterApi &api);
RouterRead<std::optional<QString>> browse_interface_address(RouterApi &api, const QString &iface_name);
RouterRead<QList<WgPeer>> browse_peers(RouterApi &api, const QString &iface_name);
// What the table of the peers of `iface_name` shows of them (list_peer_status).
RouterRead<QList<WgPeer>> browse_peer_status(RouterApi &api, const QString &iface_name);

// A peer as the listings show it: with `names_in_comments` (see
// names_in_comments), a name kept first in its comment is its name. The
// comment stays whole, as the router holds it.
WgPeer listed_peer(const WgPeer &peer, bool names_in_comments = true);
// The peers of the interface `iface_name` as the listings show them: a router
// without peer names keeps them first in the comments, shown as names.
RouterRead<QList<WgPeer>> read_listed_peers(RouterApi &api, const QString &iface_name);

#pragma once

// Every read and write of router data, in two forms. The checked forms
// (read_*, add_peer, restore_peer) say whether the router answered and why
// not; the plain forms turn a failure into an empty list, no value or false,
// for the flows that treat a failure as none.

#include "address.h"
#include "router_record.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

class RouterApi;

struct RouterResult {
    bool ok = false;
    QString error; // the failure's description when !ok
};

// A read that tells "none" from "failed".
template <typename T>
struct RouterRead {
    bool ok = false;
    T value{};     // what was read; empty when !ok
    QString error; // the failure's description when !ok
};

// A peer written to the router: added, or found already there by its key.
struct PeerWrite {
    enum class Outcome { Added, Found, Failed };
    Outcome outcome = Outcome::Failed;
    RouterRecord record; // the peer as the router holds it, unless Failed
    QString error;       // the failure's description when Failed

    bool ok() const { return outcome != Outcome::Failed; }
};

// Runs `operation`; any failure becomes a failed read with its description.
template <typename T, typename Operation>
RouterRead<T> checked_read(Operation &&operation)
{
    try {
        return {true, std::forward<Operation>(operation)(), QString()};
    } catch (const std::exception &e) {
        return {false, T{}, QString::fromUtf8(e.what())};
    } catch (...) {
        return {false, T{}, QStringLiteral("Неизвестна грешка")};
    }
}

RouterRead<QList<RouterRecord>> read_wg_interfaces(RouterApi &api);
// All peers when `iface_name` is empty.
RouterRead<QList<RouterRecord>> read_peers(RouterApi &api, const QString &iface_name);
RouterRead<std::optional<QString>> read_interface_address(RouterApi &api, const QString &iface_name);
RouterRead<std::optional<RouterRecord>> read_peer_by_pub(RouterApi &api, const QString &pub_b64);
RouterRead<UsedAddresses> read_existing_peer_ips(RouterApi &api, const QString &iface_name);
// The IPv4 addresses and ranges the allowed addresses of the peers on
// `iface_name` route: what read_existing_peer_ips reads, from a list already read.
UsedAddresses peer_ipv4_addresses(const QList<RouterRecord> &peers, const QString &iface_name);

// Adds a peer unless one with that key exists (on any interface), which is
// then Found and left as it is. The allowed address is written as
// router_allowed_address makes it. An add whose reply was lost is looked up
// by its key, never sent again.
// `extra` (a preshared key, say) follows the usual attributes.
PeerWrite add_peer(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                   const QString &allowed_addr, const QString &name = QString(),
                   const QString &comment = QString(), const AttributeList &extra = {});
// The attributes add_peer sends, in their order: interface, key, the allowed
// address as router_allowed_address makes it, comment and name when not
// empty, then `extra`.
AttributeList new_peer_attributes(const QString &iface_name, const QString &pub_b64,
                                  const QString &allowed_addr, const QString &name = QString(),
                                  const QString &comment = QString(),
                                  const AttributeList &extra = {});
// The add of a peer with `attrs`, which end as they were sent: a router
// whose peers have no name (an earlier RouterOS 7) refuses it as an unknown
// parameter, and then gets the peer without it, the name first in its
// comment; the connection remembers that for its later adds. Returns the new
// item's .id; throws RouterError.
QString add_peer_item(RouterApi &api, AttributeList *attrs);
// Puts a removed peer back with every writable attribute its record holds,
// values as the router reported them.
PeerWrite restore_peer(RouterApi &api, const RouterRecord &removed);
// What a peer that takes the place of `peer` with a new key keeps of it,
// besides its interface, addresses, comment and name: the writable settings
// that do not belong to the old key (endpoint, keepalive, disabled, ...). Not
// the preshared key: the new client's configuration does not hold it, so the
// tunnel would not come up; nor the private key the router may keep for the client.
AttributeList peer_settings(const RouterRecord &peer);

QList<RouterRecord> list_wg_interfaces(RouterApi &api);
QList<RouterRecord> list_peers(RouterApi &api, const QString &iface_name);
std::optional<QString> get_interface_address(RouterApi &api, const QString &iface_name);
std::optional<QString> get_router_public_address(RouterApi &api);
std::optional<RouterRecord> add_peer_to_router(RouterApi &api, const QString &iface_name,
                                               const QString &pub_b64, const QString &allowed_addr,
                                               const QString &name = QString(),
                                               const QString &comment = QString());
RouterResult delete_peer_on_router(RouterApi &api, const QString &peer_id);
bool update_peer_on_router(RouterApi &api, const QString &peer_id, const AttributeList &fields);
std::optional<RouterRecord> find_peer_by_pub(RouterApi &api, const QString &pub_b64);
UsedAddresses get_existing_peer_ips(RouterApi &api, const QString &iface_name);

#pragma once

// Every read and write of router data. Each says whether the router answered
// and, when not, why. Reads of the peers ask for what they need with query
// words and .proplist: a router may hold thousands of peers.

#include "address.h"
#include "peer_values.h"
#include "router_failure.h"
#include "router_record.h"
#include "routeros_client.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

class RouterApi;

struct RouterResult {
    bool ok = false;
    QString error; // the failure's description when !ok
    FailureReason reason; // its cause when !ok
};

// A read that tells "none" from "failed".
template <typename T>
struct RouterRead {
    bool ok = false;
    T value{};     // what was read; empty when !ok
    QString error; // the failure's description when !ok
    FailureReason reason; // its cause when !ok
};

// A peer written to the router: added, or found already there by its key.
struct PeerWrite {
    enum class Outcome { Added, Found, Failed };
    Outcome outcome = Outcome::Failed;
    RouterRecord record; // the peer as the router holds it, unless Failed
    QString error;       // the failure's description when Failed
    FailureReason reason; // its cause when Failed

    bool ok() const { return outcome != Outcome::Failed; }
};

// Runs `operation`; any failure becomes a failed read with its description.
template <typename T, typename Operation>
RouterRead<T> checked_read(Operation &&operation)
{
    try {
        return {true, std::forward<Operation>(operation)(), QString(), {}};
    } catch (const RouterError &e) {
        return {false, T{}, e.text(), e.reason()};
    } catch (const std::exception &e) {
        return {false, T{}, QString::fromUtf8(e.what()), {FailureCause::None, QString::fromUtf8(e.what()), {}}};
    } catch (...) {
        return {false, T{}, QStringLiteral("Неизвестна грешка"), {FailureCause::None, QStringLiteral("unknown failure"), {}}};
    }
}

// A read of peers, or of one, as typed values (wg_peer).
RouterRead<QList<WgPeer>> as_peers(const RouterRead<QList<RouterRecord>> &read);
RouterRead<std::optional<WgPeer>> as_peer(const RouterRead<std::optional<RouterRecord>> &read);

RouterRead<QList<RouterRecord>> list_wg_interfaces(RouterApi &api);
// The peers of `iface_name`, every attribute.
RouterRead<QList<RouterRecord>> list_peers(RouterApi &api, const QString &iface_name);
RouterRead<std::optional<QString>> get_interface_address(RouterApi &api, const QString &iface_name);
// The first IPv6 address of `iface_name` that is in use and not link-local
// (neither flagged so nor in fe80::/10), as "fd00:8::1/64": one print of
// /ipv6/address. None when it has none, or when the router has no IPv6 menu.
RouterRead<std::optional<QString>> get_interface_ipv6_address(RouterApi &api, const QString &iface_name);
// The public address /ip/cloud reports; none when it reports none.
RouterRead<std::optional<QString>> get_router_public_address(RouterApi &api);
// The peer with this key (on any interface).
RouterRead<std::optional<RouterRecord>> find_peer_by_pub(RouterApi &api, const QString &pub_b64);
// The peer with this .id.
RouterRead<std::optional<RouterRecord>> find_peer_by_id(RouterApi &api, const QString &peer_id);
// What the allowed addresses of the peers on `iface_name` route; only those
// addresses cross the wire.
RouterRead<UsedAddresses> get_existing_peer_ips(RouterApi &api, const QString &iface_name);
// The addresses and ranges (IPv4 and IPv6) the allowed addresses of the peers
// on `iface_name` route: what get_existing_peer_ips reads, from a list already read.
UsedAddresses peer_ipv4_addresses(const QList<RouterRecord> &peers, const QString &iface_name);
// The peers of `iface_name` with what a table of their status shows only
// (peer_status_attributes), not their keys' secrets nor their settings.
RouterRead<QList<RouterRecord>> list_peer_status(RouterApi &api, const QString &iface_name);
// What list_peer_status reads of each peer.
const QStringList &peer_status_attributes();
// `held` (a peer as a full read gave it) with what a later status read says
// of it taken in; whether that changed anything. Neither is read again: a
// refresh of many peers reads each once.
bool take_peer_status(WgPeer &held, const WgPeer &status);
// The peers of `iface_name` with their .id and allowed addresses only.
RouterRead<QList<RouterRecord>> list_peer_addresses(RouterApi &api, const QString &iface_name);
// The peers of `iface_name` with their .id, name, comment and allowed
// addresses only: what the rules of names and addresses check a change
// against (a router whose peers have no name keeps it in the comment).
RouterRead<QList<RouterRecord>> list_peer_names_and_addresses(RouterApi &api, const QString &iface_name);
// How many peers of `iface_name` have exactly this allowed-address: a
// count-only print, whose reply is one number.
RouterRead<int> count_peers_with_address(RouterApi &api, const QString &iface_name,
                                         const QString &allowed_address);
// How many peers of `iface_name` have an allowed-address that is exactly one
// of `allowed_addresses` (as the router reports it, e.g. "10.8.0.5/32",
// "fd00:8::5/128", "10.8.0.5/32,fd00:8::5/128"): one count-only print. None
// given: 0, and nothing asked.
RouterRead<int> count_peers_with_address(RouterApi &api, const QString &iface_name,
                                         const QStringList &allowed_addresses);

// Adds a peer unless one with that key exists (on any interface), which is
// then Found and left as it is. The allowed address is written as
// router_allowed_address makes it. An add whose reply was lost is looked up
// by its key, never sent again.
// `extra` (a preshared key, say) follows the usual attributes.
PeerWrite add_peer_to_router(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                             const QString &allowed_addr, const QString &name = QString(),
                             const QString &comment = QString(), const AttributeList &extra = {});

struct NewPeerWrite {
    // Why the add failed, when it did.
    enum class Failure {
        None,
        NotSent, // no connection carried it to the router
        NotApplied, // refused, or not on the router after its reply was lost
        Unknown, // its reply was lost and the lookup failed too: it may have been applied
    };
    PeerWrite written;
    Failure failure = Failure::None;
};

// Adds a peer with a key no peer can have yet (one just made), with the
// attributes add_peer_to_router sends: no list is read before, and none
// after, since the add's reply gives the id. Only an add whose reply was lost
// is looked up, by its key alone. Never throws.
NewPeerWrite add_new_peer(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                          const QString &allowed_addr, const QString &name, const QString &comment,
                          const AttributeList &extra = {});
// The attributes add_peer_to_router sends, in their order: interface, key, the allowed
// address as router_allowed_address makes it, comment and name when not
// empty, then `extra`.
AttributeList new_peer_attributes(const QString &iface_name, const QString &pub_b64,
                                  const QString &allowed_addr, const QString &name = QString(),
                                  const QString &comment = QString(),
                                  const AttributeList &extra = {});
// The add of a peer with `attrs`, which end as they were sent: a router
// whose peers have no name (an earlier RouterOS 7) refuses it as an unknown
// parameter, and then gets the peer without it, the name first in its
// comment; one whose peers keep no client fields (before 7.12) gets it
// without them. The connection remembers either for its later writes.
// Returns the new item's .id; throws RouterError.
QString add_peer_item(RouterApi &api, AttributeList *attrs);
// The set of `attrs` on the peer `peer_id`, which end as they were sent: a
// router whose peers keep no client fields gets it without them, as
// add_peer_item sends an add. False when nothing was left to send (the set
// held the client's fields only). The name is sent as given: a set that
// renames a peer on a router without names needs its comment too, which the
// caller knows. Throws RouterError.
bool set_peer_item(RouterApi &api, const QString &peer_id, AttributeList *attrs);
// Whether `reason`, the router's refusal of an add or a set, says that its
// peers have no name.
bool refuses_peer_names(const FailureReason &reason);
// Puts a removed peer back with every writable attribute its record holds,
// values as the router reported them.
PeerWrite restore_peer(RouterApi &api, const RouterRecord &removed);
// What a peer that takes the place of `peer` with a new key keeps of it,
// besides its interface: its addresses, comment and name as the router lists
// them, and the writable settings that do not belong to the old key
// (endpoint, keepalive, disabled, ...). Not
// the preshared key: the new client's configuration does not hold it, so the
// tunnel would not come up; nor the private key the router may keep for the client.
AttributeList peer_settings(const RouterRecord &peer);
// What `peer`, as the router listed it, holds of each attribute `attrs`
// names: the set that puts them back as they were. One it lacked is cleared.
AttributeList values_held(const RouterRecord &peer, const AttributeList &attrs);

// Whether `peer`, as the router lists it, holds `value` for the attribute
// `name` already, compared as RouterOS reports what it is sent: "yes" is
// "true", "25" is "25s" (the client's keepalive too), "10.8.0.9" is
// "10.8.0.9/32" (the client's addresses too, in any order), "1.1.1.1, 9.9.9.9"
// is "1.1.1.1,9.9.9.9".
bool holds_already(const RouterRecord &peer, const QString &name, const QString &value);

// A write as it would go to the router: its command and attributes, the
// item's .id first where it names one. What a dry run shows instead of sending.
struct PlannedWrite {
    QString command;
    AttributeList attributes;
};
using WritePlan = QList<PlannedWrite>;

// Whether the attribute `name` of a write holds a secret (a private or a
// preshared key): a plan shown says only that one would be sent.
bool is_secret_attribute(const QString &name);

// The writes add_new_peer, update_peer_on_router and delete_peer_on_router send.
PlannedWrite peer_add_write(const AttributeList &attrs);
PlannedWrite peer_set_write(const QString &peer_id, const AttributeList &attrs);
PlannedWrite peer_remove_write(const QString &peer_id);

// A removal or a set whose reply was lost may have been applied: the peer,
// looked up by its id on a healed connection, tells.
RouterResult delete_peer_on_router(RouterApi &api, const QString &peer_id);
// Nothing to set is a failure: the caller asked for a change. The client's
// fields, on a router that keeps none, are left out (set_peer_item); when
// nothing else was asked, that is done, with nothing changed.
RouterResult update_peer_on_router(RouterApi &api, const QString &peer_id, const AttributeList &fields);

// A new key for a peer, in place: one set (set_peer_item) of its public key
// and preshared key (empty clears it), and `also` (the peer's other changes), so the peer keeps
// its id, addresses and settings and is never absent. A lost reply is looked
// up by the peer's id, never sent again.
struct KeyChange {
    enum class Outcome {
        Changed, // `peer`: as the router lists it now (empty when that read failed)
        Refused, // the router does not take the change: `error`
        Failed,  // `error`: not applied, or not known to be
    };
    Outcome outcome = Outcome::Failed;
    RouterRecord peer;
    QString error;
    FailureReason reason; // the cause of `error` when it is the router's alone
};
KeyChange change_peer_key(RouterApi &api, const QString &peer_id, const QString &pub_b64,
                          const QString &preshared_key, const AttributeList &also = {});
// The set change_peer_key sends.
PlannedWrite peer_key_write(const QString &peer_id, const QString &pub_b64, const QString &preshared_key,
                            const AttributeList &also = {});

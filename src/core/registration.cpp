#include "registration.h"

#include "address.h"
#include "peer_ops.h"
#include "peer_values.h"
#include "routeros_client.h"

#include <QRandomGenerator>

namespace {

// Adds and moves of one client, together.
constexpr int kTries = 8;

using Failure = NewPeerWrite::Failure;

// RouterOS ids are "*" and a hexadecimal count: a later item has a higher one.
quint64 id_number(const RouterRecord &peer)
{
    return peer_id(peer).mid(1).toULongLong(nullptr, 16);
}

// Whether `peer` routes a host address of `client` (either family).
bool routes(const RouterRecord &peer, const IpAddresses &client)
{
    UsedAddresses one;
    one.add(wg_peer(peer).allowed_address);
    return one.holds_any(client);
}

// The allowed-address of a peer that holds a host address of `address` as a
// client of either family does. (A count-only print matches whole values.)
QStringList held_alike(const QString &address)
{
    return client_routes(ip_addresses(router_allowed_address(address)));
}

// What a new peer is given besides its routes, comment and name: the
// caller's preshared key and client's fields, and the client's own address as
// the router keeps it for its tools (RouterOS 7.12 and later).
AttributeList with_client_address(const NewClientPeer &client, const QString &address)
{
    ClientFields fields = client.client;
    fields.address = router_client_address(address, client.iface_addr);
    return new_client_attributes(client.preshared_key, fields);
}

QString comment_for(RouterApi &api, const NewClientPeer &client, const QString &address)
{
    const QString comment = compose_comment(client.comment, address).value_or(QString());
    return api.connection().peer_names_refused() ? comment_with_name(client.name, comment) : comment;
}

// `english`: the same failure with the router's part in English.
ClientRegistration failed(ClientRegistration registration, const QString &error, const QString &english)
{
    registration.added.written.outcome = PeerWrite::Outcome::Failed;
    registration.added.written.error = error;
    registration.added.written.reason = {FailureCause::None, english, {}};
    registration.added.failure = Failure::NotApplied;
    return registration;
}

// A peer that has to move again may be meeting another mover, which chose
// the same lowest free address from the same list: one of the next few, at
// random, parts the two.
QString one_of_the_next_free(const QString &iface_addr, UsedAddresses used)
{
    constexpr int kSpread = 4;
    QString chosen;
    for (int skip = int(QRandomGenerator::global()->bounded(kSpread)); skip >= 0; --skip) {
        const QString next = allocate_client(iface_addr, used);
        if (next.isEmpty())
            break;
        chosen = next;
        used.add_list(router_allowed_address(next));
    }
    return chosen;
}

// The new peer leaves again: an address held twice breaks the other client.
ClientRegistration withdrawn(RouterApi &api, ClientRegistration registration, const QString &error,
                             const QString &english)
{
    const RouterResult removed = delete_peer_on_router(
        api, peer_id(registration.added.written.record));
    if (!removed.ok) {
        const QString kept = QStringLiteral("; the new peer could not be removed again and shares the address: ");
        return failed(registration, error + kept + removed.error,
                      english + kept + failure_in_english(removed.error, removed.reason));
    }
    const QString gone = QStringLiteral("; the new peer was removed again");
    return failed(registration, error + gone, english + gone);
}

// The peer is on the router with `registration.address`: it keeps it unless
// another peer has it too and ours came later.
ClientRegistration settle(RouterApi &api, const NewClientPeer &client, ClientRegistration registration, int moves_left)
{
    for (bool moved = false;; moved = true) {
        const RouterRead<int> count =
            count_peers_with_address(api, client.iface_name, held_alike(registration.address));
        // A check that cannot be made leaves the peer as the add made it.
        if (!count.ok || count.value <= 1)
            return registration;
        const RouterRead<QList<RouterRecord>> peers = list_peer_addresses(api, client.iface_name);
        if (!peers.ok)
            return registration;
        const quint64 own_id = id_number(registration.added.written.record);
        const IpAddresses own = ip_addresses(registration.address);
        QList<RouterRecord> others;
        bool later = false;
        bool shared = false;
        for (const RouterRecord &peer : peers.value) {
            if (id_number(peer) == own_id)
                continue;
            others.append(peer);
            if (routes(peer, own)) {
                shared = true;
                later = later || id_number(peer) < own_id;
            }
        }
        // The earlier of two keeps the address; the later moves. A peer that
        // has just moved came to its address last, whatever its id.
        if (!shared || (!later && !moved))
            return registration;
        if (moves_left-- <= 0) {
            // An address the user chose never moves: the new peer leaves it.
            const QString taken = (ip_addresses(client.iface_addr).isEmpty()
                                       ? QStringLiteral("another peer took %1 meanwhile")
                                       : QStringLiteral("the address %1 was taken by another peer on every try"))
                                      .arg(registration.address);
            return withdrawn(api, registration, taken, taken);
        }
        registration.others_used = peer_ipv4_addresses(others, client.iface_name);
        const QString next = moved ? one_of_the_next_free(client.iface_addr, *registration.others_used)
                                   : allocate_client(client.iface_addr, *registration.others_used);
        if (next.isEmpty()) {
            const QString full = QStringLiteral("another peer took %1 and no free address is left in %2")
                                     .arg(registration.address, client.iface_addr);
            return withdrawn(api, registration, full, full);
        }
        const AttributeList fields =
            moved_client_attributes(router_allowed_address(next), comment_for(api, client, next),
                                    router_client_address(next, client.iface_addr));
        const RouterResult moved_to = update_peer_on_router(
            api, peer_id(registration.added.written.record), fields);
        const QString not_moved = QStringLiteral("another peer took %1 and the move to %2 failed: %3");
        if (!moved_to.ok)
            return withdrawn(api, registration, not_moved.arg(registration.address, next, moved_to.error),
                             not_moved.arg(registration.address, next,
                                           failure_in_english(moved_to.error, moved_to.reason)));
        registration.added.written.record = with_written(registration.added.written.record, fields);
        registration.address = next;
    }
}

} // namespace

PlannedWrite registration_write(const NewClientPeer &client)
{
    return peer_add_write(new_peer_attributes(client.iface_name, client.pub_b64, client.address, client.name,
                                              compose_comment(client.comment, client.address).value_or(QString()),
                                              with_client_address(client, client.address)));
}

ClientRegistration register_client(RouterApi &api, const NewClientPeer &client)
{
    const bool movable = !ip_addresses(client.iface_addr).isEmpty();
    ClientRegistration registration;
    registration.address = client.address;
    for (int tries = kTries; tries > 0; --tries) {
        registration.added = add_new_peer(api, client.iface_name, client.pub_b64, registration.address,
                                          client.name, compose_comment(client.comment, registration.address).value_or(QString()),
                                          with_client_address(client, registration.address));
        if (registration.added.written.ok())
            return settle(api, client, registration, movable ? tries - 1 : 0);
        if (registration.added.failure != Failure::NotApplied || !movable || tries == 1)
            return registration;
        // Refused: when another peer took the address meanwhile, the next one is tried.
        const RouterRead<QList<RouterRecord>> peers = list_peer_addresses(api, client.iface_name);
        if (!peers.ok)
            return registration;
        registration.others_used = peer_ipv4_addresses(peers.value, client.iface_name);
        if (!registration.others_used->holds_any(ip_addresses(registration.address)))
            return registration;
        const QString next = allocate_client(client.iface_addr, *registration.others_used);
        if (next.isEmpty())
            return registration;
        registration.address = next;
    }
    return registration;
}

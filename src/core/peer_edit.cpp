#include "peer_edit.h"

#include "address.h"
#include "peer_ops.h"
#include "routeros_client.h"
#include "router_view.h"

namespace {

// Sends the set that `attrs_for(names_in_comments)` makes, into `sent`. A
// router whose peers have no name refuses a set that names the peer whole;
// it gets the set again with the name first in the comment, as an add does.
template <typename Attributes>
RouterResult send_set(RouterApi &api, const QString &id, bool names_in_comments, Attributes attrs_for,
                      AttributeList *sent)
{
    *sent = attrs_for(names_in_comments || api.connection().peer_names_refused());
    const RouterResult updated = update_peer_on_router(api, id, *sent);
    if (updated.ok || !names_the_peer(*sent) || !refuses_peer_names(updated.reason))
        return updated;
    api.connection().refuse_peer_names();
    *sent = attrs_for(true);
    return update_peer_on_router(api, id, *sent);
}

// Whether another peer of the interface routes one of `hosts`, as generation's
// registration checks after its add: a count-only print of the peers that
// route them as a client does, and the peers' addresses only when it counts
// more than the peer itself (`routed`, its allowed-address as set).
RouterRead<bool> held_by_another(RouterApi &api, const WgPeer &peer, const QString &routed, const IpAddresses &hosts)
{
    const QStringList alike = client_routes(hosts);
    const RouterRead<int> count = count_peers_with_address(api, peer.interface, alike);
    if (!count.ok)
        return {false, false, count.error, count.reason};
    if (count.value <= (alike.contains(routed) ? 1 : 0))
        return {true, false, QString(), {}};
    const RouterRead<QList<WgPeer>> peers = as_peers(list_peer_addresses(api, peer.interface));
    if (!peers.ok)
        return {false, false, peers.error, peers.reason};
    for (const WgPeer &other : peers.value) {
        UsedAddresses routes;
        routes.add(other.allowed_address);
        if (other.id != peer.id && routes.holds_any(hosts))
            return {true, true, QString(), {}};
    }
    return {true, false, QString(), {}};
}

// After the set `sent` on `before`: another administrator may have given one
// of its new hosts to a peer since the rules were checked. The two must not
// share it, and the address the user chose is never swapped for another in
// silence, so the set is put back and said. A check that cannot be made
// leaves the set as it is, as registration does.
RouterResult kept_unless_taken(RouterApi &api, const WgPeer &peer, const AttributeList &sent)
{
    const IpAddresses hosts = new_hosts(peer, sent);
    if (hosts.isEmpty())
        return {true, QString(), {}};
    const RouterRead<bool> taken = held_by_another(api, peer, routes_written(sent).value_or(QString()), hosts);
    if (!taken.ok || !taken.value)
        return {true, QString(), {}};
    const QString held = QStringLiteral("another peer was given %1 meanwhile").arg(hosts.text());
    const RouterResult undone = update_peer_on_router(api, peer.id, values_held(peer, sent));
    if (!undone.ok) {
        const QString twice = held + QStringLiteral("; the change could not be undone, so the address is held twice: ");
        return {false, twice + undone.error,
                {FailureCause::None, twice + failure_in_english(undone.error, undone.reason), undone.reason.said}};
    }
    const QString back = held + QStringLiteral("; the change was undone");
    return {false, back, {FailureCause::None, back, {}}};
}

} // namespace

PeerEditResult edit_peer(RouterApi &api, const WgPeer &peer, const PeerFields &fields, bool names_in_comments)
{
    if (peer.id.isEmpty())
        return {false, QStringLiteral("the peer has no id"), {}, {}};
    const AttributeList planned = peer_field_attributes(peer, fields, names_in_comments);
    if (planned.isEmpty())
        return {false, QStringLiteral("nothing to change"), {}, {}};
    // A table's row may hold only the status it shows (no interface, no client
    // fields): a set that may have to be put back works from the router's
    // whole record, read before the set, so putting it back loses nothing.
    WgPeer before = peer;
    if (peer.interface.isEmpty() && !new_hosts(peer, planned).isEmpty()) {
        const RouterRead<std::optional<WgPeer>> listed = as_peer(find_peer_by_id(api, peer.id));
        if (listed.ok && listed.value)
            before = *listed.value;
    }
    AttributeList sent;
    const RouterResult updated = send_set(
        api, peer.id, names_in_comments,
        [&](bool in_comments) { return peer_field_attributes(before, fields, in_comments); }, &sent);
    if (!updated.ok)
        return {false, updated.error, updated.reason, {}};
    const RouterResult kept = kept_unless_taken(api, before, sent);
    if (!kept.ok)
        return {false, kept.error, kept.reason, {}};
    return {true, QString(), {}, with_written(peer, sent)};
}

PeerChange change_peer(RouterApi &api, const WgPeer &peer, const PeerFields &fields, bool dry_run,
                       bool names_in_comments)
{
    using Outcome = PeerChange::Outcome;
    PeerChange result;
    WgPeer shown = peer;
    const auto ended = [&](Outcome outcome) {
        result.outcome = outcome;
        result.peer = listed_peer(shown);
        return result;
    };
    const AttributeList attrs =
        changed_attributes(peer, fields, names_in_comments || api.connection().peer_names_refused());
    if (attrs.isEmpty())
        return ended(Outcome::Unchanged);
    const QString &id = peer.id;
    if (id.isEmpty()) {
        result.error = QStringLiteral("the peer has no id");
        result.reason = {FailureCause::None, result.error, {}};
        return ended(Outcome::Failed);
    }
    result.plan = {peer_set_write(id, attrs)};
    shown = with_written(shown, attrs);
    if (dry_run)
        return ended(Outcome::Planned);
    AttributeList sent;
    RouterResult updated = send_set(
        api, id, names_in_comments,
        [&](bool in_comments) { return changed_attributes(peer, fields, in_comments); }, &sent);
    if (updated.ok)
        updated = kept_unless_taken(api, peer, sent);
    if (!updated.ok) {
        shown = peer;
        result.error = updated.error;
        result.reason = updated.reason;
        return ended(Outcome::Failed);
    }
    result.plan = {peer_set_write(id, sent)};
    // The router's own spelling of what it was sent ("true", "25s").
    const RouterRead<std::optional<WgPeer>> read_back = as_peer(find_peer_by_id(api, id));
    if (read_back.ok && read_back.value)
        shown = *read_back.value;
    return ended(Outcome::Changed);
}

PeerChange change_peer(RouterApi &api, const PeerChoice &chosen, const PeerFields &fields, const WgInterface &iface,
                       bool dry_run)
{
    const CheckedChange change = check_peer_change(chosen.iface_peers, chosen.found, fields, iface.address);
    if (change.refusal.refused()) {
        PeerChange refused;
        refused.outcome = PeerChange::Outcome::Refused;
        refused.peer = chosen.peer;
        refused.refusal = change.refusal;
        return refused;
    }
    return change_peer(api, chosen.found, with_endpoint_port(change.fields, iface.listen_port), dry_run,
                       change.names_in_comments);
}

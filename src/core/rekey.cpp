#include "rekey.h"

#include "address.h"
#include "peer_ops.h"
#include "peer_writes.h"

#include <exception>
#include <optional>

namespace {

using Outcome = RekeyResult::Outcome;

RekeyResult with(RekeyResult result, Outcome outcome)
{
    result.outcome = outcome;
    return result;
}

// What the key change works with: the peer, as the router lists it, and the
// preshared key it is given. No field changes: the key alone, so the name,
// the comment and the addresses stay as the router holds them.
struct KeyChangePlan {
    WgPeer peer;
    QString iface_name;
    QString preshared_key; // empty clears it (the client's new configuration holds none)
    ClientFields client;   // the new configuration's, which the router keeps beside the key
};

// A result when the new key cannot be given: another peer (any interface) has
// it, or the router could not tell.
std::optional<RekeyResult> key_not_free(RouterApi &api, RekeyResult result)
{
    const RouterRead<std::optional<WgPeer>> found = as_peer(find_peer_by_pub(api, result.keys.pub_b64));
    if (found.ok && found.value) {
        result.peer = *found.value;
        return with(result, Outcome::KeyTaken);
    }
    if (found.ok)
        return std::nullopt;
    const QString unchecked = QStringLiteral("could not check whether another peer has the new key: ");
    result.error = unchecked + found.error;
    result.reason = {FailureCause::None, unchecked + failure_in_english(found.error, found.reason), found.reason.said};
    return with(result, Outcome::NotChanged);
}

// The old way, for a router that does not change a key in place: the peer is
// removed and added with the new key, and put back when that add fails.
RekeyResult remove_and_add(RouterApi &api, const KeyChangePlan &plan, RekeyResult result, const QString &peer_id)
{
    const RouterResult removed = delete_peer_on_router(api, peer_id);
    if (!removed.ok) {
        result.error = removed.error;
        result.reason = removed.reason;
        return with(result, Outcome::RemoveFailed);
    }
    // The replacement keeps what the administrator set on the old peer:
    // addresses, comment and name as the router lists them, and its settings.
    const PeerWrite added = add_peer_to_router(api, plan.iface_name, result.keys.pub_b64, QString(), QString(), QString(),
                                               replacement_attributes(plan.peer, plan.client, plan.preshared_key));
    if (added.outcome == PeerWrite::Outcome::Added) {
        result.peer = wg_peer(added.record);
        return with(result, Outcome::Changed);
    }
    // The client must not be cut off: the old peer goes back. A peer found
    // with the new key meanwhile is another client's, not this one.
    result.error = added.ok() ? QStringLiteral("another peer (%1) has the new key")
                                    .arg(wg_peer(added.record).id)
                              : added.error;
    if (!added.ok())
        result.reason = added.reason;
    const PeerWrite restored = restore_peer(api, plan.peer);
    if (restored.ok())
        result.peer = wg_peer(restored.record);
    else {
        result.restore_error = restored.error;
        result.restore_reason = restored.reason;
    }
    return with(result, Outcome::ReplaceFailed);
}

RekeyResult change_key(RouterApi &api, const KeyChangePlan &plan, RekeyResult result, bool dry_run)
{
    const QString &peer_id = plan.peer.id;
    // Before the change: a key another peer has is never given to this one.
    if (const auto refused = key_not_free(api, result))
        return *refused;
    if (dry_run) {
        // A router that refuses the change in place gets the old way then.
        result.plan = {
            peer_key_write(peer_id, result.keys.pub_b64, plan.preshared_key, client_field_attributes(plan.client))};
        return with(result, Outcome::Planned);
    }
    const KeyChange changed =
        change_peer_key(api, peer_id, result.keys.pub_b64, plan.preshared_key, client_field_attributes(plan.client));
    switch (changed.outcome) {
    case KeyChange::Outcome::Changed:
        result.peer = wg_peer(changed.peer);
        return with(result, Outcome::Changed);
    case KeyChange::Outcome::Failed:
        result.error = changed.error;
        result.reason = changed.reason;
        return with(result, Outcome::NotChanged);
    case KeyChange::Outcome::Refused:
        break;
    }
    // Another administrator may have given the key to a peer since the check.
    if (const auto refused = key_not_free(api, result))
        return *refused;
    return remove_and_add(api, plan, result, peer_id);
}

// The old key and preshared key back on the peer that took the new ones
// (`result.peer`, or the same .id when that could not be read): in place, or
// on a router that does not change keys in place, the new peer replaced by the
// old. Ends KeyRestored, `peer` as the router has it then, or KeyLost.
RekeyResult set_old_key_back(RouterApi &api, const KeyChangePlan &plan, RekeyResult result)
{
    const WgPeer &old = plan.peer;
    const QString id = result.peer.id.isEmpty() ? old.id : result.peer.id;
    const auto lost = [&result](const QString &error, const FailureReason &reason) {
        result.restore_error = error;
        result.restore_reason = reason;
        return with(result, Outcome::KeyLost);
    };
    // The client fields too go back to the old key's client's, as the router held them.
    const KeyChange back = key_put_back(api, id, old, plan.client);
    if (back.outcome == KeyChange::Outcome::Changed) {
        result.peer = wg_peer(back.peer);
        return with(result, Outcome::KeyRestored);
    }
    if (back.outcome == KeyChange::Outcome::Failed)
        return lost(back.error, back.reason);
    const RouterResult gone = delete_peer_on_router(api, id);
    if (!gone.ok)
        return lost(gone.error, gone.reason);
    const PeerWrite restored = restore_peer(api, old);
    if (!restored.ok()) {
        result.peer_removed = true;
        result.peer = WgPeer();
        return lost(restored.error, restored.reason);
    }
    result.peer = wg_peer(restored.record);
    return with(result, Outcome::KeyRestored);
}

// What becomes of the peer's preshared key when it gets `preshared_key` ("" for none).
RekeyResult::PresharedKey preshared_key_fate(const QString &preshared_key, const WgPeer &peer)
{
    if (!preshared_key.isEmpty())
        return RekeyResult::PresharedKey::New;
    return peer.has_preshared_key ? RekeyResult::PresharedKey::Removed : RekeyResult::PresharedKey::None;
}

RekeyResult failed(RekeyResult result, const QString &error)
{
    result.error = error;
    result.reason = {FailureCause::None, error, {}};
    return with(result, Outcome::Failed);
}

} // namespace

RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, const std::function<bool()> &confirm,
                       RekeyDelivery &delivery)
{
    RekeyResult result;
    const QString &id = request.peer.id;
    if (id.isEmpty())
        return with(result, Outcome::NoId);
    QString preshared_key;
    try {
        result.keys = wg_generate_keypair();
        if (request.preshared_key)
            preshared_key = wg_generate_preshared_key();
    } catch (const std::exception &e) {
        return failed(result, QString::fromUtf8(e.what()));
    }
    // What the caller's record says, for a run that ends before the read below.
    result.address = client_defaults(request.peer, request.iface.address, request.options,
                                     request.endpoint).address;
    result.preshared_key = preshared_key_fate(preshared_key, request.peer);
    if (!request.dry_run && !confirm())
        return with(result, Outcome::Declined);
    // The peer as the router holds it now: the caller's record may be older
    // than another administrator's change, or hold only a table's status, and
    // what is kept (and put back) comes from it.
    const RouterRead<std::optional<WgPeer>> current = as_peer(find_peer_by_id(api, id));
    if (!current.ok || !current.value) {
        const QString unread = current.ok ? QStringLiteral("the router no longer lists the peer %1").arg(id)
                                          : QStringLiteral("the peer could not be read again: ") + current.error;
        result.error = unread;
        result.reason = {FailureCause::None,
                         current.ok ? unread
                                    : QStringLiteral("the peer could not be read again: ")
                                          + failure_in_english(current.error, current.reason),
                         current.reason.said};
        return with(result, Outcome::NotChanged);
    }
    const WgPeer &peer = *current.value;
    KeyChangePlan plan{peer, request.iface.name, preshared_key, {}};
    const ClientDefaults client = client_defaults(peer, request.iface.address, request.options, request.endpoint);
    result.address = client.address;
    ConfigOptions options = client.options;
    result.preshared_key = preshared_key_fate(preshared_key, peer);
    // A dry run reads the endpoint as the real run does; it makes no configuration.
    const ClientEndpoint endpoint = client_endpoint(&api, request.host, request.iface.listen_port, client.endpoint);
    result.endpoint = endpoint.text;
    result.endpoint_error = endpoint.read_error;
    options.preshared_key = plan.preshared_key;
    plan.client = client_fields(options, endpoint.text);
    plan.client.address = router_client_address(result.address, request.iface.address);
    if (request.dry_run)
        return change_key(api, plan, result, true);

    result.configuration = client_configuration(result.keys.priv_b64, result.address, request.iface.public_key,
                                                endpoint.text, options);
    result.write_error = delivery.prepare(result);
    if (!result.write_error.isEmpty())
        return with(result, Outcome::NotPrepared);
    result = change_key(api, plan, result, false);
    if (result.outcome != Outcome::Changed) {
        delivery.drop();
        result.configuration.clear(); // its keys open nothing
        return result;
    }
    result.write_error = delivery.deliver(result);
    if (result.write_error.isEmpty())
        return result;
    return set_old_key_back(api, plan, result);
}

RekeyRequest rekey_request(const PeerChoice &chosen, const WgInterface &iface, const QString &host,
                           const ConfigOptions &options, const QString &endpoint, bool preshared_key)
{
    return RekeyRequest{chosen.found, iface, host, options, endpoint, preshared_key};
}

WgPeer rekeyed_peer(const RekeyResult &done, const WgPeer &before)
{
    return is_listed(done.peer) ? listed_peer(done.peer) : before;
}

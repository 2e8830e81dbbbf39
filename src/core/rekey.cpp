#include "rekey.h"

#include "address.h"
#include "peer_attributes.h"
#include "peer_fields.h"
#include "peer_ops.h"

#include <exception>
#include <optional>

namespace {

using Outcome = RekeyResult::Outcome;

RekeyResult with(RekeyResult result, Outcome outcome)
{
    result.outcome = outcome;
    return result;
}

bool has_attribute(const AttributeList &attrs, const QString &name)
{
    for (const auto &attr : attrs)
        if (attr.first == name)
            return true;
    return false;
}

// What the key change works with: the peer, the fields it keeps, the preshared key.
struct KeyChangePlan {
    RouterRecord peer;
    QString iface_name;
    PeerFields fields;
    QString preshared_key; // empty clears it (the client's new configuration holds none)
};

// A result when the new key cannot be given: another peer (any interface) has
// it, or the router could not tell.
std::optional<RekeyResult> key_not_free(RouterApi &api, RekeyResult result)
{
    const RouterRead<std::optional<RouterRecord>> found = find_peer_by_pub(api, result.keys.pub_b64);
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
    // The replacement keeps what the administrator set on the old peer.
    AttributeList attrs = peer_field_attributes(RouterRecord(), plan.fields);
    AttributeList kept = peer_settings(plan.peer);
    if (!plan.preshared_key.isEmpty())
        kept.append({peer_attr::preshared_key, plan.preshared_key});
    for (const auto &attr : kept)
        if (!has_attribute(attrs, attr.first))
            attrs.append(attr);
    const PeerWrite added =
        add_peer_to_router(api, plan.iface_name, result.keys.pub_b64, QString(), QString(), QString(), attrs);
    if (added.outcome == PeerWrite::Outcome::Added) {
        result.peer = added.record;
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
        result.peer = restored.record;
    else {
        result.restore_error = restored.error;
        result.restore_reason = restored.reason;
    }
    return with(result, Outcome::ReplaceFailed);
}

RekeyResult change_key(RouterApi &api, const KeyChangePlan &plan, RekeyResult result, bool dry_run)
{
    const QString peer_id = wg_peer(plan.peer).id;
    // Before the change: a key another peer has is never given to this one.
    if (const auto refused = key_not_free(api, result))
        return *refused;
    if (dry_run) {
        // A router that refuses the change in place gets the old way then.
        result.plan = {peer_key_write(peer_id, result.keys.pub_b64, plan.preshared_key,
                                      changed_attributes(plan.peer, plan.fields))};
        return with(result, Outcome::Planned);
    }
    const KeyChange changed = change_peer_key(api, peer_id, result.keys.pub_b64, plan.preshared_key,
                                              changed_attributes(plan.peer, plan.fields));
    switch (changed.outcome) {
    case KeyChange::Outcome::Changed:
        result.peer = changed.peer;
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

RekeyResult failed(RekeyResult result, const QString &error)
{
    result.error = error;
    result.reason = {FailureCause::None, error, {}};
    return with(result, Outcome::Failed);
}

} // namespace

RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, const std::function<bool()> &confirm)
{
    const WgPeer peer = wg_peer(request.peer);
    // The peer keeps its own name, comment and addresses.
    KeyChangePlan plan{request.peer, request.iface.name,
                       form_fields(peer.name, peer.comment, peer.allowed_address), QString()};
    RekeyResult result;
    // The router holds the client's host address as /32; its own interface
    // address carries the subnet's prefix.
    result.address = client_interface_address(peer.allowed_address, request.iface.address);
    if (peer.id.isEmpty())
        return with(result, Outcome::NoId);
    ConfigOptions options = request.options;
    try {
        result.keys = wg_generate_keypair();
        if (request.preshared_key)
            plan.preshared_key = wg_generate_preshared_key();
    } catch (const std::exception &e) {
        return failed(result, QString::fromUtf8(e.what()));
    }
    options.preshared_key = plan.preshared_key;
    if (!request.dry_run && !confirm())
        return with(result, Outcome::Declined);
    result = change_key(api, plan, result, request.dry_run);
    const bool changed = result.outcome == Outcome::Changed;
    // A dry run reads the endpoint as the real run does; it makes no configuration.
    if (changed || result.outcome == Outcome::Planned) {
        const ClientEndpoint endpoint = client_endpoint(&api, request.host, request.iface.listen_port, request.endpoint);
        result.endpoint = endpoint.text;
        result.endpoint_error = endpoint.read_error;
        if (changed)
            result.configuration = client_configuration(result.keys.priv_b64, result.address,
                                                        request.iface.public_key, endpoint.text, options);
    }
    return result;
}

#include "peer_edit.h"

#include "peer_ops.h"
#include "router_view.h"

PeerEditResult edit_peer(RouterApi &api, const RouterRecord &peer, const PeerFields &fields)
{
    const WgPeer current = wg_peer(peer);
    const AttributeList attrs = peer_field_attributes(peer, fields);
    if (current.id.isEmpty())
        return {false, QStringLiteral("the peer has no id"), {}, {}};
    if (attrs.isEmpty())
        return {false, QStringLiteral("nothing to change"), {}, {}};
    RouterRecord changed = peer;
    for (const auto &attr : attrs)
        changed.insert(attr.first, attr.second);
    const RouterResult updated = update_peer_on_router(api, current.id, attrs);
    if (!updated.ok)
        return {false, updated.error, updated.reason, {}};
    return {true, QString(), {}, changed};
}

PeerChange change_peer(RouterApi &api, const RouterRecord &peer, const PeerFields &fields, bool dry_run)
{
    using Outcome = PeerChange::Outcome;
    PeerChange result;
    result.peer = peer;
    const AttributeList attrs = changed_attributes(peer, fields);
    if (attrs.isEmpty()) {
        result.outcome = Outcome::Unchanged;
        return result;
    }
    const QString id = wg_peer(peer).id;
    if (id.isEmpty()) {
        result.error = QStringLiteral("the peer has no id");
        result.reason = {FailureCause::None, result.error, {}};
        return result;
    }
    result.plan = {peer_set_write(id, attrs)};
    for (const auto &attr : attrs)
        result.peer.insert(attr.first, attr.second);
    if (dry_run) {
        result.outcome = Outcome::Planned;
        return result;
    }
    const RouterResult updated = update_peer_on_router(api, id, attrs);
    if (!updated.ok) {
        result.peer = peer;
        result.error = updated.error;
        result.reason = updated.reason;
        return result;
    }
    // The router's own spelling of what it was sent ("true", "25s").
    const RouterRead<std::optional<RouterRecord>> read_back = find_peer_by_id(api, id);
    if (read_back.ok && read_back.value)
        result.peer = *read_back.value;
    result.outcome = Outcome::Changed;
    return result;
}

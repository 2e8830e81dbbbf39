#include "peer_edit.h"

#include "peer_attributes.h"
#include "peer_ops.h"
#include "routeros_client.h"
#include "router_view.h"

namespace {

bool names_the_peer(const AttributeList &attrs)
{
    for (const auto &attr : attrs)
        if (attr.first == peer_attr::name)
            return true;
    return false;
}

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

} // namespace

PeerEditResult edit_peer(RouterApi &api, const RouterRecord &peer, const PeerFields &fields, bool names_in_comments)
{
    const WgPeer current = wg_peer(peer);
    if (current.id.isEmpty())
        return {false, QStringLiteral("the peer has no id"), {}, {}};
    if (peer_field_attributes(peer, fields, names_in_comments).isEmpty())
        return {false, QStringLiteral("nothing to change"), {}, {}};
    AttributeList sent;
    const RouterResult updated = send_set(
        api, current.id, names_in_comments,
        [&](bool in_comments) { return peer_field_attributes(peer, fields, in_comments); }, &sent);
    if (!updated.ok)
        return {false, updated.error, updated.reason, {}};
    RouterRecord changed = peer;
    for (const auto &attr : sent)
        changed.insert(attr.first, attr.second);
    return {true, QString(), {}, changed};
}

PeerChange change_peer(RouterApi &api, const RouterRecord &peer, const PeerFields &fields, bool dry_run,
                       bool names_in_comments)
{
    using Outcome = PeerChange::Outcome;
    PeerChange result;
    result.peer = peer;
    const AttributeList attrs =
        changed_attributes(peer, fields, names_in_comments || api.connection().peer_names_refused());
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
    AttributeList sent;
    const RouterResult updated = send_set(
        api, id, names_in_comments,
        [&](bool in_comments) { return changed_attributes(peer, fields, in_comments); }, &sent);
    if (!updated.ok) {
        result.peer = peer;
        result.error = updated.error;
        result.reason = updated.reason;
        return result;
    }
    result.plan = {peer_set_write(id, sent)};
    // The router's own spelling of what it was sent ("true", "25s").
    const RouterRead<std::optional<RouterRecord>> read_back = find_peer_by_id(api, id);
    if (read_back.ok && read_back.value)
        result.peer = *read_back.value;
    result.outcome = Outcome::Changed;
    return result;
}

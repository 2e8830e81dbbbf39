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

} // namespace

PeerEditResult edit_peer(RouterApi &api, const RouterRecord &peer, const PeerFields &fields, bool names_in_comments)
{
    const WgPeer current = wg_peer(peer);
    AttributeList attrs =
        peer_field_attributes(peer, fields, names_in_comments || api.connection().peer_names_refused());
    if (current.id.isEmpty())
        return {false, QStringLiteral("the peer has no id"), {}, {}};
    if (attrs.isEmpty())
        return {false, QStringLiteral("nothing to change"), {}, {}};
    RouterResult updated = update_peer_on_router(api, current.id, attrs);
    // A router whose peers have no name refuses the set whole; the name then
    // goes first into the comment, as it does on an add.
    if (!updated.ok && names_the_peer(attrs) && refuses_peer_names(updated.error)) {
        api.connection().refuse_peer_names();
        attrs = peer_field_attributes(peer, fields, true);
        updated = update_peer_on_router(api, current.id, attrs);
    }
    if (!updated.ok)
        return {false, updated.error, updated.reason, {}};
    RouterRecord changed = peer;
    for (const auto &attr : attrs)
        changed.insert(attr.first, attr.second);
    return {true, QString(), {}, changed};
}

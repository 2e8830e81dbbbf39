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

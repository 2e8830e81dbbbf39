#include "peer_edit.h"

#include "address.h"
#include "peer_ops.h"
#include "router_view.h"

AttributeList peer_edit_attributes(const RouterRecord &peer, const PeerEdit &edit)
{
    const WgPeer current = wg_peer(peer);
    AttributeList fields;
    if (edit.address)
        fields.append({QStringLiteral("allowed-address"), router_allowed_address(*edit.address)});
    if (edit.comment || edit.address) {
        // The tag names the address the peer has once the set is done.
        const std::optional<QString> comment = compose_comment(edit.comment.value_or(current.comment),
                                                               edit.address.value_or(current.allowed_address));
        if (comment || edit.comment)
            fields.append({QStringLiteral("comment"), comment.value_or(QString())});
    }
    if (edit.name)
        fields.append({QStringLiteral("name"), *edit.name});
    if (edit.endpoint) {
        fields.append({QStringLiteral("endpoint-address"), edit.endpoint->host});
        if (!edit.endpoint->port.isEmpty() || edit.endpoint->host.isEmpty())
            fields.append({QStringLiteral("endpoint-port"),
                           edit.endpoint->port.isEmpty() ? QStringLiteral("0") : edit.endpoint->port});
    }
    if (edit.keepalive)
        fields.append({QStringLiteral("persistent-keepalive"), QStringLiteral("%1s").arg(*edit.keepalive)});
    if (edit.disabled)
        fields.append({QStringLiteral("disabled"), *edit.disabled ? QStringLiteral("yes") : QStringLiteral("no")});
    return fields;
}

PeerEditResult edit_peer(RouterApi &api, const RouterRecord &peer, const PeerEdit &edit)
{
    const WgPeer current = wg_peer(peer);
    const AttributeList fields = peer_edit_attributes(peer, edit);
    if (current.id.isEmpty())
        return {false, QStringLiteral("the peer has no id"), {}, {}};
    if (fields.isEmpty())
        return {false, QStringLiteral("nothing to change"), {}, {}};
    RouterRecord changed = peer;
    for (const auto &field : fields)
        changed.insert(field.first, field.second);
    const RouterResult updated = update_peer_on_router(api, current.id, fields);
    if (!updated.ok)
        return {false, updated.error, updated.reason, {}};
    return {true, QString(), {}, changed};
}

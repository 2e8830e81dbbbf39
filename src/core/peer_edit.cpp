#include "peer_edit.h"

#include "address.h"
#include "peer_ops.h"
#include "router_view.h"
#include "routeros_client.h"

#include <exception>

namespace {

// RouterOS takes yes and no, and lists them as true and false.
bool same_value(const QString &listed, const QString &sent)
{
    const auto flag = [](const QString &value) {
        return value == QLatin1String("yes") ? QStringLiteral("true")
               : value == QLatin1String("no") ? QStringLiteral("false")
                                              : value;
    };
    return flag(listed) == flag(sent);
}

} // namespace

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
        return {false, QStringLiteral("the peer has no id"), {}};
    if (fields.isEmpty())
        return {false, QStringLiteral("nothing to change"), {}};
    RouterRecord changed = peer;
    for (const auto &field : fields)
        changed.insert(field.first, field.second);
    try {
        api.set(QStringLiteral("/interface/wireguard/peers"), current.id, fields);
        return {true, QString(), changed};
    } catch (const RouterError &e) {
        if (e.kind() != RouterError::Kind::ReplyLost)
            return {false, e.text(), {}};
        // Applied or not: the peer as the router lists it now tells.
        const RouterRead<QList<RouterRecord>> peers = read_peers(api, current.interface);
        for (const RouterRecord &listed : peers.value)
            if (wg_peer(listed).id == current.id) {
                bool applied = true;
                for (const auto &field : fields)
                    applied = applied && same_value(listed.value(field.first), field.second);
                if (applied)
                    return {true, QString(), listed};
            }
        return {false, e.text() + QStringLiteral(" (the change may have been applied all the same)"), {}};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what()), {}};
    }
}

#include "peer_edit.h"

#include "peer_query.h"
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

PeerEditResult edit_peer(RouterApi &api, const RouterRecord &peer, const PeerFields &fields)
{
    const WgPeer current = wg_peer(peer);
    const AttributeList attrs = peer_field_attributes(peer, fields);
    if (current.id.isEmpty())
        return {false, QStringLiteral("the peer has no id"), {}};
    if (attrs.isEmpty())
        return {false, QStringLiteral("nothing to change"), {}};
    RouterRecord changed = peer;
    for (const auto &attr : attrs)
        changed.insert(attr.first, attr.second);
    try {
        api.set(QStringLiteral("/interface/wireguard/peers"), current.id, attrs);
        return {true, QString(), changed};
    } catch (const RouterError &e) {
        if (e.kind() != RouterError::Kind::ReplyLost)
            return {false, e.text(), {}};
        // Applied or not: the peer as the router lists it now tells.
        const RouterRead<std::optional<RouterRecord>> listed = query_peer_by_id(api, current.id);
        if (listed.ok && listed.value) {
            bool applied = true;
            for (const auto &attr : attrs)
                applied = applied && same_value(listed.value->value(attr.first), attr.second);
            if (applied)
                return {true, QString(), *listed.value};
        }
        return {false, e.text() + QStringLiteral(" (the change may have been applied all the same)"), {}};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what()), {}};
    }
}

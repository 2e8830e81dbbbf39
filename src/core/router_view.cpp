#include "router_view.h"

#include "address.h"
#include "routeros_client.h"


RouterRead<std::optional<QString>> interface_addresses(RouterApi &api, const QString &iface_name)
{
    const RouterRead<std::optional<QString>> ipv4 = get_interface_address(api, iface_name);
    if (!ipv4.ok)
        return ipv4;
    const RouterRead<std::optional<QString>> ipv6 = get_interface_ipv6_address(api, iface_name);
    if (!ipv6.ok)
        return ipv6;
    const QString text = IpAddresses{ipv4.value.value_or(QString()), ipv6.value.value_or(QString())}.text();
    if (text.isEmpty())
        return {true, std::nullopt, QString(), {}};
    return {true, text, QString(), {}};
}

RouterRead<QList<WgInterface>> read_wg_interfaces_with_addresses(RouterApi &api)
{
    const RouterRead<QList<WgInterface>> interfaces = browse_interfaces(api);
    if (!interfaces.ok)
        return {false, {}, interfaces.error, interfaces.reason};
    QList<WgInterface> out;
    for (WgInterface iface : interfaces.value) {
        const RouterRead<std::optional<QString>> address = interface_addresses(api, iface.name);
        if (!address.ok)
            return {false, {}, address.error, address.reason};
        iface.address = address.value.value_or(QString());
        out.append(iface);
    }
    return {true, out, QString(), {}};
}

RouterRead<std::optional<WgInterface>> find_wg_interface(RouterApi &api, const QString &name)
{
    const RouterRead<QList<WgInterface>> interfaces = browse_interfaces(api);
    if (!interfaces.ok)
        return {false, std::nullopt, interfaces.error, interfaces.reason};
    for (WgInterface iface : interfaces.value) {
        if (iface.name != name)
            continue;
        const RouterRead<std::optional<QString>> address = interface_addresses(api, name);
        if (!address.ok)
            return {false, std::nullopt, address.error, address.reason};
        iface.address = address.value.value_or(QString());
        return {true, iface, QString(), {}};
    }
    return {true, std::nullopt, QString(), {}};
}

RouterRead<QList<WgInterface>> browse_interfaces(RouterApi &api)
{
    const RouterRead<QList<RouterRecord>> read = list_wg_interfaces(api);
    QList<WgInterface> interfaces;
    for (const RouterRecord &iface : read.value)
        interfaces.append(wg_interface(iface));
    return {read.ok, interfaces, read.error, read.reason};
}

RouterRead<std::optional<QString>> browse_interface_address(RouterApi &api, const QString &iface_name)
{
    return interface_addresses(api, iface_name);
}

RouterRead<QList<WgPeer>> browse_peers(RouterApi &api, const QString &iface_name)
{
    return as_peers(list_peers(api, iface_name));
}

RouterRead<QList<WgPeer>> browse_peer_status(RouterApi &api, const QString &iface_name)
{
    return as_peers(list_peer_status(api, iface_name));
}

WgPeer listed_peer(const WgPeer &peer, bool names_in_comments)
{
    WgPeer listed = peer;
    listed.name = peer_name(peer, names_in_comments);
    return listed;
}

RouterRead<QList<WgPeer>> read_listed_peers(RouterApi &api, const QString &iface_name)
{
    const RouterRead<QList<WgPeer>> peers = as_peers(list_peers(api, iface_name));
    if (!peers.ok)
        return {false, {}, peers.error, peers.reason};
    const bool in_comments = names_in_comments(peers.value);
    QList<WgPeer> listed;
    listed.reserve(peers.value.size());
    for (const WgPeer &peer : peers.value)
        listed.append(listed_peer(peer, in_comments));
    return {true, listed, QString(), {}};
}


#include "peer_writes.h"

#include "peer_as_read.h"
#include "peer_attributes.h"
#include "peer_ops.h"
#include "peer_values.h"

namespace {

// Whether `peer`'s name is first in its comment: it has none of its own.
bool kept_in_comment(const RouterRecord &peer, bool names_in_comments)
{
    return names_in_comments && peer.value(peer_attr::name).trimmed().isEmpty();
}

// `attrs` with every attribute `also` names replaced by its value there.
AttributeList overridden(const AttributeList &attrs, const AttributeList &also)
{
    AttributeList kept;
    for (const auto &attr : attrs) {
        bool replaced = false;
        for (const auto &over : also)
            replaced = replaced || over.first == attr.first;
        if (!replaced)
            kept.append(attr);
    }
    return kept + also;
}

// The client's fields but its address, in their order.
AttributeList client_settings(const ClientFields &client)
{
    AttributeList fields;
    if (!client.dns.isEmpty())
        fields.append({peer_attr::client_dns, client.dns.join(QLatin1Char(','))});
    if (!client.endpoint.isEmpty())
        fields.append({peer_attr::client_endpoint, client.endpoint});
    if (client.keepalive > 0)
        fields.append({peer_attr::client_keepalive, QString::number(client.keepalive)});
    return fields;
}

AttributeList client_address_attribute(const ClientFields &client)
{
    if (client.address.isEmpty())
        return {};
    return {{peer_attr::client_address, client.address}};
}

} // namespace

PeerFields peer_fields(const WgPeer &listed, bool names_in_comments)
{
    const RouterRecord &peer = as_read(listed);
    const auto held = [](const QString &value) { return value.isEmpty() ? std::nullopt : std::optional(value); };
    PeerFields fields;
    fields.name = held(peer_name(peer, names_in_comments));
    fields.comment = held(kept_in_comment(peer, names_in_comments) ? comment_after_name(listed.comment) : listed.comment);
    fields.address = held(listed.allowed_address.text);
    const QString host = peer.value(peer_attr::endpoint_address);
    if (!host.isEmpty()) {
        // RouterOS lists a peer without a port as port 0.
        const QString port = peer.value(peer_attr::endpoint_port);
        fields.endpoint = Endpoint{host, port == QLatin1String("0") ? QString() : port};
    }
    if (listed.keepalive_seconds)
        fields.keepalive = static_cast<int>(*listed.keepalive_seconds);
    if (peer.contains(peer_attr::disabled))
        fields.disabled = listed.disabled;
    return fields;
}

AttributeList peer_field_attributes(const WgPeer &current, const PeerFields &fields, bool names_in_comments)
{
    const RouterRecord &peer = as_read(current);
    const bool in_comment = kept_in_comment(peer, names_in_comments);
    AttributeList attrs;
    if (fields.address && !fields.address->isEmpty())
        attrs.append({peer_attr::allowed_address, router_allowed_address(*fields.address)});
    if (fields.comment || fields.address || (in_comment && fields.name)) {
        // The tag names the address the peer has once the attributes apply.
        const std::optional<QString> comment =
            compose_comment(fields.comment.value_or(in_comment ? comment_after_name(current.comment) : current.comment),
                            fields.address.value_or(current.allowed_address.text));
        if (in_comment) {
            // The name stays first in the comment, whatever else changes.
            const QString named =
                comment_with_name(fields.name.value_or(peer_name(peer, true)), comment.value_or(QString()));
            if (!named.isEmpty() || fields.comment)
                attrs.append({peer_attr::comment, named});
        } else if (comment || fields.comment) {
            attrs.append({peer_attr::comment, comment.value_or(QString())});
        }
    }
    if (fields.name && !in_comment)
        attrs.append({peer_attr::name, *fields.name});
    if (fields.endpoint) {
        attrs.append({peer_attr::endpoint_address, fields.endpoint->host});
        if (!fields.endpoint->port.isEmpty() || fields.endpoint->host.isEmpty())
            attrs.append({peer_attr::endpoint_port,
                          fields.endpoint->port.isEmpty() ? QStringLiteral("0") : fields.endpoint->port});
    }
    if (fields.keepalive)
        attrs.append({peer_attr::keepalive, QStringLiteral("%1s").arg(*fields.keepalive)});
    if (fields.disabled)
        attrs.append({peer_attr::disabled, yes_no(*fields.disabled)});
    if (fields.client_address)
        attrs.append({peer_attr::client_address, *fields.client_address});
    return attrs;
}

AttributeList changed_attributes(const WgPeer &peer, const PeerFields &fields, bool names_in_comments)
{
    AttributeList changed;
    for (const auto &attr : peer_field_attributes(peer, fields, names_in_comments))
        if (!holds_already(as_read(peer), attr.first, attr.second))
            changed.append(attr);
    return changed;
}

AttributeList client_field_attributes(const ClientFields &client)
{
    return client_address_attribute(client) + client_settings(client);
}

AttributeList new_client_attributes(const QString &preshared_key, const ClientFields &client)
{
    AttributeList attrs;
    if (!preshared_key.isEmpty())
        attrs.append({peer_attr::preshared_key, preshared_key});
    return attrs + client_settings(client) + client_address_attribute(client);
}

AttributeList created_peer_attributes(const PeerFields &fields, const ClientFields &client)
{
    return peer_field_attributes(WgPeer(), fields) + client_field_attributes(client);
}

AttributeList moved_client_attributes(const QString &address, const QString &comment, const QString &client_address)
{
    return {{peer_attr::allowed_address, address},
            {peer_attr::comment, comment},
            {peer_attr::client_address, client_address}};
}

AttributeList replacement_attributes(const WgPeer &peer, const ClientFields &client,
                                     const QString &preshared_key)
{
    AttributeList attrs = overridden(peer_settings(as_read(peer)), client_field_attributes(client));
    if (!preshared_key.isEmpty())
        attrs.append({peer_attr::preshared_key, preshared_key});
    return attrs;
}

WgPeer planned_client(const QString &name, const QString &address, const QString &comment, bool in_comments)
{
    RouterRecord peer{{peer_attr::allowed_address, router_allowed_address(address)}};
    if (in_comments)
        peer.insert(peer_attr::comment, comment_with_name(name, compose_comment(comment, address).value_or(QString())));
    else
        peer.insert(peer_attr::name, name);
    return wg_peer(peer);
}

KeyChange key_put_back(RouterApi &api, const QString &peer_id, const WgPeer &old, const ClientFields &client)
{
    return change_peer_key(api, peer_id, old.public_key, preshared_key_of(old),
                           values_held(old, client_field_attributes(client)));
}

PeerWrite restore_peer(RouterApi &api, const WgPeer &removed)
{
    return restore_peer(api, as_read(removed));
}

AttributeList values_held(const WgPeer &peer, const AttributeList &written)
{
    return values_held(as_read(peer), written);
}

RouterRecord with_written(RouterRecord record, const AttributeList &written)
{
    for (const auto &attr : written)
        record.insert(attr.first, attr.second);
    return record;
}

WgPeer with_written(const WgPeer &peer, const AttributeList &written)
{
    return wg_peer(with_written(as_read(peer), written));
}

bool names_the_peer(const AttributeList &written)
{
    for (const auto &attr : written)
        if (attr.first == peer_attr::name)
            return true;
    return false;
}

std::optional<QString> routes_written(const AttributeList &written)
{
    std::optional<QString> routes;
    for (const auto &attr : written)
        if (attr.first == peer_attr::allowed_address)
            routes = attr.second;
    return routes;
}

IpAddresses new_hosts(const WgPeer &before, const AttributeList &written)
{
    const std::optional<QString> routes = routes_written(written);
    IpAddresses hosts;
    if (!routes)
        return hosts;
    UsedAddresses routed;
    routed.add(before.allowed_address);
    for (const QString &raw : routes->split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        const std::optional<Ipv4Interface> ipv4 = parse_ipv4_interface(entry);
        const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(entry);
        if (ipv4 && ipv4->prefix == 32 && hosts.ipv4.isEmpty() && !routed.contains(ipv4->address))
            hosts.ipv4 = entry;
        else if (ipv6 && ipv6->prefix == 128 && hosts.ipv6.isEmpty() && !routed.contains(ipv6->address))
            hosts.ipv6 = entry;
    }
    return hosts;
}

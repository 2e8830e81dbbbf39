#include "peer_fields.h"

#include "address.h"
#include "peer_attributes.h"
#include "peer_ops.h"
#include "router_view.h"

namespace {

// Whether `peer`'s name is first in its comment: it has none of its own.
bool kept_in_comment(const RouterRecord &peer, bool names_in_comments)
{
    return names_in_comments && peer.value(peer_attr::name).trimmed().isEmpty();
}

} // namespace

PeerFields peer_fields(const RouterRecord &peer, bool names_in_comments)
{
    const WgPeer listed = wg_peer(peer);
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
    if (const auto seconds = duration_seconds(listed.keepalive))
        fields.keepalive = static_cast<int>(*seconds);
    if (peer.contains(peer_attr::disabled))
        fields.disabled = listed.disabled;
    return fields;
}

PeerFields form_fields(const QString &name, const QString &comment, const QString &address)
{
    PeerFields fields;
    if (!name.trimmed().isEmpty())
        fields.name = name.trimmed();
    if (!comment.trimmed().isEmpty() || !address.trimmed().isEmpty()) {
        fields.comment = comment.trimmed();
        fields.address = address.trimmed();
    }
    return fields;
}

PeerFields with_endpoint_port(PeerFields fields, const QString &listen_port)
{
    if (fields.endpoint && !fields.endpoint->host.isEmpty() && fields.endpoint->port.isEmpty())
        fields.endpoint->port = listen_port;
    return fields;
}

AttributeList peer_field_attributes(const RouterRecord &peer, const PeerFields &fields, bool names_in_comments)
{
    const WgPeer current = wg_peer(peer);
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

AttributeList changed_attributes(const RouterRecord &peer, const PeerFields &fields, bool names_in_comments)
{
    AttributeList changed;
    for (const auto &attr : peer_field_attributes(peer, fields, names_in_comments))
        if (!holds_already(peer, attr.first, attr.second))
            changed.append(attr);
    return changed;
}

/*
 * Turns the form's text into trimmed PeerFields, and gives an endpoint that names no port its
 * interface's port.
 */
#include "peer_fields.h"

PeerFields form_fields(const QString &name, const QString &comment, const QString &address)
{
    PeerFields fields;
    if (!name.trimmed().isEmpty())
        fields.name = name.trimmed();
    // One non-blank field sets both, the other possibly empty.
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

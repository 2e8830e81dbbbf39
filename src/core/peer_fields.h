#pragma once

// A peer's editable fields (PeerFields, peer_writes.h) as the faces take
// them: the window's form, and an endpoint given its interface's port.

#include "input_checks.h"
#include "peer_writes.h"

#include <QString>

// The window's form as fields. A blank name leaves the router's; the
// comment and the address go together: the comment's tag is made for the
// address typed beside it (none when that field is blank, the router's
// address staying), and both blank leave the router's.
PeerFields form_fields(const QString &name, const QString &comment, const QString &address);

// `fields` with an endpoint that names no port given `listen_port`
// (its interface's): a peer's endpoint is set whole, never its address alone.
PeerFields with_endpoint_port(PeerFields fields, const QString &listen_port);

#pragma once

#include "router_record.h"

#include <QString>

#include <optional>

// The attributes a save sets on a loaded peer, in the order they are sent.
// Only parts with a value go in: an emptied field leaves the router's value
// as it is, and nothing to send gives an empty list. The address is written
// as router_allowed_address makes it.
AttributeList peer_update_request(const QString &address, const std::optional<QString> &comment,
                                  const QString &name);

#pragma once

// How the window's two lists name the router's interfaces and peers.

#include "peer_values.h"

#include <QString>

// "name  |  first 8 of the key…  |  port"; "<без име>" for a missing name.
QString iface_entry_label(const WgInterface &iface);

// A peer as a message box names it: „name“ (one kept first in its comment,
// where the router has no peer names), else „comment“, else its id; the
// quotation marks are the window language's.
QString peer_box_name(const WgPeer &peer);

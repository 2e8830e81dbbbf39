#pragma once

// How the window's two lists name the router's interfaces and peers, and the
// attributes they read, as the router layer reads them.

#include "peer_values.h"
#include "router_record.h"

#include <QString>

// "public-key", else "public key", else "".
QString record_public_key(const RouterRecord &record);

// "name  |  first 8 of the key...  |  port"; "<без име>" for a missing name.
QString iface_entry_label(const WgInterface &iface);

// A peer as a message box names it: „name“ (one kept first in its comment,
// where the router has no peer names), else „comment“, else its id.
QString peer_box_name(const WgPeer &peer);

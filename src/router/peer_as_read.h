#pragma once

// For the router layer's own files: the peer inside a WgPeer as the router
// listed it (PeerAsRead), empty for a peer not on the router.

#include "peer_values.h"

const RouterRecord &as_read(const WgPeer &peer);

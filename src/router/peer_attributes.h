#pragma once

// The RouterOS names of a WireGuard peer's attributes, for the router layer
// and the core alike: a peer attribute is spelled here and nowhere else.

#include <QString>

namespace peer_attr {

inline const QString id = QStringLiteral(".id");
inline const QString iface = QStringLiteral("interface");
inline const QString public_key = QStringLiteral("public-key");
inline const QString preshared_key = QStringLiteral("preshared-key");
inline const QString private_key = QStringLiteral("private-key");
inline const QString allowed_address = QStringLiteral("allowed-address");
inline const QString comment = QStringLiteral("comment");
inline const QString name = QStringLiteral("name");
inline const QString endpoint_address = QStringLiteral("endpoint-address");
inline const QString endpoint_port = QStringLiteral("endpoint-port");
inline const QString keepalive = QStringLiteral("persistent-keepalive");
inline const QString disabled = QStringLiteral("disabled");
// What the client holds, kept on the peer so the router's own tools can show
// the client's configuration (RouterOS 7.12 and later; earlier ones refuse them).
inline const QString client_address = QStringLiteral("client-address");
inline const QString client_dns = QStringLiteral("client-dns");
inline const QString client_endpoint = QStringLiteral("client-endpoint");
inline const QString client_keepalive = QStringLiteral("client-keepalive");
inline const QString client_listen_port = QStringLiteral("client-listen-port");
// The router's own state of a peer, read only.
inline const QString current_endpoint_address = QStringLiteral("current-endpoint-address");
inline const QString current_endpoint_port = QStringLiteral("current-endpoint-port");
inline const QString last_handshake = QStringLiteral("last-handshake");
inline const QString rx = QStringLiteral("rx");
inline const QString tx = QStringLiteral("tx");

// How some RouterOS versions and scripts spell them instead.
inline const QString id_plain = QStringLiteral("id");
inline const QString public_key_spaced = QStringLiteral("public key");
inline const QString allowed_addresses = QStringLiteral("allowed-addresses");

} // namespace peer_attr

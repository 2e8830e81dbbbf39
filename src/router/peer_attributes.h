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

// How some RouterOS versions and scripts spell them instead.
inline const QString id_plain = QStringLiteral("id");
inline const QString public_key_spaced = QStringLiteral("public key");
inline const QString allowed_addresses = QStringLiteral("allowed-addresses");

} // namespace peer_attr

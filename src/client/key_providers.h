#pragma once

// The two X25519 providers behind wg_generate_keypair and wg_pub_from_priv_b64,
// exposed on their own so each can be exercised on the same inputs.

#include "keys.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace key_providers {

// OpenSSL: no value when anything on its path fails (no X25519, a failing call).
std::optional<KeyPair> openssl_generate();
std::optional<QString> openssl_derive(const QByteArray &priv_raw);

// libsodium: generation throws std::runtime_error with the provider's
// description; derivation gives no value on failure.
KeyPair sodium_generate();
std::optional<QString> sodium_derive(const QByteArray &priv_raw);

} // namespace key_providers

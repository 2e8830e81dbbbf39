#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A WireGuard X25519 key pair as canonical base64 texts (44 characters, one '=').
struct KeyPair {
    QString priv_b64;
    QString pub_b64;
};

// A fresh pair: OpenSSL first, libsodium when anything on the OpenSSL path
// fails. Throws std::runtime_error only when both providers fail.
KeyPair wg_generate_keypair();

// A fresh preshared key: 32 random bytes from the crypto library, base64.
// Throws std::runtime_error only when no provider gives random bytes.
QString wg_generate_preshared_key();

// The public key of an entered private key, or no value when the text is not
// base64 of exactly 32 bytes (by decode_lenient_base64). Never throws.
std::optional<QString> wg_pub_from_priv_b64(const QString &priv_b64);

// The lenient reading of a pasted key: ASCII only, characters outside the
// alphabet dropped, decoding ends at the '=' that closes a group.
std::optional<QByteArray> decode_lenient_base64(const QString &text);

#include "keys.h"

#include "key_providers.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kKeySize = 32;

void wipe(void *data, size_t size)
{
    sodium_memzero(data, size);
}

void wipe(QByteArray &bytes)
{
    wipe(bytes.data(), size_t(bytes.size()));
}

// Raw key bytes that are wiped on every way out of the scope.
struct RawKey {
    unsigned char bytes[kKeySize];
    RawKey() = default;
    RawKey(const RawKey &) = delete;
    RawKey &operator=(const RawKey &) = delete;
    ~RawKey() { wipe(bytes, sizeof bytes); }
};

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The canonical key text: standard base64 of the 32 bytes, 44 characters.
QString key_text(const unsigned char *raw)
{
    QByteArray b64 = QByteArray::fromRawData(reinterpret_cast<const char *>(raw), kKeySize)
                         .toBase64();
    const QString text = QString::fromLatin1(b64);
    wipe(b64); // may be a private key's text; the caller cannot reach this copy
    return text;
}

// The public key text of an OpenSSL X25519 key, or no value.
std::optional<QString> openssl_public_text(const EVP_PKEY *key)
{
    unsigned char pub[kKeySize];
    size_t pub_len = kKeySize;
    if (!key || EVP_PKEY_get_raw_public_key(key, pub, &pub_len) != 1 || pub_len != kKeySize) {
        ERR_clear_error(); // leave no stale errors for later OpenSSL users (TLS)
        return std::nullopt;
    }
    return key_text(pub);
}

// libsodium must be initialised once before its first use; a function-local
// static makes that once and thread-safe.
bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

int base64_sextet(ushort c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

namespace key_providers {

std::optional<KeyPair> openssl_generate()
{
    const PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    const std::optional<QString> pub = openssl_public_text(key.get());
    RawKey priv;
    size_t priv_len = kKeySize;
    if (!pub || EVP_PKEY_get_raw_private_key(key.get(), priv.bytes, &priv_len) != 1
        || priv_len != kKeySize) {
        ERR_clear_error();
        return std::nullopt;
    }
    return KeyPair{key_text(priv.bytes), *pub};
}

std::optional<QString> openssl_derive(const QByteArray &priv_raw)
{
    if (priv_raw.size() != kKeySize)
        return std::nullopt;
    const PkeyPtr key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char *>(priv_raw.constData()),
        kKeySize));
    return openssl_public_text(key.get());
}

KeyPair sodium_generate()
{
    if (!sodium_ready())
        throw std::runtime_error("libsodium could not be initialised");
    RawKey priv;
    unsigned char pub[kKeySize];
    randombytes_buf(priv.bytes, sizeof priv.bytes);
    if (crypto_scalarmult_base(pub, priv.bytes) != 0)
        throw std::runtime_error("libsodium X25519 scalar multiplication failed");
    return KeyPair{key_text(priv.bytes), key_text(pub)};
}

std::optional<QString> sodium_derive(const QByteArray &priv_raw)
{
    if (priv_raw.size() != kKeySize || !sodium_ready())
        return std::nullopt;
    unsigned char pub[kKeySize];
    if (crypto_scalarmult_base(pub, reinterpret_cast<const unsigned char *>(priv_raw.constData()))
        != 0)
        return std::nullopt;
    return key_text(pub);
}

} // namespace key_providers

KeyPair wg_generate_keypair()
{
    if (std::optional<KeyPair> pair = key_providers::openssl_generate())
        return *pair;
    return key_providers::sodium_generate();
}

QString wg_generate_preshared_key()
{
    RawKey key;
    if (RAND_bytes(key.bytes, sizeof key.bytes) != 1) {
        ERR_clear_error();
        if (!sodium_ready())
            throw std::runtime_error("no source of random bytes for a preshared key");
        randombytes_buf(key.bytes, sizeof key.bytes);
    }
    return key_text(key.bytes);
}

std::optional<QString> wg_pub_from_priv_b64(const QString &priv_b64)
{
    std::optional<QByteArray> priv = decode_lenient_base64(priv_b64.trimmed());
    if (!priv)
        return std::nullopt;
    std::optional<QString> pub = key_providers::openssl_derive(*priv);
    if (!pub)
        pub = key_providers::sodium_derive(*priv);
    wipe(*priv);
    return pub;
}

std::optional<QByteArray> decode_lenient_base64(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return std::nullopt;
    }
    QByteArray out;
    // Reserved up front so the buffer never moves and leaves no unwiped copy.
    out.reserve(text.size() / 4 * 3 + 3);
    int quad_pos = 0; // data characters seen in the current group of four
    int pads = 0;     // '=' seen since the last data character, once they count
    int left = 0;     // bits of the previous character not yet written
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c == '=') {
            // Only a '=' after two or three data characters can close a group;
            // any other '=' is dropped like a stray character.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4)
                return out;
            continue;
        }
        const int v = base64_sextet(c);
        if (v < 0)
            continue;
        pads = 0;
        switch (quad_pos) {
        case 0:
            left = v;
            break;
        case 1:
            out.append(char((left << 2) | (v >> 4)));
            left = v & 0x0f;
            break;
        case 2:
            out.append(char((left << 4) | (v >> 2)));
            left = v & 0x03;
            break;
        default:
            out.append(char((left << 6) | v));
            break;
        }
        quad_pos = (quad_pos + 1) % 4;
    }
    if (quad_pos != 0) {
        // A group left open: one lone data character, or two or three not closed by '='.
        wipe(out);
        return std::nullopt;
    }
    return out;
}

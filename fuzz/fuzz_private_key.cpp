// A pasted private key: the input read as UTF-8 and as Latin-1. A public key
// comes exactly from text that reads as 32 bytes, it is canonical base64, and
// both providers derive the same one.

#include "fuzz_check.h"
#include "key_providers.h"
#include "keys.h"

#include <cstdint>

namespace {

bool is_ascii(const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return false;
    }
    return true;
}

void check_decode(const QString &text)
{
    const std::optional<QByteArray> raw = decode_lenient_base64(text);
    if (!is_ascii(text)) {
        FUZZ_CHECK(!raw);
        return;
    }
    // Strict base64 must read the same under the lenient rules.
    const QByteArray ascii = text.toLatin1();
    const QByteArray::FromBase64Result strict =
        QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (strict && strict.decoded.toBase64() == ascii)
        FUZZ_CHECK(raw && *raw == strict.decoded);
}

void check_key(const QString &text)
{
    check_decode(text);
    const std::optional<QByteArray> raw = decode_lenient_base64(text.trimmed());
    const std::optional<QString> pub = wg_pub_from_priv_b64(text);
    FUZZ_CHECK(pub.has_value() == (raw && raw->size() == 32));
    if (!pub)
        return;
    FUZZ_CHECK(pub->size() == 44 && pub->endsWith(QLatin1Char('=')) && pub->at(42) != '=');
    const QByteArray pub_ascii = pub->toLatin1();
    FUZZ_CHECK(QByteArray::fromBase64(pub_ascii).size() == 32
               && QByteArray::fromBase64(pub_ascii).toBase64() == pub_ascii);
    FUZZ_CHECK(key_providers::sodium_derive(*raw) == pub);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(data);
    check_key(QString::fromUtf8(chars, int(size)));
    check_key(QString::fromLatin1(chars, int(size)));
    return 0;
}

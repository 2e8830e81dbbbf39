/*
 * Builds TLS material in memory with OpenSSL and hands it to Qt: a P-256 key with a self-signed
 * certificate naming a host, and the ffdhe2048 Diffie-Hellman group. Each OpenSSL object is held
 * by a unique_ptr whose deleter calls the matching free function, so every early return releases
 * whatever was made so far. Results pass through a memory BIO as PEM or DER and are parsed back
 * into Qt types. Failures become an error string built from the oldest queued OpenSSL error.
 * TrustedCa replaces the process-wide default TLS configuration with one trusting an extra CA, and
 * restores the saved one when it is destroyed.
 */
#include "tls_material.h"

#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Turns an OpenSSL free function, given as a template argument, into a stateless deleter, so the
// pointer types below need no deleter object when they are constructed.
template <typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Reports the oldest error in this thread's OpenSSL queue, then clears the rest so a later failure
// does not show a stale one. With an empty queue the text stays empty, giving for example "PEM
// encoding failed: ".
QString openssl_error(const char *step)
{
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QStringLiteral("%1 failed: %2").arg(QLatin1String(step), QLatin1String(text));
}

// Copies what was written to a memory BIO and wipes the BIO's buffer.
QByteArray take_bio(BIO *bio)
{
    char *data = nullptr;
    // The pointer refers to the BIO's own buffer rather than a copy, and the length is the number
    // of bytes written to it.
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(size));
    // The wipe happens after Qt's copy is made, so PEM key bytes do not remain in the BIO's memory
    // when it is freed.
    OPENSSL_cleanse(data, size_t(size));
    return out;
}

} // namespace

bool make_self_signed(const QString &host, SelfSigned *out, QString *error)
{
    // Returns null on failure. The key is then used both as the certificate's public key and as
    // its signing key.
    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        *error = openssl_error("EC key generation");
        return false;
    }
    X509Ptr cert(X509_new());
    const QByteArray host_utf8 = host.toUtf8();
    const bool is_ip = !QHostAddress(host).isNull();
    const QByteArray san = (is_ip ? QByteArrayLiteral("IP:") : QByteArrayLiteral("DNS:")) + host_utf8;

    // A null name short-circuits the chain below when X509_new failed.
    X509_NAME *name = cert ? X509_get_subject_name(cert.get()) : nullptr;
    // Version value 2 means X.509 v3, which extensions need. The validity window opens an hour in
    // the past, so a peer whose clock is up to an hour behind still accepts the certificate, and
    // it lasts 365 days. Setting the issuer to the subject name makes the certificate self-signed.
    bool ok = name && X509_set_version(cert.get(), 2)
              && ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1)
              && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600)
              && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600)
              && X509_set_pubkey(cert.get(), key.get())
              && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                            reinterpret_cast<const unsigned char *>(host_utf8.constData()),
                                            -1, -1, 0)
              && X509_set_issuer_name(cert.get(), name);
    if (ok) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate is passed as both issuer and subject, matching the self-signed name set
        // above.
        X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
        // With no config database, the SAN value must be the plain "IP:..." or "DNS:..." text
        // built above.
        ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.constData()));
        // Signing must come last, because the signature covers every field and extension set
        // before it. X509_sign returns the signature length, so zero or less means failure.
        ok = ext && X509_add_ext(cert.get(), ext.get(), -1)
             && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    }
    if (!ok) {
        *error = openssl_error("certificate creation");
        return false;
    }

    BioPtr cert_bio(BIO_new(BIO_s_mem()));
    BioPtr key_bio(BIO_new(BIO_s_mem()));
    // The key is written as unencrypted PEM in the traditional form, with no cipher and no
    // passphrase.
    if (!cert_bio || !key_bio || !PEM_write_bio_X509(cert_bio.get(), cert.get())
        || !PEM_write_bio_PrivateKey_traditional(key_bio.get(), key.get(), nullptr, nullptr, 0,
                                                 nullptr, nullptr)) {
        *error = openssl_error("PEM encoding");
        return false;
    }
    // The key PEM is kept in a named buffer so it can be zeroed once Qt has parsed it.
    QByteArray key_pem = take_bio(key_bio.get());
    out->certificate = QSslCertificate(take_bio(cert_bio.get()), QSsl::Pem);
    out->key = QSslKey(key_pem, QSsl::Ec, QSsl::Pem);
    key_pem.fill('\0');
    if (out->certificate.isNull() || out->key.isNull()) {
        *error = QStringLiteral("Qt did not accept the generated certificate or key");
        return false;
    }
    return true;
}

bool make_dh_parameters(QSslDiffieHellmanParameters *out, QString *error)
{
    // Paramgen with a named group selects that fixed group instead of generating new primes.
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    // The array is writable because OSSL_PARAM_construct_utf8_string takes a non-const pointer.
    // Length 0 lets OpenSSL measure the string itself.
    char group[] = "ffdhe2048";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_PKEY *raw = nullptr;
    if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) <= 0 || !EVP_PKEY_CTX_set_params(ctx.get(), params)
        || EVP_PKEY_paramgen(ctx.get(), &raw) <= 0) {
        *error = openssl_error("DH parameter set-up");
        return false;
    }
    // Ownership of the parameters passes to the smart pointer only once generation has succeeded.
    PkeyPtr dh(raw);
    BioPtr bio(BIO_new(BIO_s_mem()));
    // DER: Qt's PEM path for DH parameters leaks a buffer with OpenSSL 3.
    if (!bio || i2d_KeyParams_bio(bio.get(), dh.get()) <= 0) {
        *error = openssl_error("DH parameter encoding");
        return false;
    }
    *out = QSslDiffieHellmanParameters::fromEncoded(take_bio(bio.get()), QSsl::Der);
    if (!out->isValid() || out->isEmpty()) {
        *error = QStringLiteral("Qt did not accept the DH parameters: %1").arg(out->errorString());
        return false;
    }
    return true;
}

// Copies the current default configuration first so the destructor can restore it exactly.
TrustedCa::TrustedCa(const QSslCertificate &ca) : saved(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration config = saved;
    config.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(config);
}

TrustedCa::~TrustedCa() { QSslConfiguration::setDefaultConfiguration(saved); }

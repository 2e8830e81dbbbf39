/*
 * Builds TLS material for the router tests at run time with OpenSSL. make_test_identity generates
 * a P-256 key and a self-signed certificate for a host, then hands both to Qt as PEM text.
 * make_test_dh_parameters produces the named ffdhe2048 group as DER for
 * QSslDiffieHellmanParameters. Every OpenSSL object sits in an Owned pointer, so each early return
 * frees it, and any failure yields a default-constructed, null result.
 */
#include "test_certificate.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// A unique_ptr whose deleter is an empty integral_constant holding Free; on destruction it
// converts to the function pointer and calls it, so the pointer stays the size of a raw one.
template <typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

QByteArray bio_bytes(BIO *bio)
{
    char *data = nullptr;
    // BIO_get_mem_data hands out a pointer into the BIO's own buffer; QByteArray copies those
    // bytes, so the result outlives the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

} // namespace

TestIdentity make_test_identity(const QString &host)
{
    const Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    const Owned<X509, X509_free> cert(X509_new());
    if (!key || !cert)
        return TestIdentity();
    const QByteArray name = host.toUtf8();
    // Version value 2 means X.509 v3, which the subject alternative name extension added below
    // needs.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(name.constData()), -1, -1, 0);
    // Issuer set to the subject: the certificate is self-signed.
    X509_set_issuer_name(cert.get(), subject);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are both this certificate, and no config database is set, so the
    // extension string is taken as written.
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    // For host "localhost" this gives "DNS:localhost".
    const QByteArray san = "DNS:" + name;
    const Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, san.constData()));
    // The extension must be added before X509_sign, since the signature covers every field present
    // at that moment.
    if (!extension || !X509_add_ext(cert.get(), extension.get(), -1)
        || !X509_sign(cert.get(), key.get(), EVP_sha256()))
        return TestIdentity();

    const Owned<BIO, BIO_free_all> cert_pem(BIO_new(BIO_s_mem()));
    const Owned<BIO, BIO_free_all> key_pem(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(cert_pem.get(), cert.get());
    // No cipher is passed, so the key is written as unencrypted PEM, which QSslKey reads without a
    // passphrase.
    PEM_write_bio_PrivateKey(key_pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {QSslCertificate(bio_bytes(cert_pem.get()), QSsl::Pem),
            QSslKey(bio_bytes(key_pem.get()), QSsl::Ec, QSsl::Pem)};
}

QSslDiffieHellmanParameters make_test_dh_parameters()
{
    const Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY *params = nullptr;
    // A named group is chosen rather than generated, so paramgen does not search for a prime.
    if (!context || EVP_PKEY_paramgen_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_group_name(context.get(), "ffdhe2048") <= 0
        || EVP_PKEY_paramgen(context.get(), &params) <= 0)
        return QSslDiffieHellmanParameters();
    const Owned<EVP_PKEY, EVP_PKEY_free> owned(params);
    unsigned char *der = nullptr;
    // With der null, i2d_KeyParams allocates the buffer and returns its length; the bytes are
    // copied before OPENSSL_free releases it.
    const int size = i2d_KeyParams(params, &der);
    if (size <= 0)
        return QSslDiffieHellmanParameters();
    const QByteArray bytes(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return QSslDiffieHellmanParameters::fromEncoded(bytes, QSsl::Der);
}

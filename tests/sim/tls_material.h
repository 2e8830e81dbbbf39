#pragma once

// TLS material for the simulator's api-ssl service, made in memory with
// OpenSSL: the private key never touches the disk.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslDiffieHellmanParameters>
#include <QSslKey>
#include <QString>

struct SelfSigned {
    QSslCertificate certificate;
    QSslKey key;
};

// An EC P-256 key and a self-signed certificate for `host` (common name and
// subjectAltName: IP for an address, DNS otherwise). False with `error` set
// when OpenSSL fails.
bool make_self_signed(const QString &host, SelfSigned *out, QString *error);

// The RFC 7919 ffdhe2048 group for anonymous DH. Qt 5.15's built-in default
// parameters are refused by OpenSSL 3 (the handshake ends in "no shared
// cipher"), so the server sets these explicitly.
bool make_dh_parameters(QSslDiffieHellmanParameters *out, QString *error);

// The default TLS configuration with one more trusted CA, for as long as this
// object lives; the previous default comes back when it goes, so no other test
// trusts a throw-away certificate.
class TrustedCa {
public:
    explicit TrustedCa(const QSslCertificate &ca);
    ~TrustedCa();
    TrustedCa(const TrustedCa &) = delete;
    TrustedCa &operator=(const TrustedCa &) = delete;

private:
    QSslConfiguration saved;
};

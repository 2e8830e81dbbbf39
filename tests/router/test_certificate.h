#pragma once

// A throw-away self-signed certificate made with OpenSSL when a test starts,
// so no private key ever sits in the repository.

#include <QSslCertificate>
#include <QSslDiffieHellmanParameters>
#include <QSslKey>
#include <QString>

struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// An EC P-256 key and a certificate for `host` (common name and DNS
// subject alternative name), valid from an hour ago for a day.
TestIdentity make_test_identity(const QString &host);

// The ffdhe2048 group, for a server that offers anonymous Diffie-Hellman
// suites (Qt's own default group is too small for OpenSSL 3's default
// security level and is silently dropped).
QSslDiffieHellmanParameters make_test_dh_parameters();

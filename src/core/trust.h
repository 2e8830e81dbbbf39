#pragma once

// Trusting one router's own certificate: the usual router certificate is
// self-signed, so the user compares its fingerprint once and pins it; from
// then on exactly that certificate is accepted, with verification on.

#include "routeros_client.h"

#include <QSettings>
#include <QString>

struct CertificateFingerprint {
    QString sha256;  // upper-case hex pairs joined by ':'
    QString subject; // who the certificate says it is, for the user to recognise
    QString error;   // the failure's description; empty on success
    FailureReason reason; // its cause

    bool ok() const { return error.isEmpty(); }
};

// The certificate the router's TLS service presents, unverified. Never throws.
CertificateFingerprint fetch_certificate_fingerprint(const QString &host, quint16 port,
                                                     const Timeouts &timeouts);

// What answers on `host`:`port`, asked before a TLS handshake: a plain API
// service answers an API sentence with one of its own, which a TLS service
// never does, so a wrong port is told at once instead of after a handshake's
// time-out. Never throws.
struct PortProbe {
    bool plain_api = false; // it answered as the plain API does
    FailureReason failure;  // why no connection could be made; cause None when one was
};
PortProbe probe_api_port(const QString &host, quint16 port, const Timeouts &timeouts);

// The fingerprint pinned for that router, empty when none.
QString certificate_pin(const QSettings &settings, const QString &host, quint16 port);
void pin_certificate(QSettings &settings, const QString &host, quint16 port, const QString &sha256);

#include "trust.h"

#include <QSslCertificate>
#include <QStringList>

namespace {

QString pin_key(const QString &host, quint16 port)
{
    return QStringLiteral("certificate_pins/%1:%2").arg(host.trimmed().toLower()).arg(port);
}

} // namespace

CertificateFingerprint fetch_certificate_fingerprint(const QString &host, quint16 port,
                                                     const Timeouts &timeouts)
{
    try {
        const QSslCertificate certificate = ApiPool::fetch_certificate(host, port, timeouts);
        return {certificate_fingerprint(certificate),
                certificate.subjectDisplayName(), QString()};
    } catch (const std::exception &e) {
        return {QString(), QString(), QString::fromUtf8(e.what())};
    }
}

QString certificate_pin(const QSettings &settings, const QString &host, quint16 port)
{
    return settings.value(pin_key(host, port)).toString();
}

void pin_certificate(QSettings &settings, const QString &host, quint16 port, const QString &sha256)
{
    settings.setValue(pin_key(host, port), sha256);
    settings.sync();
}

#include "trust.h"

#include <QSslCertificate>
#include <QTcpSocket>
#include <QStringList>

namespace {

QString pin_key(const QString &host, quint16 port)
{
    return QStringLiteral("certificate_pins/%1:%2").arg(host.trimmed().toLower()).arg(port);
}

} // namespace

PortProbe probe_api_port(const QString &host, quint16 port, const Timeouts &timeouts)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(timeouts.connect_ms))
        return {false, FailureReason(socket.error() == QAbstractSocket::SocketTimeoutError ? FailureCause::TimedOut
                                                                                            : FailureCause::Unreachable,
                                     socket.errorString())};
    // The sentence "/login": a length byte of 6 is no TLS record type, so a
    // TLS service answers with an alert or a close, and logs nobody in.
    socket.write(QByteArray("\x06/login\x00", 8));
    QByteArray reply;
    if (socket.waitForBytesWritten(timeouts.connect_ms))
        while (reply.size() < 2 && socket.waitForReadyRead(timeouts.handshake_ms))
            reply += socket.readAll();
    // A reply sentence starts with its first word's length, then "!re",
    // "!done", "!trap" or "!fatal".
    return {reply.size() >= 2 && quint8(reply.at(0)) < 0x80 && reply.at(1) == '!', {}};
}

CertificateFingerprint fetch_certificate_fingerprint(const QString &host, quint16 port,
                                                     const Timeouts &timeouts)
{
    try {
        const QSslCertificate certificate = ApiPool::fetch_certificate(host, port, timeouts);
        return {certificate_fingerprint(certificate), certificate.subjectDisplayName(), QString(), {}};
    } catch (const RouterError &e) {
        return {QString(), QString(), e.text(), e.reason()};
    } catch (const std::exception &e) {
        return {QString(), QString(), QString::fromUtf8(e.what()), {}};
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

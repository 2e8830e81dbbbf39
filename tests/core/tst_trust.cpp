// Trusting a router's own certificate: its fingerprint read over real TLS
// from the simulator, and the pin kept in the settings store.

#include "router_sim.h"
#include "trust.h"

#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(RouterSim::Transport)

class TestTrust : public QObject {
    Q_OBJECT

private slots:
    void fingerprint_of_the_presented_certificate_data();
    void fingerprint_of_the_presented_certificate();
    void pins_are_kept_per_router();
};

void TestTrust::fingerprint_of_the_presented_certificate_data()
{
    QTest::addColumn<RouterSim::Transport>("transport");
    QTest::addColumn<QString>("error"); // empty: the certificate's fingerprint comes back
    QTest::addColumn<int>("handshake_ms");

    // The usual bounds where a handshake is answered: a loaded machine must
    // not turn one that works into a time-out. A port without TLS takes the
    // hello as API words and waits for more, so only the time-out ends that
    // row, and a short one ends it as surely.
    const int usual = Timeouts().handshake_ms;
    QTest::newRow("self-signed certificate") << RouterSim::Transport::Tls << QString() << usual;
    QTest::newRow("no certificate (anonymous DH)")
        << RouterSim::Transport::TlsAnonymous << QStringLiteral("presents no certificate") << usual;
    QTest::newRow("no TLS at all") << RouterSim::Transport::Plain << QStringLiteral("TLS handshake") << 200;
}

void TestTrust::fingerprint_of_the_presented_certificate()
{
    QFETCH(RouterSim::Transport, transport);
    QFETCH(QString, error);
    QFETCH(int, handshake_ms);
    RouterSim::Options options;
    options.transport = transport;
    RouterSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    Timeouts timeouts;
    timeouts.handshake_ms = handshake_ms;
    const CertificateFingerprint seen = fetch_certificate_fingerprint(QStringLiteral("127.0.0.1"), sim.port(), timeouts);

    if (error.isEmpty()) {
        QVERIFY2(seen.ok(), qPrintable(seen.error));
        const QSslCertificate presented(sim.certificate_pem(), QSsl::Pem);
        QCOMPARE(seen.sha256, certificate_fingerprint(presented));
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$")).match(seen.sha256).hasMatch());
        QCOMPARE(seen.subject, presented.subjectDisplayName());
    } else {
        QVERIFY(!seen.ok());
        QVERIFY2(seen.error.contains(error), qPrintable(seen.error));
        QVERIFY(seen.sha256.isEmpty());
    }
    QCOMPARE(sim.received(), QList<QStringList>()); // nothing but the handshake: no login
}

void TestTrust::pins_are_kept_per_router()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("pins.ini")), QSettings::IniFormat);
    const QString fingerprint = QStringLiteral("AB:CD") + QStringLiteral(":01").repeated(30);

    QCOMPARE(certificate_pin(settings, QStringLiteral("router.lan"), 8729), QString());
    pin_certificate(settings, QStringLiteral("router.lan"), 8729, fingerprint);
    QCOMPARE(certificate_pin(settings, QStringLiteral("router.lan"), 8729), fingerprint);
    QCOMPARE(certificate_pin(settings, QStringLiteral(" Router.LAN "), 8729), fingerprint);
    QCOMPARE(certificate_pin(settings, QStringLiteral("router.lan"), 8730), QString());
    QCOMPARE(certificate_pin(settings, QStringLiteral("other.lan"), 8729), QString());
    QCOMPARE(certificate_pin(settings, QStringLiteral("fd00::1"), 8729), QString());
    pin_certificate(settings, QStringLiteral("fd00::1"), 8729, fingerprint);
    QCOMPARE(certificate_pin(settings, QStringLiteral("fd00::1"), 8729), fingerprint);
}

QTEST_GUILESS_MAIN(TestTrust)
#include "tst_trust.moc"

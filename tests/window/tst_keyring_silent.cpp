// A credential store that is missing or never answers must not freeze the
// window. The test runs its own D-Bus daemon (no service can be started on
// it) and, in the second part, plays a Secret Service that takes every request
// and answers none, as a locked keyring whose prompt nobody answers does.

#include "credential_store.h"
#include "workflow_fixture.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A session bus with no service directories: nothing can be started on it.
const char bus_config[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Takes every call and never replies.
class SilentService : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

} // namespace

class TestKeyringSilent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void no_secret_service_gives_errors();
    void a_store_that_never_answers_is_given_up();
    void the_window_works_while_the_store_is_silent();

private:
    QTemporaryDir dir;
    QProcess bus;
    QString address;
    SilentService silent;
};

void TestKeyringSilent::initTestCase()
{
    QVERIFY(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString::fromLatin1(bus_config).arg(dir.path()).toUtf8());
    config.close();
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    QVERIFY2(bus.waitForStarted(), qPrintable(bus.errorString()));
    while (!bus.canReadLine())
        QVERIFY2(bus.waitForReadyRead(10000), "dbus-daemon printed no address");
    address = QString::fromUtf8(bus.readLine()).trimmed();
    // Read by the Secret Service client at its first use, which is after this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
}

void TestKeyringSilent::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    bus.kill();
    bus.waitForFinished();
}

void TestKeyringSilent::no_secret_service_gives_errors()
{
    const CredentialStore credentials;
    const CredentialRead read = credentials.read();
    QVERIFY(!read.ok);
    QVERIFY(!read.password);
    QVERIFY(!read.error.isEmpty());
    QVERIFY(!credentials.write(QStringLiteral("pw")).ok);
    QVERIFY(!credentials.remove().ok);
}

void TestKeyringSilent::a_store_that_never_answers_is_given_up()
{
    QDBusConnection connection =
        QDBusConnection::connectToBus(address, QStringLiteral("silent-secrets"));
    QVERIFY(connection.isConnected());
    QVERIFY(connection.registerVirtualObject(QStringLiteral("/"), &silent,
                                             QDBusConnection::SubPath));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.secrets")));

    const CredentialRead read = CredentialStore(200).read();
    QVERIFY(!read.ok);
    QCOMPARE(read.error, QStringLiteral("the credential store did not answer within 200 ms"));
}

void TestKeyringSilent::the_window_works_while_the_store_is_silent()
{
    // Still silent: every request waits for the default guard, then gives up.
    WorkflowFixture f(WorkflowFixture::Content::Demo, [] {
        RouterSim::Options options;
        options.password = QStringLiteral("legacy");
        return options;
    }());
    QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KESTOVA"),
                     QStringLiteral("Peerloom"));
    stored.setValue(QStringLiteral("remember"), true);
    stored.setValue(QStringLiteral("password"), QStringLiteral("legacy"));
    stored.sync();

    MainWindow w; // the store does not answer: the plain key stands in
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(parts(w).pass_input->text(), QStringLiteral("legacy"));

    parts(w).host_input->setText(QStringLiteral("127.0.0.1"));
    parts(w).port_input->setValue(f.sim.port());
    parts(w).connect_btn->click(); // saving cannot reach the store either
    QCOMPARE(parts(w).connect_btn->text(), QStringLiteral("Свързан"));
    QVERIFY(parts(w).refresh_btn->isEnabled());
    QCOMPARE(parts(w).iface_combo->count(), 1);
    QCOMPARE(parts(w).pass_input->text(), QStringLiteral("legacy"));
    QCOMPARE(stored.value(QStringLiteral("password")), QVariant(QString()));
    QCOMPARE(stored.value(QStringLiteral("remember")).toBool(), true);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

QTEST_MAIN(TestKeyringSilent)
#include "tst_keyring_silent.moc"

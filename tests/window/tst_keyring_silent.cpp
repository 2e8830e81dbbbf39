// A credential store that is missing or never answers must not freeze the
// window. The test runs its own D-Bus daemon (no service can be started on
// it) and, in the second part, plays a Secret Service that takes every request
// and answers none, as a locked keyring whose prompt nobody answers does.

#include "credential_store.h"
#include "silent_bus.h"
#include "workflow_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

class TestKeyringSilent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void no_secret_service_gives_errors();
    void a_store_that_never_answers_is_given_up();
    void the_window_works_while_the_store_is_silent();

private:
    SilentBus bus;
};

void TestKeyringSilent::initTestCase()
{
    const QString failure = bus.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Read by the Secret Service client at its first use, which is after this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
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
    const QString failure = bus.play_silent_secret_service();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const CredentialRead read = CredentialStore(200).read();
    QVERIFY(!read.ok);
    QCOMPARE(read.error, QStringLiteral("the credential store did not answer within 200 ms"));
    QVERIFY(bus.calls() > 0);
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
    parts(w).connect_btn->click(); // saving cannot reach the store either: said once
    QCOMPARE(shown_text(parts(w).connect_btn), QStringLiteral("Свързан"));
    QVERIFY(parts(w).refresh_btn->isEnabled());
    QCOMPARE(parts(w).iface_combo->count(), 1);
    QCOMPARE(parts(w).pass_input->text(), QStringLiteral("legacy"));
    QCOMPARE(stored.value(QStringLiteral("password")), QVariant(QString()));
    QCOMPARE(stored.value(QStringLiteral("remember")).toBool(), true);
    QCOMPARE(f.boxes.seen(),
             (QList<SeenBox>{{QMessageBox::Warning, QStringLiteral("Паролата не е запомнена"),
                              QStringLiteral("Хранилището за пароли на системата не работи, затова "
                                             "паролата не е запомнена: the credential store did "
                                             "not answer within 5000 ms\nХостът, портът, "
                                             "потребителят и TLS са запомнени.")}}));
}

QTEST_MAIN(TestKeyringSilent)
#include "tst_keyring_silent.moc"

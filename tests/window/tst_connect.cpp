// The connect flow and the remembered settings: the connect button pressed on
// a real window against the simulated router, the settings store in a
// temporary folder and the password in the real Secret Service (this test runs
// inside scripts/ctest-session.sh, which provides a private unlocked keyring).

#include "credential_store.h"
#include "connection_error_texts.h"
#include "error_dialog.h"
#include "trust.h"
#include "workflow_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>

// What an error dialog showed, and the connect button while it was open.
struct SeenError {
    QString title, text, button_text;
    bool button_enabled = false;
    bool operator==(const SeenError &o) const
    {
        return title == o.title && text == o.text && button_text == o.button_text
               && button_enabled == o.button_enabled;
    }
};

char *toString(const SeenError &e);

namespace {

const QString missing_title = QStringLiteral("Липсват данни");
const QString missing_text = QStringLiteral("Моля, попълни хост и потребител.");
const QString tls_tooltip = QStringLiteral(
    "TLS е включен, но проверката на сертификата е изключена (ssl_verify=False).");

void store(const QVariantMap &values)
{
    QSettings settings = stored();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

RouterSim::Options with_password(const QString &password)
{
    RouterSim::Options options;
    options.password = password;
    return options;
}

const SeenError wrong_password{connection_error::credentials_title,
                                connection_error::credentials_text,
                                QStringLiteral("Свързване..."), false};

// Answers the next error dialog with `button` ("Повтори" or "OK"), after
// `before_answer` has run.
void answer_error(WorkflowFixture &f, QList<SeenError> *seen, const QString &button,
                  std::function<void()> before_answer = {})
{
    f.boxes.push_dialog([&f, seen, button, before_answer](QWidget *widget) {
        auto *dialog = qobject_cast<ErrorDialog *>(widget);
        if (!dialog) {
            seen->append({QStringLiteral("not an ErrorDialog: ") + widget->windowTitle(), {}, {}, false});
            widget->close();
            return;
        }
        seen->append({dialog->windowTitle(), dialog->message_label->text(),
                      parts(f.w).connect_btn->text(), parts(f.w).connect_btn->isEnabled()});
        if (before_answer)
            before_answer();
        (button == dialog->retry_btn->text() ? dialog->retry_btn : dialog->ok_btn)->click();
    });
}

} // namespace

char *toString(const SeenError &e)
{
    return qstrdup(QStringLiteral("{%1 | %2 | %3 | %4}")
                       .arg(e.title, e.text, e.button_text, e.button_enabled ? "enabled" : "disabled")
                       .toUtf8()
                       .constData());
}

class TestConnect : public QObject {
    Q_OBJECT

private slots:
    void init();
    void credential_store_round_trip();
    void stored_settings_load_data();
    void stored_settings_load();
    void tls_moves_only_the_usual_ports_data();
    void tls_moves_only_the_usual_ports();
    void blank_host_or_user_is_refused_data();
    void blank_host_or_user_is_refused();
    void a_connection_fills_the_window();
    void the_password_is_remembered_only_when_asked_data();
    void the_password_is_remembered_only_when_asked();
    void a_password_kept_in_clear_is_moved_to_the_store();
    void the_window_does_not_wait_for_the_store();
    void enter_in_the_password_connects();
    void a_failed_connection_offers_a_retry_data();
    void a_failed_connection_offers_a_retry();
    void ssl_verify_is_read_at_every_attempt();
    void a_pinned_certificate_is_the_only_one_trusted_data();
    void a_pinned_certificate_is_the_only_one_trusted();
};

void TestConnect::init()
{
    // Every case starts without a remembered password.
    const CredentialResult removed = CredentialStore().remove();
    QVERIFY2(removed.ok, qPrintable(QStringLiteral("no credential store (%1); run the tests with "
                                                   "scripts/ctest-session.sh")
                                        .arg(removed.error)));
}

void TestConnect::credential_store_round_trip()
{
    const CredentialStore credentials;
    const CredentialRead none = credentials.read();
    QVERIFY2(none.ok, qPrintable(none.error));
    QVERIFY(!none.password);

    QVERIFY(credentials.write(QStringLiteral(" пароля with spaces ")).ok);
    QCOMPARE(credentials.read().password, std::optional<QString>(" пароля with spaces "));
    QVERIFY(credentials.write(QString()).ok); // an empty password is a password
    QCOMPARE(credentials.read().password, std::optional<QString>(QString()));

    QVERIFY(credentials.remove().ok);
    QVERIFY(credentials.read().ok);
    QVERIFY(!credentials.read().password);
    QVERIFY(credentials.remove().ok); // nothing left to remove is no failure
}

void TestConnect::stored_settings_load_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("remember");

    QTest::newRow("nothing stored: the defaults")
        << QVariantMap() << "192.168.5.1" << 8728 << false << "admin" << false;
    QTest::newRow("everything stored")
        << QVariantMap{{"host", "router.lan"}, {"port", 8000}, {"tls", true}, {"user", "ops"},
                       {"remember", true}}
        << "router.lan" << 8000 << true << "ops" << true;
    QTest::newRow("8728 with TLS comes up as 8729")
        << QVariantMap{{"port", 8728}, {"tls", true}} << "192.168.5.1" << 8729 << true << "admin"
        << false;
    QTest::newRow("8729 without TLS stays 8729")
        << QVariantMap{{"port", 8729}, {"tls", false}} << "192.168.5.1" << 8729 << false
        << "admin" << false;
    QTest::newRow("a port that is no number gives 8728")
        << QVariantMap{{"port", "abc"}} << "192.168.5.1" << 8728 << false << "admin" << false;
    QTest::newRow("a port beyond the range shows 65535")
        << QVariantMap{{"port", 70000}} << "192.168.5.1" << 65535 << false << "admin" << false;
    QTest::newRow("booleans as text")
        << QVariantMap{{"tls", "true"}, {"remember", "false"}} << "192.168.5.1" << 8729 << true
        << "admin" << false;
}

void TestConnect::stored_settings_load()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, user);
    QFETCH(bool, remember);

    IsolatedSettings isolated;
    store(values);
    MainWindow w;
    QCOMPARE(shown_fields(w), (ConnectionFields{host, port, tls, user, remember, QString()}));
    // Loading changes widgets only.
    QCOMPARE(parts(w).server_port, QStringLiteral("51820"));
    QVERIFY(!parts(w).api);
}

void TestConnect::tls_moves_only_the_usual_ports_data()
{
    QTest::addColumn<bool>("switch_on");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("on with 8728 gives 8729") << true << 8728 << 8729;
    QTest::newRow("on with 8000 leaves 8000") << true << 8000 << 8000;
    QTest::newRow("on with 8729 leaves 8729") << true << 8729 << 8729;
    QTest::newRow("off with 8729 gives 8728") << false << 8729 << 8728;
    QTest::newRow("off with 8728 leaves 8728") << false << 8728 << 8728;
    QTest::newRow("off with 443 leaves 443") << false << 443 << 443;
}

void TestConnect::tls_moves_only_the_usual_ports()
{
    QFETCH(bool, switch_on);
    QFETCH(int, before);
    QFETCH(int, after);

    IsolatedSettings isolated;
    MainWindow w;
    parts(w).tls_check->setChecked(!switch_on);
    parts(w).port_input->setValue(before);
    parts(w).tls_check->click();
    QCOMPARE(parts(w).tls_check->isChecked(), switch_on);
    QCOMPARE(parts(w).port_input->value(), after);
}

void TestConnect::blank_host_or_user_is_refused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::newRow("host of spaces") << " \t " << "admin";
    QTest::newRow("empty user") << "127.0.0.1" << "";
    QTest::newRow("user of spaces") << "127.0.0.1" << "   ";
}

void TestConnect::blank_host_or_user_is_refused()
{
    QFETCH(QString, host);
    QFETCH(QString, user);

    WorkflowFixture f;
    f.fill_connection_fields();
    parts(f.w).host_input->setText(host);
    parts(f.w).user_input->setText(user);
    parts(f.w).connect_btn->click();

    QCOMPARE(f.boxes.seen(), (QList<SeenBox>{{QMessageBox::Warning, missing_title, missing_text}}));
    QCOMPARE(f.sim.connections_accepted(), 0);
    QCOMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свържи се"));
    QVERIFY(parts(f.w).connect_btn->isEnabled());
    QVERIFY(!parts(f.w).refresh_btn->isEnabled());
    QVERIFY(!parts(f.w).api);
    QVERIFY(!stored().contains(QStringLiteral("host")));
}

void TestConnect::a_connection_fills_the_window()
{
    WorkflowFixture f; // the simulator's password is empty, and so is the field
    f.fill_connection_fields();
    parts(f.w).host_input->setText(QStringLiteral("  127.0.0.1 "));
    parts(f.w).connect_btn->click();

    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    QVERIFY(parts(f.w).api);
    QVERIFY(parts(f.w).api_pool);
    QCOMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свързан"));
    QVERIFY(!parts(f.w).connect_btn->isEnabled());
    QVERIFY(parts(f.w).refresh_btn->isEnabled());
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    QCOMPARE(parts(f.w).interface_name, demo::iface);
    QCOMPARE(peer_entries(f.w).size(), 3);
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    QCOMPARE(f.commands().first(), QStringList{"/interface/wireguard/print"});

    QSettings settings = stored();
    QCOMPARE(settings.value("host").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.value("port").toInt(), int(f.sim.port()));
    QCOMPARE(settings.value("tls").toBool(), false);
    QCOMPARE(settings.value("user").toString(), QStringLiteral("admin"));
    QCOMPARE(settings.value("remember").toBool(), false);
    QCOMPARE(settings.value("password"), QVariant(QString()));
    QVERIFY(!settings.contains("ssl_verify"));
    QToolTip::hideText();
}

void TestConnect::the_password_is_remembered_only_when_asked_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("not remembered") << false;
}

void TestConnect::the_password_is_remembered_only_when_asked()
{
    QFETCH(bool, remember);
    const QString password = QStringLiteral(" s3cret пароля "); // sent and kept untrimmed

    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(password));
    QVERIFY(CredentialStore().write(QStringLiteral("stale")).ok); // replaced or removed by the save
    f.fill_connection_fields();
    parts(f.w).remember_check->setChecked(remember);
    parts(f.w).connect_btn->click();
    QCOMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свързан"));
    QCOMPARE(parts(f.w).pass_input->text(), remember ? password : QString());
    QCOMPARE(stored().value("password"), QVariant(QString()));
    QCOMPARE(CredentialStore().read().password,
             remember ? std::optional<QString>(password) : std::nullopt);

    MainWindow next_start;
    QCOMPARE(parts(next_start).remember_check->isChecked(), remember);
    QTRY_COMPARE(parts(next_start).pass_input->text(), remember ? password : QString());
    QCOMPARE(parts(next_start).host_input->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(parts(next_start).port_input->value(), int(f.sim.port()));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

// As the button does, and not again once connected (the button stays disabled).
void TestConnect::enter_in_the_password_connects()
{
    WorkflowFixture f;
    f.fill_connection_fields();
    QTest::keyClick(parts(f.w).pass_input, Qt::Key_Return);
    QCOMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свързан"));
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    const std::shared_ptr<RouterApi> connected = parts(f.w).api;
    QVERIFY(connected);

    parts(f.w).pass_input->setText(QStringLiteral("again"));
    QTest::keyClick(parts(f.w).pass_input, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(parts(f.w).api, connected);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestConnect::a_password_kept_in_clear_is_moved_to_the_store()
{
    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("old pw")));
    store({{"host", "127.0.0.1"}, {"port", f.sim.port()}, {"user", "admin"}, {"remember", true},
           {"password", "old pw"}});

    MainWindow migrated; // the store is empty: the plain key is used
    QCOMPARE(parts(migrated).pass_input->text(), QStringLiteral("old pw"));
    parts(migrated).connect_btn->click();
    QCOMPARE(parts(migrated).connect_btn->text(), QStringLiteral("Свързан"));
    QCOMPARE(stored().value("password"), QVariant(QString()));
    QCOMPARE(CredentialStore().read().password, std::optional<QString>("old pw"));

    MainWindow next_start; // now from the store
    QTRY_COMPARE(parts(next_start).pass_input->text(), QStringLiteral("old pw"));

    // With remember off the plain key is not read at all.
    store({{"remember", false}, {"password", "old pw"}});
    MainWindow not_remembered;
    QCOMPARE(parts(not_remembered).pass_input->text(), QString());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestConnect::a_failed_connection_offers_a_retry_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("attempts");
    QTest::newRow("Повтори: a new attempt") << QStringLiteral("Повтори") << 2;
    QTest::newRow("OK: no new attempt") << QStringLiteral("OK") << 1;
}

void TestConnect::a_failed_connection_offers_a_retry()
{
    QFETCH(QString, answer);
    QFETCH(int, attempts);

    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("right")));
    f.fill_connection_fields(QStringLiteral("wrong"));
    QList<SeenError> seen;
    answer_error(f, &seen, answer);
    answer_error(f, &seen, QStringLiteral("OK")); // the retry fails as well

    parts(f.w).connect_btn->click();
    QCOMPARE(seen, QList<SeenError>{wrong_password});
    QCOMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свържи се"));
    QCOMPARE(f.sim.connections_accepted(), 1); // a retry waits for its timer
    // The button waits with it: a press meanwhile would start a second attempt.
    const bool retry_pending = attempts == 2;
    QCOMPARE(parts(f.w).connect_btn->isEnabled(), !retry_pending);
    if (retry_pending) {
        QTest::mouseClick(parts(f.w).connect_btn, Qt::LeftButton);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(f.sim.connections_accepted(), 1);
    }

    // Qt fires timers in the order of their deadlines: when this later one
    // fires, a retry scheduled by the dialog has had its turn.
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(500);
    QVERIFY(fired.wait(10000));
    QTRY_COMPARE(seen.size(), attempts);
    QCOMPARE(f.sim.connections_accepted(), attempts);
    QCOMPARE(seen.last(), wrong_password);
    QCOMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свържи се"));
    QVERIFY(parts(f.w).connect_btn->isEnabled());
    QVERIFY(!parts(f.w).refresh_btn->isEnabled());
    QVERIFY(!parts(f.w).api);
    QVERIFY(!stored().contains(QStringLiteral("host"))); // saved only after a success
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestConnect::ssl_verify_is_read_at_every_attempt()
{
    RouterSim::Options options;
    options.transport = RouterSim::Transport::Tls; // a self-signed certificate
    WorkflowFixture f(WorkflowFixture::Content::Demo, options);
    f.fill_connection_fields();
    parts(f.w).tls_check->setChecked(true);
    parts(f.w).port_input->setValue(f.sim.port());

    // The certificate is not trusted; before the retry the user turns the check off.
    QList<SeenError> seen;
    answer_error(f, &seen, QStringLiteral("Повтори"),
                 [] { store({{"ssl_verify", false}}); });
    parts(f.w).connect_btn->click();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().button_text, QStringLiteral("Свързване..."));

    QTRY_COMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свързан"));
    QCOMPARE(seen.size(), 1);
    QVERIFY(parts(f.w).api);
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tls_tooltip);
    QCOMPARE(stored().value("ssl_verify").toBool(), false); // read, never written
    QCOMPARE(stored().value("tls").toBool(), true);
    QToolTip::hideText();
}

void TestConnect::a_pinned_certificate_is_the_only_one_trusted_data()
{
    QTest::addColumn<bool>("pin_presented"); // else another certificate is pinned
    QTest::newRow("the router's own certificate pinned: trusted, verification on") << true;
    QTest::newRow("another certificate pinned: refused, naming both") << false;
}

// With the router's self-signed certificate pinned (peerloom-cli trust), the
// window connects over TLS with verification on, and without the reminder
// that verification is off; a certificate other than the pinned one is refused.
void TestConnect::a_pinned_certificate_is_the_only_one_trusted()
{
    QFETCH(bool, pin_presented);
    RouterSim::Options options;
    options.transport = RouterSim::Transport::Tls;
    WorkflowFixture f(WorkflowFixture::Content::Demo, options);
    f.fill_connection_fields();
    parts(f.w).tls_check->setChecked(true);
    parts(f.w).port_input->setValue(f.sim.port());
    const QString presented =
        certificate_fingerprint(QSslCertificate(f.sim.certificate_pem(), QSsl::Pem));
    const QString other = QStringLiteral("AB:CD") + QStringLiteral(":02").repeated(30);
    QSettings settings = stored();
    pin_certificate(settings, parts(f.w).host_input->text(), f.sim.port(),
                    pin_presented ? presented : other);
    QString details;
    f.boxes.push_dialog([&details](QWidget *widget) {
        auto *dialog = qobject_cast<ErrorDialog *>(widget);
        details = dialog ? dialog->details->toPlainText() : QStringLiteral("not an ErrorDialog");
        widget->close();
    });

    QTest::mouseClick(parts(f.w).connect_btn, Qt::LeftButton);

    QCOMPARE(stored().value(QStringLiteral("ssl_verify"), true).toBool(), true);
    if (pin_presented) {
        QCOMPARE(parts(f.w).connect_btn->text(), QStringLiteral("Свързан"));
        QCOMPARE(parts(f.w).iface_combo->count(), 1);
        QVERIFY(!QToolTip::isVisible());
        QCOMPARE(details, QString());
        QCOMPARE(f.boxes.pending(), 1); // no dialog came
    } else {
        QVERIFY(!parts(f.w).api);
        QVERIFY2(details.contains(presented) && details.contains(other), qPrintable(details));
    }
}

// The store answers through the event loop, which the window's start no
// longer runs: the window is built and shown first, the password comes after.
void TestConnect::the_window_does_not_wait_for_the_store()
{
    WorkflowFixture f;
    store({{"host", "127.0.0.1"}, {"remember", true}});
    QVERIFY(CredentialStore().write(QStringLiteral("kept pw")).ok);

    MainWindow next_start;
    QCOMPARE(parts(next_start).pass_input->text(), QString());
    next_start.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next_start));
    QTRY_COMPARE(parts(next_start).pass_input->text(), QStringLiteral("kept pw"));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"

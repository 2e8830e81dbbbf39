// The connect flow and the remembered settings: the connect button pressed on
// a real window against the simulated router, the settings store in a
// temporary folder and the password in the real Secret Service (this test runs
// inside scripts/ctest-session.sh, which provides a private unlocked keyring).

#include "credential_store.h"
#include "connection_error_texts.h"
#include "error_dialog.h"
#include "trust.h"
#include "workflow_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTest>
#include <QTcpServer>
#include <QTimer>
#include <QToolTip>

#include "window_language.h"

// What an error dialog showed, and the connect button while it was open.
struct SeenError {
    // Tests the connect flow of MainWindow against a simulated router, with settings in a
    // temporary folder and passwords in the system keyring. WorkflowFixture bundles the window,
    // the RouterSim and the ModalAnswerer; helpers seed settings, answer ErrorDialogs in turn and
    // read what the host field's completer offers. Each dialog handler must be queued before the
    // click that opens its dialog; handlers answer dialogs in the order they were queued. init
    // removes the single default credential entry, and cases that write per-router entries remove
    // those themselves, so no password passes from one case to the next.
    QString title, text, button_text;
    // Records whether the connect button was enabled while the dialog was open, so a row can
    // assert it stays disabled during a failure report.
    bool button_enabled = false;
    bool operator==(const SeenError &o) const
    {
        return title == o.title && text == o.text && button_text == o.button_text
               && button_enabled == o.button_enabled;
    }
};

// QCOMPARE on lists of SeenError prints each value through this overload on a mismatch.
char *toString(const SeenError &e);

// Lets a std::function taking the fixture be a QTest column, as the fault column of
// a_failed_connection_is_told_by_its_cause_data is.
Q_DECLARE_METATYPE(std::function<void(WorkflowFixture &)>)

namespace {

const QString missing_title = QStringLiteral("Липсват данни");
const QString missing_text = QStringLiteral("Моля, попълни хост и потребител.");
const QString tls_tooltip = QStringLiteral(
    "TLS е включен, но проверката на сертификата е изключена (ssl_verify=False).");

// Overwrites only the given keys; other stored keys stay as they were.
void store(const QVariantMap &values)
{
    QSettings settings = stored();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// Only the password differs from the simulator's default options.
RouterSim::Options with_password(const QString &password)
{
    RouterSim::Options options;
    options.password = password;
    return options;
}

// The dialog is seen while the button still reads Свързване... and is disabled, so the attempt
// still counts as in progress.
const SeenError wrong_password{connection_error::credentials_title,
                                connection_error::credentials_text,
                                QStringLiteral("Свързване..."), false};

// Answers the next error dialog with `button` ("Повтори" or "OK"), after
// `before_answer` has run.
void answer_error(WorkflowFixture &f, QList<SeenError> *seen, const QString &button,
                  std::function<void()> before_answer = {})
{
    // Captures f by reference and seen by pointer, so both must outlive the dialog; the callers
    // keep them alive until after the click returns.
    f.boxes.push_dialog([&f, seen, button, before_answer](QWidget *widget) {
        auto *dialog = qobject_cast<ErrorDialog *>(widget);
        if (!dialog) {
            // Any other dialog is recorded under a telling title and closed, so the case fails in
            // the comparison instead of hanging on a modal.
            seen->append({QStringLiteral("not an ErrorDialog: ") + widget->windowTitle(), {}, {}, false});
            widget->close();
            return;
        }
        seen->append({dialog->windowTitle(), dialog->message_label->text(),
                      shown_text(parts(f.w).connect_btn), parts(f.w).connect_btn->isEnabled()});
        if (before_answer)
            before_answer();
        (button == shown_text(dialog->retry_btn) ? dialog->retry_btn : dialog->ok_btn)->click();
    });
}

// Router B of the tests that switch routers: its own interface and peer,
// another user and password than the demo router A.
RouterSim::Options router_b_options()
{
    // Another user and password than the defaults, so fields left over from router A cannot log in
    // to B.
    RouterSim::Options options;
    options.user = QStringLiteral("operator");
    options.password = QStringLiteral("pw-b");
    return options;
}

void load_router_b(RouterSim &sim)
{
    sim.add_item(demo::interfaces, {{"name", "wg-b"},
                                    {"public-key", "cm91dGVyLWItaW50ZXJmYWNlLWtleS0wMDAwMDAwMDA="},
                                    {"listen-port", "51000"}});
    sim.add_item(demo::addresses, {{"address", "10.9.0.1/24"}, {"interface", "wg-b"}});
    sim.add_item(demo::peers, RouterSim::new_peer({{"interface", "wg-b"},
                                                   {"name", "b-laptop"},
                                                   {"public-key", "cm91dGVyLWItbGFwdG9wLXBlZXIta2V5LTAwMDAwMDA="},
                                                   {"allowed-address", "10.9.0.2/32"}}));
}

// What the window still holds of a router: the names of the parts not empty.
QStringList router_leftovers(const MainWindow &w)
{
    // An empty result means the window holds nothing of a router; for example, a peer name still
    // filled adds that field's object name.
    const MainWindowParts p = parts(w);
    QStringList left;
    const auto check = [&left](bool empty, const char *name) {
        if (!empty)
            left << QLatin1String(name);
    };
    // The connection counts as gone only when both the api and the pool are null.
    check(!p.api && !p.api_pool, "connection");
    check(p.iface_combo->count() == 0, "iface_combo");
    check(peer_entries(w).isEmpty(), "peer_table");
    for (const QLineEdit *field : {p.iface_name_lbl, p.iface_pub_lbl, p.iface_port_lbl, p.iface_addr_lbl,
                                   p.peer_name, p.peer_comment, p.peer_allowed, p.peer_pub, p.peer_client_lbl,
                                   p.private_key_input})
        if (!field->text().isEmpty())
            left << field->objectName();
    check(p.interface_name.isEmpty() && p.server_pub.isEmpty() && p.iface_addr.isEmpty(), "interface state");
    check(p.current_peer.isEmpty(), "current_peer");
    check(p.conf_text->toPlainText().isEmpty(), "conf_text");
    check(p.qr_label->pixmap(Qt::ReturnByValue).isNull(), "qr_label");
    return left;
}

// The routers the host field offers for `typed`, as its list shows them.
QStringList offered(MainWindow &w, const QString &typed)
{
    QLineEdit *host = parts(w).host_input;
    QCompleter *completer = parts(w).host_completer;
    // Hidden first so the visibility checked below comes from this typing alone; the field is
    // cleared so completions start from `typed`.
    completer->popup()->hide();
    host->setFocus();
    host->clear();
    if (typed.isEmpty())
        QTest::keyClick(host, Qt::Key_Down); // the whole list
    else
        QTest::keyClicks(host, typed);
    QStringList rows;
    // No popup means nothing matched, which the 10. row expects.
    if (!completer->popup()->isVisible())
        return rows;
    for (int i = 0; i < completer->completionModel()->rowCount(); ++i)
        rows << completer->completionModel()->index(i, 0).data().toString();
    return rows;
}

// Chooses entry `row` of the open list as a user does, with Enter.
void choose_offered(MainWindow &w, int row)
{
    QCompleter *completer = parts(w).host_completer;
    QAbstractItemView *popup = completer->popup();
    QVERIFY(popup->isVisible());
    // The row is selected and confirmed with Return, as a user would do; the popup must close
    // after the choice.
    popup->setCurrentIndex(completer->completionModel()->index(row, 0));
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
}

} // namespace

char *toString(const SeenError &e)
{
    // A heap copy, because QTest frees the string it gets from toString.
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
    void another_router_leaves_nothing_of_the_first();
    void the_routers_are_remembered_once_each_data();
    void the_routers_are_remembered_once_each();
    void an_earlier_version_s_router_is_kept();
    void a_failed_connection_is_told_by_its_cause_data();
    void a_failed_connection_is_told_by_its_cause();
    void a_failed_connection_in_the_window_s_language_data();
    void a_failed_connection_in_the_window_s_language();
};

// Removing an absent entry counts as success, so this fails only when the keyring itself cannot be
// reached.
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
    // Works on the single default entry that init empties.
    const CredentialStore credentials;
    const CredentialRead none = credentials.read();
    QVERIFY2(none.ok, qPrintable(none.error));
    // Reading with nothing stored succeeds, with an empty optional rather than an error.
    QVERIFY(!none.password);

    QVERIFY(credentials.write(QStringLiteral(" пароля with spaces ")).ok);
    QCOMPARE(credentials.read().password, std::optional<QString>(" пароля with spaces "));
    // An empty string is stored and read back as a held empty QString, distinct from the empty
    // optional of nothing stored.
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

    // No stored keys: the window's defaults.
    QTest::newRow("nothing stored: the defaults")
        << QVariantMap() << "192.168.5.1" << 8728 << false << "admin" << false;
    QTest::newRow("everything stored")
        << QVariantMap{{"host", "router.lan"}, {"port", 8000}, {"tls", true}, {"user", "ops"},
                       {"remember", true}}
        << "router.lan" << 8000 << true << "ops" << true;
    // The TLS port rule is applied on load, so a stored 8728 with TLS shows as 8729.
    QTest::newRow("8728 with TLS comes up as 8729")
        << QVariantMap{{"port", 8728}, {"tls", true}} << "192.168.5.1" << 8729 << true << "admin"
        << false;
    QTest::newRow("8729 without TLS stays 8729")
        << QVariantMap{{"port", 8729}, {"tls", false}} << "192.168.5.1" << 8729 << false
        << "admin" << false;
    // Text that is no number falls back to the default 8728.
    QTest::newRow("a port that is no number gives 8728")
        << QVariantMap{{"port", "abc"}} << "192.168.5.1" << 8728 << false << "admin" << false;
    // Values beyond the range are shown as 65535, the largest port.
    QTest::newRow("a port beyond the range shows 65535")
        << QVariantMap{{"port", 70000}} << "192.168.5.1" << 65535 << false << "admin" << false;
    // Booleans stored as text are parsed; tls true also moves the default 8728 to 8729.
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
    // Loading leaves the password field empty whatever is stored here, since no keyring entry
    // exists.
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
    // Set to the opposite state first so the click below switches it to switch_on; the port is set
    // afterwards in case setChecked moves it.
    parts(w).tls_check->setChecked(!switch_on);
    parts(w).port_input->setValue(before);
    // A click goes through the same signals as a user's toggle.
    parts(w).tls_check->click();
    QCOMPARE(parts(w).tls_check->isChecked(), switch_on);
    QCOMPARE(parts(w).port_input->value(), after);
}

void TestConnect::blank_host_or_user_is_refused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    // A host of a space, a tab and a space counts as blank, so the check trims before testing.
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

    // Exactly one Warning box; the simulator accepted no connection and nothing was saved.
    QCOMPARE(f.boxes.seen(), (QList<SeenBox>{{QMessageBox::Warning, missing_title, missing_text}}));
    QCOMPARE(f.sim.connections_accepted(), 0);
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свържи се"));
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
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свързан"));
    QVERIFY(!parts(f.w).connect_btn->isEnabled());
    QVERIFY(parts(f.w).refresh_btn->isEnabled());
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    QCOMPARE(parts(f.w).interface_name, demo::iface);
    QCOMPARE(peer_entries(f.w).size(), 3);
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    // The first command the router receives lists the WireGuard interfaces.
    QCOMPARE(f.commands().first(), QStringList{"/interface/wireguard/print"});

    QSettings settings = stored();
    QCOMPARE(settings.value("host").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.value("port").toInt(), int(f.sim.port()));
    QCOMPARE(settings.value("tls").toBool(), false);
    QCOMPARE(settings.value("user").toString(), QStringLiteral("admin"));
    // Remember is off, so no password may reach the settings file.
    QCOMPARE(settings.value("remember").toBool(), false);
    QCOMPARE(settings.value("password"), QVariant(QString()));
    QVERIFY(!settings.contains("ssl_verify"));
    // Hidden so a tooltip from this case does not show in the next one.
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
    // Leading and trailing spaces check that the password is neither trimmed when sent nor when
    // kept.
    const QString password = QStringLiteral(" s3cret пароля "); // sent and kept untrimmed

    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(password));
    // A stale entry already exists, so the remembered row checks it is overwritten and the other
    // row checks it is removed.
    QVERIFY(router_password_store(f.sim_router()).write(QStringLiteral("stale")).ok); // replaced or removed by the save
    f.fill_connection_fields();
    parts(f.w).remember_check->setChecked(remember);
    parts(f.w).connect_btn->click();
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свързан"));
    // After connecting, the field keeps the password only when it is remembered.
    QCOMPARE(parts(f.w).pass_input->text(), remember ? password : QString());
    QCOMPARE(stored().value("password"), QVariant(QString()));
    QCOMPARE(router_password_store(f.sim_router()).read().password,
             remember ? std::optional<QString>(password) : std::nullopt);

    // A second window over the same settings stands for the next start; the password arrives from
    // the keyring later, hence QTRY_COMPARE.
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
    // Return in the password field starts a connection like the button does.
    QTest::keyClick(parts(f.w).pass_input, Qt::Key_Return);
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свързан"));
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    const std::shared_ptr<RouterApi> connected = parts(f.w).api;
    QVERIFY(connected);

    parts(f.w).pass_input->setText(QStringLiteral("again"));
    // The keypad Enter while connected must leave the same api object in place, so no second
    // connection was made.
    QTest::keyClick(parts(f.w).pass_input, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(parts(f.w).api, connected);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestConnect::a_password_kept_in_clear_is_moved_to_the_store()
{
    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("old pw")));
    // The plain password key stands for older settings that kept the password in clear.
    store({{"host", "127.0.0.1"}, {"port", f.sim.port()}, {"user", "admin"}, {"remember", true},
           {"password", "old pw"}});

    // With remember on and the keyring empty, the plain key fills the field.
    MainWindow migrated; // the store is empty: the plain key is used
    QCOMPARE(parts(migrated).pass_input->text(), QStringLiteral("old pw"));
    parts(migrated).connect_btn->click();
    QCOMPARE(shown_text(parts(migrated).connect_btn), QStringLiteral("Свързан"));
    // After a connection the plain key holds no password, and the password is in the router's
    // keyring entry.
    QCOMPARE(stored().value("password"), QVariant(QString()));
    QCOMPARE(router_password_store(f.sim_router()).read().password, std::optional<QString>("old pw"));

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

    // The simulator expects right and the field holds wrong, so every attempt fails on the
    // credentials.
    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("right")));
    f.fill_connection_fields(QStringLiteral("wrong"));
    QList<SeenError> seen;
    // The first handler gives the row's answer; the second is used only if a retry happens, so
    // with OK it stays queued.
    answer_error(f, &seen, answer);
    answer_error(f, &seen, QStringLiteral("OK")); // the retry fails as well

    parts(f.w).connect_btn->click();
    QCOMPARE(seen, QList<SeenError>{wrong_password});
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свържи се"));
    // The retry is scheduled on a timer rather than started at once, so only one connection has
    // arrived so far.
    QCOMPARE(f.sim.connections_accepted(), 1); // a retry waits for its timer
    // The button waits with it: a press meanwhile would start a second attempt.
    const bool retry_pending = attempts == 2;
    QCOMPARE(parts(f.w).connect_btn->isEnabled(), !retry_pending);
    if (retry_pending) {
        // A click on the disabled button changes nothing: no new dialog and no new connection.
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
    // Waits up to 10 s for the later timer to fire.
    QVERIFY(fired.wait(10000));
    // With Повтори the retry fails as well, and its dialog, answered with OK, makes two entries.
    QTRY_COMPARE(seen.size(), attempts);
    QCOMPARE(f.sim.connections_accepted(), attempts);
    QCOMPARE(seen.last(), wrong_password);
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свържи се"));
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
    // Before Retry is pressed, ssl_verify=false is written, so the retry must read the setting
    // again; the first attempt ran with verification on and failed on the self-signed certificate.
    answer_error(f, &seen, QStringLiteral("Повтори"),
                 [] { store({{"ssl_verify", false}}); });
    parts(f.w).connect_btn->click();
    QCOMPARE(seen.size(), 1);
    // While the dialog was open the button read Свързване..., so the failed attempt still counted
    // as running.
    QCOMPARE(seen.first().button_text, QStringLiteral("Свързване..."));

    // The retry succeeds without another dialog.
    QTRY_COMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свързан"));
    QCOMPARE(seen.size(), 1);
    QVERIFY(parts(f.w).api);
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    // Connecting with verification off shows a tooltip warning; it appears after the connection,
    // hence QTRY.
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
    // AB:CD followed by thirty :02 groups gives 32 colon-separated bytes, a fingerprint of the
    // right shape that matches no certificate the simulator presents.
    const QString other = QStringLiteral("AB:CD") + QStringLiteral(":02").repeated(30);
    QSettings settings = stored();
    // The pin is keyed by the host as the field holds it and by the simulator's port.
    pin_certificate(settings, parts(f.w).host_input->text(), f.sim.port(),
                    pin_presented ? presented : other);
    QString details;
    // Records the details of any ErrorDialog and closes it; if no dialog comes, the handler stays
    // queued, which pending() checks below.
    f.boxes.push_dialog([&details](QWidget *widget) {
        auto *dialog = qobject_cast<ErrorDialog *>(widget);
        details = dialog ? dialog->details->toPlainText() : QStringLiteral("not an ErrorDialog");
        widget->close();
    });

    QTest::mouseClick(parts(f.w).connect_btn, Qt::LeftButton);

    // Pinning does not turn verification off: ssl_verify is absent or true, read with true as the
    // default.
    QCOMPARE(stored().value(QStringLiteral("ssl_verify"), true).toBool(), true);
    if (pin_presented) {
        QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свързан"));
        QCOMPARE(parts(f.w).iface_combo->count(), 1);
        QVERIFY(!QToolTip::isVisible());
        QCOMPARE(details, QString());
        QCOMPARE(f.boxes.pending(), 1); // no dialog came
    } else {
        QVERIFY(!parts(f.w).api);
        // The refusal names both the presented and the pinned fingerprint in its details.
        QVERIFY2(details.contains(presented) && details.contains(other), qPrintable(details));
    }
}

// The store answers through the event loop, which the window's start no
// longer runs: the window is built and shown first, the password comes after.
void TestConnect::the_window_does_not_wait_for_the_store()
{
    WorkflowFixture f;
    // The password sits in the single default entry that older settings used, and the window still
    // finds it.
    store({{"host", "127.0.0.1"}, {"remember", true}});
    QVERIFY(CredentialStore().write(QStringLiteral("kept pw")).ok);

    MainWindow next_start;
    // Empty right after construction: the keyring has not answered, since no event loop has run
    // yet.
    QCOMPARE(parts(next_start).pass_input->text(), QString());
    next_start.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next_start));
    QTRY_COMPARE(parts(next_start).pass_input->text(), QStringLiteral("kept pw"));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

// Two simulated routers: connect to A and make a client, disconnect, connect
// to B; nothing of A stays, and the host field offers both, each with its
// own port, user and password from the keyring.
void TestConnect::another_router_leaves_nothing_of_the_first()
{
    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("pw-a")));
    RouterSim b(router_b_options());
    QVERIFY(b.start());
    load_router_b(b);
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    // Made active so focus and the completer's popup behave as they do for a user.
    QApplication::setActiveWindow(&f.w);
    const MainWindowParts p = parts(f.w);
    QVERIFY(!p.disconnect_btn->isEnabled());

    f.fill_connection_fields();
    p.remember_check->setChecked(true);
    p.connect_btn->click();
    QCOMPARE(parts(f.w).interface_name, demo::iface);
    QVERIFY(p.disconnect_btn->isEnabled());
    p.peer_name->setText(QStringLiteral("a-phone"));
    p.gen_btn->click();
    QVERIFY(!p.private_key_input->text().isEmpty());
    QVERIFY(!p.conf_text->toPlainText().isEmpty());
    QVERIFY(!p.current_peer.isEmpty());

    // Answers the prompt about the unsaved generated client; one box, because that client belongs
    // to A.
    const QList<SeenBox> given_up = give_up_unkept(f);
    QCOMPARE(given_up.size(), 1); // the client made is given up: it is A's
    p.disconnect_btn->click();
    QCOMPARE(router_leftovers(f.w), QStringList());
    // Waits until the simulator has seen every connection it accepted closed again.
    QTRY_COMPARE(f.sim.connections_closed(), f.sim.connections_accepted());
    QCOMPARE(shown_text(p.connect_btn), QStringLiteral("Свържи се"));
    QVERIFY(p.connect_btn->isEnabled());
    QVERIFY(!p.disconnect_btn->isEnabled());
    QVERIFY(!p.refresh_btn->isEnabled());
    // Generation stays available without a router, for a client made locally.
    QVERIFY(p.gen_btn->isEnabled()); // a local client, as at the start

    p.host_input->setText(QStringLiteral("127.0.0.1"));
    p.port_input->setValue(b.port());
    p.user_input->setText(QStringLiteral("operator"));
    p.pass_input->setText(QStringLiteral("pw-b"));
    // B's password is not remembered, so its keyring entry must stay empty.
    p.remember_check->setChecked(false);
    p.connect_btn->click();
    QCOMPARE(shown_text(p.connect_btn), QStringLiteral("Свързан"));
    QCOMPARE(parts(f.w).interface_name, QStringLiteral("wg-b"));
    QCOMPARE(p.iface_addr_lbl->text(), QStringLiteral("10.9.0.1/24"));
    QVERIFY2(peer_entries(f.w).join(QLatin1Char('\n')).contains(QStringLiteral("b-laptop")),
             qPrintable(peer_entries(f.w).join(QLatin1Char('\n'))));
    QVERIFY(!peer_entries(f.w).join(QLatin1Char('\n')).contains(QStringLiteral("a-phone")));
    p.disconnect_btn->click();
    QCOMPARE(router_leftovers(f.w), QStringList());

    // Both, the most recent first, by any part of the host or all with Down.
    const QString a_entry = QStringLiteral("127.0.0.1 (порт %1, потребител admin)").arg(f.sim.port());
    const QString b_entry = QStringLiteral("127.0.0.1 (порт %1, потребител operator)").arg(b.port());
    // 0.0 matches the middle of the host, so matching is by substring; B comes first as the more
    // recent.
    QCOMPARE(offered(f.w, QStringLiteral("0.0")), (QStringList{b_entry, a_entry}));
    QCOMPARE(offered(f.w, QString()), (QStringList{b_entry, a_entry}));
    // 10. matches no remembered host; B's interface address is not a host here.
    QCOMPARE(offered(f.w, QStringLiteral("10.")), QStringList());

    // Each choice fills its own router, password from the keyring included.
    p.pass_input->setText(QStringLiteral("typed for another"));
    QCOMPARE(offered(f.w, QStringLiteral("127")).size(), 2);
    // Row 1 is A, the older entry.
    choose_offered(f.w, 1);
    QCOMPARE(shown_fields(f.w), (ConnectionFields{QStringLiteral("127.0.0.1"), int(f.sim.port()), false,
                                                  QStringLiteral("admin"), true, QStringLiteral("pw-a")}));
    QCOMPARE(offered(f.w, QStringLiteral("127")).size(), 2);
    choose_offered(f.w, 0);
    QCOMPARE(shown_fields(f.w), (ConnectionFields{QStringLiteral("127.0.0.1"), int(b.port()), false,
                                                  QStringLiteral("operator"), false, QString()}));
    p.pass_input->setText(QStringLiteral("pw-b"));
    p.connect_btn->click();
    QCOMPARE(parts(f.w).interface_name, QStringLiteral("wg-b"));
    p.disconnect_btn->click();

    // The passwords are in the keyring only.
    QSettings settings = program_settings();
    // Synced so the raw file holds what was written and can be searched for the passwords.
    settings.sync();
    QFile settings_file(settings.fileName());
    QVERIFY(settings_file.open(QIODevice::ReadOnly));
    const QByteArray settings_bytes = settings_file.readAll();
    QVERIFY(!settings_bytes.contains("pw-a"));
    QVERIFY(!settings_bytes.contains("pw-b"));
    // routers/size is the array length QSettings keeps for the list of remembered routers.
    QCOMPARE(stored().value(QStringLiteral("routers/size")).toInt(), 2);
    QCOMPARE(router_password_store(f.sim_router()).read().password, std::optional<QString>("pw-a"));
    // B's keyring key is A's with B's port and user.
    StoredConnection b_router = f.sim_router();
    b_router.port = b.port();
    b_router.user = QStringLiteral("operator");
    QCOMPARE(router_password_store(b_router).read().password, std::nullopt); // not remembered

    // The next start offers both, and the most recent in the fields.
    MainWindow next_start;
    // The next start fills the fields from the most recent router, B.
    QCOMPARE(parts(next_start).port_input->value(), int(b.port()));
    QCOMPARE(parts(next_start).remembered_routers.size(), 2);
    QCOMPARE(f.boxes.seen().size(), 2); // the generation's "Готово", the client given up
    // Removed here because init only empties the single default entry, not per-router ones.
    router_password_store(f.sim_router()).remove();
}

void TestConnect::the_routers_are_remembered_once_each_data()
{
    // Each connection host:port:user; the list after them, most recent first.
    QTest::addColumn<QStringList>("connections");
    QTest::addColumn<QStringList>("remembered");

    // host:port:user in each entry; the list after the connections, most recent first.
    QTest::newRow("most recent first")
        << QStringList{"a:1:admin", "b:1:admin"} << QStringList{"b:1:admin", "a:1:admin"};
    QTest::newRow("the same router again moves to the front, once")
        << QStringList{"a:1:admin", "b:1:admin", "a:1:admin"} << QStringList{"a:1:admin", "b:1:admin"};
    // Host, port and user together make a router, so these are three entries.
    QTest::newRow("another port or user is another router")
        << QStringList{"a:1:admin", "a:2:admin", "a:1:operator"}
        << QStringList{"a:1:operator", "a:2:admin", "a:1:admin"};
    // One connection beyond the limit; with a limit of 3, r1 to r4 are written and the list keeps
    // r4, r3, r2, dropping r1.
    QStringList many, kept;
    for (int i = 1; i <= remembered_routers_limit + 1; ++i)
        many << QStringLiteral("r%1:1:admin").arg(i);
    for (int i = remembered_routers_limit + 1; i >= 2; --i)
        kept << QStringLiteral("r%1:1:admin").arg(i);
    QTest::newRow("one more than the limit forgets the oldest") << many << kept;
}

void TestConnect::the_routers_are_remembered_once_each()
{
    QFETCH(QStringList, connections);
    QFETCH(QStringList, remembered);
    // Local to this case, so its list starts empty.
    const IsolatedSettings isolated;
    QSettings settings = stored();
    QList<StoredConnection> written;
    for (const QString &text : connections) {
        StoredConnection connection;
        connection.host = text.section(QLatin1Char(':'), 0, 0);
        connection.port = text.section(QLatin1Char(':'), 1, 1).toInt();
        connection.user = text.section(QLatin1Char(':'), 2, 2);
        connection.remember = true;
        // Each password is unique to its router, so an entry read from the wrong key shows up.
        connection.password = QStringLiteral("pw of ") + text;
        QVERIFY(write_stored_connection(settings, connection).ok);
        written << connection;
    }
    QStringList listed;
    for (const StoredConnection &router : read_remembered_routers(settings))
        listed << QStringLiteral("%1:%2:%3").arg(router.host).arg(router.port).arg(router.user);
    QCOMPARE(listed, remembered);
    // Each remembered router keeps its own password; a forgotten one loses it.
    for (const StoredConnection &router : written) {
        const QString text = QStringLiteral("%1:%2:%3").arg(router.host).arg(router.port).arg(router.user);
        QCOMPARE(router_password_store(router).read().password,
                 remembered.contains(text) ? std::optional<QString>(QStringLiteral("pw of ") + text)
                                           : std::nullopt);
    }
    // Removes every entry written, forgotten ones too; removing an absent entry is no failure.
    for (const StoredConnection &router : written)
        router_password_store(router).remove();
}

// An earlier version remembered one router, its password in the keyring's
// single entry: the window still starts with it, and after a connection to
// another router it stays in the list with its password.
void TestConnect::an_earlier_version_s_router_is_kept()
{
    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("pw-a")));
    // The older layout: flat keys and the single default keyring entry, with no routers list.
    store({{"host", "192.0.2.7"}, {"port", 8729}, {"tls", true}, {"user", "old"}, {"remember", true}});
    QVERIFY(CredentialStore().write(QStringLiteral("old pw")).ok);
    StoredConnection earlier;
    earlier.host = QStringLiteral("192.0.2.7");
    earlier.port = 8729;
    earlier.tls = true;
    earlier.user = QStringLiteral("old");
    earlier.remember = true;

    MainWindow upgraded;
    // QTRY, because the password arrives from the keyring after the window is built.
    QTRY_COMPARE(shown_fields(upgraded), (ConnectionFields{QStringLiteral("192.0.2.7"), 8729, true,
                                                           QStringLiteral("old"), true, QStringLiteral("old pw")}));
    QCOMPARE(parts(upgraded).remembered_routers.size(), 1);

    parts(upgraded).host_input->setText(QStringLiteral("127.0.0.1"));
    parts(upgraded).tls_check->setChecked(false);
    parts(upgraded).port_input->setValue(f.sim.port());
    parts(upgraded).user_input->setText(QStringLiteral("admin"));
    parts(upgraded).pass_input->setText(QStringLiteral("pw-a"));
    parts(upgraded).remember_check->setChecked(false);
    parts(upgraded).connect_btn->click();
    QCOMPARE(shown_text(parts(upgraded).connect_btn), QStringLiteral("Свързан"));

    // Moved to its own entry; the single one is gone.
    QCOMPARE(router_password_store(earlier).read().password, std::optional<QString>("old pw"));
    // The single default entry is removed once its password has moved.
    QCOMPARE(CredentialStore().read().password, std::nullopt);
    const QList<StoredConnection> routers = read_remembered_routers(stored());
    QCOMPARE(routers.size(), 2);
    QCOMPARE(routers.at(0).host, QStringLiteral("127.0.0.1"));
    // The earlier router stays, second after the newer one, with its TLS and remember flags.
    QVERIFY(same_router(routers.at(1), earlier));
    QVERIFY(routers.at(1).tls && routers.at(1).remember);
    QCOMPARE(read_stored_password(stored(), routers.at(1)), QStringLiteral("old pw"));
    router_password_store(earlier).remove();
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestConnect::a_failed_connection_is_told_by_its_cause_data()
{
    // Each fault is applied to the fixture after the fields are filled and before the click.
    QTest::addColumn<std::function<void(WorkflowFixture &)>>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    using namespace connection_error;
    using Fault = std::function<void(WorkflowFixture &)>;
    // The foreign bytes arrive on a connection that stays open, so the window must recognise them
    // without waiting for a close.
    QTest::newRow("bytes of another service, the connection kept open")
        << Fault([](WorkflowFixture &f) { f.sim.send_foreign_next("SSH-2.0-OpenSSH_9.2\r\n"); }) << no_api_title
        << no_api_text;
    QTest::newRow("an HTTP page, the connection kept open") << Fault([](WorkflowFixture &f) {
        f.sim.send_foreign_next("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    }) << no_api_title << no_api_text;
    QTest::newRow("an HTTP page and a close")
        << Fault([](WorkflowFixture &f) { f.sim.send_garbage_next(); }) << no_api_title << no_api_text;
    QTest::newRow("a TLS alert: TLS on the plain port") << Fault([](WorkflowFixture &f) {
        f.sim.send_foreign_next(QByteArray("\x15\x03\x03\x00\x02\x02\x46", 7));
    }) << no_api_title << no_api_text;
    QTest::newRow("a silent router") << Fault([](WorkflowFixture &f) {
        // The router stops answering, and the link's three timeouts are each set to 1000 ms so the
        // case ends quickly.
        f.sim.go_silent_after(0);
        parts(f.w).router_link->set_timeouts(Timeouts{1000, 1000, 1000});
    }) << timeout_title << timeout_text;
    QTest::newRow("a closed port") << Fault([](WorkflowFixture &f) {
        // The server closes when the lambda returns, leaving a local port with no listener.
        QTcpServer closed; // a free port, closed again before the attempt
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        parts(f.w).port_input->setValue(closed.serverPort());
    }) << unreachable_title << unreachable_text;
    // Only the password differs from the simulator's.
    QTest::newRow("a wrong password") << Fault([](WorkflowFixture &f) { parts(f.w).pass_input->setText("wrong"); })
                                      << credentials_title << credentials_text;
}

// The dialog's title and text follow what went wrong, and no connection is made.
void TestConnect::a_failed_connection_is_told_by_its_cause()
{
    QFETCH(std::function<void(WorkflowFixture &)>, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);

    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("pw")));
    f.fill_connection_fields(QStringLiteral("pw"));
    fault(f);
    QList<SeenError> seen;
    answer_error(f, &seen, QStringLiteral("OK"));
    parts(f.w).connect_btn->click();
    f.sim.go_silent_after(-1);
    // Exactly one dialog per cause, shown while the button reads Свързване... and is disabled.
    QCOMPARE(seen, (QList<SeenError>{{title, text, QStringLiteral("Свързване..."), false}}));
    QVERIFY(!parts(f.w).api);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestConnect::a_failed_connection_in_the_window_s_language_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("refused");    // a closed port, else a wrong password
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("details"); // how they begin

    QTest::newRow("English, refused")
        << "en" << true << "Connection refused or host unreachable"
        << "Could not connect to the router: the router could not be reached or refused the connection "
           "(Connection refused)";
    QTest::newRow("English, wrong password")
        << "en" << false << "Wrong user name or password"
        << "Could not connect to the router: the router refused the user name or password";
    // As the client said it, after the window's fixed prefix.
    QTest::newRow("Bulgarian, refused")
        << "bg" << true << "Достъп отказан / недостъпен хост"
        << "Неуспешна връзка към рутера: Connection refused";
}

void TestConnect::a_failed_connection_in_the_window_s_language()
{
    QFETCH(QString, language);
    QFETCH(bool, refused);
    QFETCH(QString, title);
    QFETCH(QString, details);

    // Made before the fixture, so the window is built under this language.
    const WindowLanguage window_language(language);
    WorkflowFixture f(WorkflowFixture::Content::Demo, with_password(QStringLiteral("pw")));
    f.fill_connection_fields(QStringLiteral("wrong"));
    if (refused) {
        QTcpServer closed; // a free port, closed again before the attempt
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        parts(f.w).port_input->setValue(closed.serverPort());
    }
    QString seen_title, seen_details;
    // Records the title and details, then answers with OK.
    f.boxes.push_dialog([&](QWidget *widget) {
        auto *dialog = qobject_cast<ErrorDialog *>(widget);
        QVERIFY(dialog);
        seen_title = dialog->windowTitle();
        seen_details = dialog->details->toPlainText();
        dialog->ok_btn->click();
    });
    parts(f.w).connect_btn->click();
    QCOMPARE(seen_title, title);
    // Only the start is compared; the details may go on after it.
    QVERIFY2(seen_details.startsWith(details), qPrintable(seen_details));
    // English details must contain no Cyrillic letter (U+0400 to U+04FF), so no Bulgarian text
    // leaks into them.
    if (language == QLatin1String("en"))
        QVERIFY2(!seen_details.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]"))),
                 qPrintable(seen_details));
}

QTEST_MAIN(TestConnect)
#include "tst_connect.moc"

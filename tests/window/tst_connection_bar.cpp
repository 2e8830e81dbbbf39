// The connection bar and the interface details alone, driven through their
// public interfaces and their widgets as a user finds them: no window, no
// router; the settings in a temporary folder.

#include "connection_bar.h"
#include "credential_store.h"
#include "interface_details.h"
#include "isolated_settings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(ConnectionBar::State)
Q_DECLARE_METATYPE(StoredConnection)

namespace {

const RouterRecord wg0{{"name", "wg0"}, {"public-key", "a2V5"}, {"listen-port", "51820"}};
const RouterRecord wg1{{"name", "wg1"}, {"listen-port", "13231"}};

StoredConnection router(const QString &host, int port, bool tls, const QString &user)
{
    StoredConnection connection;
    connection.host = host;
    connection.port = port;
    connection.tls = tls;
    connection.user = user;
    return connection;
}

} // namespace

class TestConnectionBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typed_is_one_value();
    void buttons_follow_the_state_data();
    void buttons_follow_the_state();
    void a_remembered_router_fills_the_fields_data();
    void a_remembered_router_fills_the_fields();
    void interfaces_shown_are_no_choice();
    void details_say_what_is_missing();

private:
    template <typename T>
    T *child(const char *name) const
    {
        T *found = bar->findChild<T *>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
    }

    std::unique_ptr<IsolatedSettings> isolated;
    std::unique_ptr<ConnectionBar> bar;
};

void TestConnectionBar::initTestCase()
{
    qRegisterMetaType<RouterRecord>("RouterRecord");
}

void TestConnectionBar::init()
{
    isolated = std::make_unique<IsolatedSettings>();
    bar = std::make_unique<ConnectionBar>();
}

void TestConnectionBar::cleanup()
{
    bar.reset();
    isolated.reset();
}

// The host and the user without the spaces around them; the password as typed,
// since a space may belong to it.
void TestConnectionBar::typed_is_one_value()
{
    child<QLineEdit>("host_input")->setText(QStringLiteral("  router.lan \t"));
    child<QSpinBox>("port_input")->setValue(8000);
    child<QCheckBox>("tls_check")->setChecked(true);
    child<QLineEdit>("user_input")->setText(QStringLiteral(" ops "));
    child<QLineEdit>("pass_input")->setText(QStringLiteral(" pass word "));
    child<QCheckBox>("remember_check")->setChecked(true);

    const StoredConnection typed = bar->typed();
    QCOMPARE(typed.host, QStringLiteral("router.lan"));
    QCOMPARE(typed.port, 8000);
    QVERIFY(typed.tls);
    QCOMPARE(typed.user, QStringLiteral("ops"));
    QCOMPARE(typed.password, QStringLiteral(" pass word "));
    QVERIFY(typed.remember);
}

void TestConnectionBar::buttons_follow_the_state_data()
{
    QTest::addColumn<ConnectionBar::State>("state");
    QTest::addColumn<QString>("connect_text");
    QTest::addColumn<bool>("connect_offered"); // also by Enter in the password
    QTest::addColumn<bool>("connected");       // disconnect and refresh offered

    QTest::newRow("disconnected") << ConnectionBar::State::Disconnected << "Свържи се" << true << false;
    QTest::newRow("connecting") << ConnectionBar::State::Connecting << "Свързване..." << false << false;
    QTest::newRow("connected") << ConnectionBar::State::Connected << "Свързан" << false << true;
    QTest::newRow("a retry waits") << ConnectionBar::State::RetryWaiting << "Свържи се" << false << false;
}

// Each button says what it asks for, and only while it is offered.
void TestConnectionBar::buttons_follow_the_state()
{
    QFETCH(ConnectionBar::State, state);
    QFETCH(QString, connect_text);
    QFETCH(bool, connect_offered);
    QFETCH(bool, connected);

    // From the other end first, so every button has to change.
    bar->show_state(connected ? ConnectionBar::State::Disconnected : ConnectionBar::State::Connected);
    bar->show_state(state);
    auto *connect_btn = child<QPushButton>("connect_btn");
    auto *disconnect_btn = child<QPushButton>("disconnect_btn");
    auto *refresh_btn = child<QPushButton>("refresh_btn");
    QCOMPARE(connect_btn->text().remove(QLatin1Char('&')), connect_text);
    QCOMPARE(connect_btn->isEnabled(), connect_offered);
    QCOMPARE(disconnect_btn->isEnabled(), connected);
    QCOMPARE(refresh_btn->isEnabled(), connected);

    QSignalSpy connect_asked(bar.get(), &ConnectionBar::connect_requested);
    QSignalSpy disconnect_asked(bar.get(), &ConnectionBar::disconnect_requested);
    QSignalSpy refresh_asked(bar.get(), &ConnectionBar::refresh_requested);
    QTest::keyClick(child<QLineEdit>("pass_input"), Qt::Key_Return);
    QCOMPARE(connect_asked.count(), connect_offered ? 1 : 0);
    for (QPushButton *button : {connect_btn, disconnect_btn, refresh_btn})
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(connect_asked.count(), connect_offered ? 2 : 0);
    QCOMPARE(disconnect_asked.count(), connected ? 1 : 0);
    QCOMPARE(refresh_asked.count(), connected ? 1 : 0);
}

void TestConnectionBar::a_remembered_router_fills_the_fields_data()
{
    QTest::addColumn<bool>("tls_shown"); // before the choice
    QTest::addColumn<StoredConnection>("chosen");

    // The port is the router's even where TLS's toggle would move it.
    QTest::newRow("TLS on the plain API's port")
        << false << router(QStringLiteral("tls.lan"), 8728, true, QStringLiteral("ops"));
    QTest::newRow("the plain API on the TLS port")
        << true << router(QStringLiteral("plain.lan"), 8729, false, QStringLiteral("admin"));
    QTest::newRow("another port") << false << router(QStringLiteral("10.0.0.1"), 9000, true, QStringLiteral("ops"));
}

// A router connected to before is offered by the host field: choosing it
// brings back its port, TLS, user and "Запомни", and no password of another.
void TestConnectionBar::a_remembered_router_fills_the_fields()
{
    QFETCH(bool, tls_shown);
    QFETCH(StoredConnection, chosen);

    // Two routers connected to, the chosen one first, the other most recent.
    for (const StoredConnection &connected :
         {chosen, router(QStringLiteral("other.lan"), 8728, false, QStringLiteral("admin"))}) {
        bar->show_state(ConnectionBar::State::Disconnected);
        child<QLineEdit>("host_input")->setText(connected.host);
        child<QCheckBox>("tls_check")->setChecked(connected.tls);
        child<QSpinBox>("port_input")->setValue(connected.port);
        child<QLineEdit>("user_input")->setText(connected.user);
        child<QLineEdit>("pass_input")->setText(QStringLiteral("pw of ") + connected.host);
        QVERIFY(bar->remember_typed().ok);
    }
    QCOMPARE(bar->remembered_routers().size(), 2);
    QCOMPARE(bar->remembered_routers().at(1).host, chosen.host);

    // The next start shows the most recent router; the other is chosen from the list.
    bar = std::make_unique<ConnectionBar>();
    bar->load_settings();
    QCOMPARE(bar->typed().host, QStringLiteral("other.lan"));
    child<QCheckBox>("tls_check")->setChecked(tls_shown);
    child<QLineEdit>("pass_input")->setText(QStringLiteral("typed for other.lan"));
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    auto *host = child<QLineEdit>("host_input");
    host->setFocus();
    host->clear();
    QTest::keyClicks(host, chosen.host);
    QCompleter *completer = child<QCompleter>("host_completer");
    QAbstractItemView *popup = completer->popup();
    QVERIFY(popup->isVisible());
    QCOMPARE(completer->completionModel()->rowCount(), 1);
    popup->setCurrentIndex(completer->completionModel()->index(0, 0));
    QTest::keyClick(popup, Qt::Key_Return);

    const StoredConnection typed = bar->typed();
    QCOMPARE(typed.host, chosen.host);
    QCOMPARE(typed.port, chosen.port);
    QCOMPARE(typed.tls, chosen.tls);
    QCOMPARE(typed.user, chosen.user);
    QVERIFY(!typed.remember);
    QCOMPARE(typed.password, QString()); // not remembered for it, and not the other's
}

// The window fills the list; only the user's choice is told.
void TestConnectionBar::interfaces_shown_are_no_choice()
{
    QSignalSpy chosen(bar.get(), &ConnectionBar::interface_chosen);
    auto *combo = child<QComboBox>("iface_combo");
    QVERIFY(!combo->isEnabled());
    QVERIFY(!bar->chosen_interface());

    bar->show_interfaces({wg_interface(wg0), wg_interface(wg1)}, 1);
    QVERIFY(combo->isEnabled());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(bar->chosen_interface().value_or(WgInterface()).name, QStringLiteral("wg1"));
    QCOMPARE(bar->interface_at(0).value_or(WgInterface()).name, QStringLiteral("wg0"));
    QVERIFY(!bar->interface_at(2));

    combo->setCurrentIndex(0);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 0);

    bar->show_interfaces({wg_interface(wg1), wg_interface(wg0)}, 1); // read again, the choice kept
    QCOMPARE(bar->chosen_interface().value_or(WgInterface()).name, QStringLiteral("wg0"));
    bar->clear_interfaces();
    QVERIFY(!combo->isEnabled());
    QCOMPARE(combo->count(), 0);
    QVERIFY(!bar->chosen_interface());
    QCOMPARE(chosen.count(), 1);
}

// What the router did not give is said, never left blank as if not read.
void TestConnectionBar::details_say_what_is_missing()
{
    InterfaceDetails details;
    const auto field = [&details](const char *name) {
        return details.findChild<QLineEdit *>(QLatin1String(name))->text();
    };
    details.show_interface(QStringLiteral("wg0"), QString(), QStringLiteral("13231"));
    QCOMPARE(field("iface_name_lbl"), QStringLiteral("wg0"));
    QCOMPARE(field("iface_pub_lbl"), QStringLiteral("<липсва>"));
    QCOMPARE(field("iface_port_lbl"), QStringLiteral("13231"));

    QVERIFY(!details.says_no_address());
    details.show_address(std::nullopt);
    QCOMPARE(field("iface_addr_lbl"), QStringLiteral("<не е намерен адрес>"));
    QVERIFY(details.says_no_address());
    details.clear_interface(); // the address stays until it is read again
    QCOMPARE(field("iface_name_lbl"), QString());
    QVERIFY(details.says_no_address());
    details.show_address(QStringLiteral("10.8.0.1/24"));
    QCOMPARE(field("iface_addr_lbl"), QStringLiteral("10.8.0.1/24"));
    QVERIFY(!details.says_no_address());
    details.clear_address();
    QCOMPARE(field("iface_addr_lbl"), QString());
}

QTEST_MAIN(TestConnectionBar)
#include "tst_connection_bar.moc"

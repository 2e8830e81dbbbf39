// The peer form alone, driven through its public interface and its widgets
// as a user finds them: no window, no router.

#include "configuration.h"
#include "keys.h"
#include "peer_as_read.h"
#include "peer_attributes.h"
#include "peer_fields.h"
#include "peer_form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

// Registers the optional string with Qt's meta-type system, so QTest::addColumn and QFETCH can
// carry it as a data column in fields_give_the_routed_networks.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The key pairs are made once for the whole run. desk_keys belongs to the desk peer below, and
// other_keys stands for a different peer, so the form must tell a peer's own private key from any
// other.
const KeyPair desk_keys = wg_generate_keypair();
const KeyPair other_keys = wg_generate_keypair();

// Builds a fresh record for the desk peer on each call, so a row may remove or replace attributes
// on its copy without touching other rows.
RouterRecord desk()
{
    return {{peer_attr::id, QStringLiteral("*3")},
            {peer_attr::name, QStringLiteral("desk")},
            {peer_attr::comment, QStringLiteral("at the office | 10.8.0.4")},
            {peer_attr::allowed_address, QStringLiteral("10.8.0.4/32,192.168.50.0/24")},
            {peer_attr::public_key, desk_keys.pub_b64},
            {peer_attr::client_address, QStringLiteral("10.8.0.4/24")}};
}

} // namespace

// Qt Test calls init before and cleanup after every test function and every data row. Each slot
// ending in _data supplies the rows for the slot of the same name.
class TestPeerForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loading_a_peer_fills_the_fields_data();
    void loading_a_peer_fills_the_fields();
    void a_new_peer_keeps_the_typed_name_and_key();
    void only_the_peers_own_private_key_stays_data();
    void only_the_peers_own_private_key_stays();
    void save_and_new_keys_wait_for_a_key_or_a_peer_data();
    void save_and_new_keys_wait_for_a_key_or_a_peer();
    void buttons_ask_for_their_flows();
    void fields_give_the_routed_networks_data();
    void fields_give_the_routed_networks();
    void the_client_line_data();
    void the_client_line();

private:
    // Finds a widget inside the form by object name. Callers dereference the result unchecked, so
    // the names here must match those the form gives its widgets.
    QLineEdit *field(const char *name) const { return form->findChild<QLineEdit *>(QLatin1String(name)); }
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(QLatin1String(name)); }
    // Name, comment, address, public key, private key, as the user sees them.
    QStringList shown() const;

    // Owned through unique_ptr so that cleanup destroys the form, and its child widgets with it,
    // between rows.
    std::unique_ptr<PeerForm> form;
};

void TestPeerForm::init()
{
    form = std::make_unique<PeerForm>();
}

void TestPeerForm::cleanup()
{
    form.reset();
}

// Reads the five line edits in a fixed order. The first four match the fields column of
// loading_a_peer_fills_the_fields_data, and the fifth is the private key.
QStringList TestPeerForm::shown() const
{
    QStringList texts;
    for (const char *name : {"peer_name", "peer_comment", "peer_allowed", "peer_pub", "private_key_input"})
        texts.append(field(name)->text());
    return texts;
}

void TestPeerForm::loading_a_peer_fills_the_fields_data()
{
    QTest::addColumn<RouterRecord>("peer");
    QTest::addColumn<bool>("names_in_comments");
    QTest::addColumn<QStringList>("fields"); // name, comment, address, public key

    const QString address = QStringLiteral("10.8.0.4/32,192.168.50.0/24");
    // The unnamed record has no name attribute and carries "desk | " in front of its comment, the
    // shape a router without names uses.
    RouterRecord unnamed = desk();
    unnamed.remove(peer_attr::name);
    unnamed.insert(peer_attr::comment, QStringLiteral("desk | at the office | 10.8.0.4"));
    QTest::newRow("a peer with its name")
        << desk() << false << QStringList{"desk", "at the office | 10.8.0.4", address, desk_keys.pub_b64};
    QTest::newRow("a name of its own where names are kept in comments")
        << desk() << true << QStringList{"desk", "at the office | 10.8.0.4", address, desk_keys.pub_b64};
    QTest::newRow("an older router's name in the comment")
        << unnamed << true << QStringList{"desk", "at the office | 10.8.0.4", address, desk_keys.pub_b64};
    QTest::newRow("a comment with a bar on a router with names")
        << unnamed << false << QStringList{"", "desk | at the office | 10.8.0.4", address, desk_keys.pub_b64};
}

void TestPeerForm::loading_a_peer_fills_the_fields()
{
    QFETCH(RouterRecord, peer);
    QFETCH(bool, names_in_comments);
    QFETCH(QStringList, fields);

    form->load(wg_peer(peer), names_in_comments);
    // Only the first four shown fields are compared, since the private key is not part of this
    // check.
    QCOMPARE(shown().mid(0, 4), fields);
    // The form returns the loaded peer unchanged: reading it back gives the record that went in,
    // even when the name came from the comment.
    QCOMPARE(as_read(form->loaded_peer()), peer);
    QCOMPARE(form->name(), fields.at(0));
}

// A new peer starts from the form as it is: the name and the key typed for
// it stay, nothing of the peer loaded before does.
void TestPeerForm::a_new_peer_keeps_the_typed_name_and_key()
{
    form->load(wg_peer(desk()));
    field("peer_name")->setText(QStringLiteral("laptop"));
    field("private_key_input")->setText(other_keys.priv_b64);

    // Loading no peer empties the comment, address, public key and client line. It keeps the typed
    // name and private key, and the form then holds no listed peer.
    form->load(std::nullopt);
    QCOMPARE(shown(), (QStringList{"laptop", "", "", "", other_keys.priv_b64}));
    QCOMPARE(field("peer_client_lbl")->text(), QString());
    QVERIFY(!is_listed(form->loaded_peer()));

    // Nothing of a router: the name goes too, the key stays.
    field("private_key_input")->setText(desk_keys.priv_b64);
    form->load(wg_peer(desk()));
    form->clear();
    QCOMPARE(shown(), (QStringList{"", "", "", "", desk_keys.priv_b64}));
    QVERIFY(!is_listed(form->loaded_peer()));
}

void TestPeerForm::only_the_peers_own_private_key_stays_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    // A key typed before the load stays only when it is the private half of the loaded peer's
    // public key. Any other text, a valid key or not, is erased from the field and from
    // private_key().
    QTest::newRow("its own") << desk_keys.priv_b64 << desk_keys.priv_b64;
    QTest::newRow("another peer's") << other_keys.priv_b64 << "";
    QTest::newRow("not a key") << "not-a-key" << "";
    QTest::newRow("none") << "" << "";
}

void TestPeerForm::only_the_peers_own_private_key_stays()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    field("private_key_input")->setText(typed);
    form->load(wg_peer(desk()));
    QCOMPARE(field("private_key_input")->text(), kept);
    QCOMPARE(form->private_key(), kept);
}

void TestPeerForm::save_and_new_keys_wait_for_a_key_or_a_peer_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("new_keys");

    // Each row lists step words that the test replays in order. save and new_keys are the expected
    // enabled states of update_btn and new_keys_btn at the end. Save needs a typed key or a loaded
    // peer, and new keys needs a loaded peer.
    QTest::newRow("an empty form") << QStringList{} << false << false;
    QTest::newRow("a typed private key") << QStringList{"type key"} << true << false;
    QTest::newRow("a key typed and taken out") << QStringList{"type key", "erase key"} << false << false;
    QTest::newRow("a loaded peer") << QStringList{"load"} << true << true;
    // The loaded peer's public key is a key too.
    QTest::newRow("a key typed and taken out beside a loaded peer")
        << QStringList{"load", "type key", "erase key"} << true << true;
    QTest::newRow("a new peer after a loaded one") << QStringList{"load", "new"} << false << false;
    QTest::newRow("a key typed for the new peer") << QStringList{"load", "new", "type key"} << true << false;
    QTest::newRow("nothing of a router") << QStringList{"load", "clear"} << false << false;
    QTest::newRow("a client generated") << QStringList{"generate"} << true << false;
    QTest::newRow("a registered client, the list made anew")
        << QStringList{"generate", "new", "offer"} << true << false;
}

void TestPeerForm::save_and_new_keys_wait_for_a_key_or_a_peer()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, save);
    QFETCH(bool, new_keys);

    QLineEdit *key = field("private_key_input");
    for (const QString &step : steps) {
        if (step == QLatin1String("type key")) {
            // Each row pairs "erase key" with an earlier "type key" on an empty field. One
            // character and one Backspace therefore leave the field empty again.
            QTest::keyClicks(key, QStringLiteral("k"));
        } else if (step == QLatin1String("erase key")) {
            QTest::keyClick(key, Qt::Key_Backspace);
        } else if (step == QLatin1String("load")) {
            form->load(wg_peer(desk()));
        } else if (step == QLatin1String("new")) {
            form->load(std::nullopt);
        } else if (step == QLatin1String("clear")) {
            form->clear();
        } else if (step == QLatin1String("generate")) {
            form->show_generated(other_keys, QStringLiteral("made here"), QStringLiteral("10.8.0.9/32"));
        } else if (step == QLatin1String("offer")) {
            form->offer_save();
        } else {
            // An unknown step word fails the row with that word as the message, so a misspelt step
            // cannot pass silently.
            QFAIL(qPrintable(step));
        }
    }
    QCOMPARE(button("update_btn")->isEnabled(), save);
    QCOMPARE(button("new_keys_btn")->isEnabled(), new_keys);
}

// Each button asks the window for its flow, and only while it is enabled.
void TestPeerForm::buttons_ask_for_their_flows()
{
    // The spies count emissions. A click on a disabled QPushButton emits nothing, so the counts
    // show which of the three buttons were enabled.
    QSignalSpy generate(form.get(), &PeerForm::generate_requested);
    QSignalSpy save(form.get(), &PeerForm::save_requested);
    QSignalSpy new_keys(form.get(), &PeerForm::new_keys_requested);
    const auto press_all = [this] {
        for (const char *name : {"gen_btn", "update_btn", "new_keys_btn"})
            button(name)->click();
    };

    // On an empty form with generation off, all three buttons are disabled and no signal fires.
    form->set_generate_enabled(false);
    press_all();
    QCOMPARE((QList<int>{generate.count(), save.count(), new_keys.count()}), (QList<int>{0, 0, 0}));

    // With generation on and desk loaded, each button fires its own signal exactly once.
    form->set_generate_enabled(true);
    form->load(wg_peer(desk()));
    press_all();
    QCOMPARE((QList<int>{generate.count(), save.count(), new_keys.count()}), (QList<int>{1, 1, 1}));
}

void TestPeerForm::fields_give_the_routed_networks_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("iface_addr");
    QTest::addColumn<std::optional<QString>>("held_address");
    QTest::addColumn<std::optional<QString>>("routes");

    // none is an absent value, distinct from an empty string: the form gives no address or routes
    // at all.
    const std::optional<QString> none;
    const QString iface = QStringLiteral("10.8.0.1/24");
    QTest::newRow("the host alone") << "" << " 10.8.0.5/32 " << iface << std::optional<QString>("10.8.0.5/32")
                                    << std::optional<QString>("");
    QTest::newRow("the host and a network")
        << "" << "10.8.0.5/32, 192.168.50.0/24" << iface
        << std::optional<QString>("10.8.0.5/32, 192.168.50.0/24") << std::optional<QString>("192.168.50.0/24");
    QTest::newRow("a host outside the interface's subnet")
        << "" << "10.8.0.5/32, 10.9.0.7/32" << iface << std::optional<QString>("10.8.0.5/32, 10.9.0.7/32")
        << std::optional<QString>("10.9.0.7/32");
    QTest::newRow("a comment without an address") << "at home" << "" << iface << std::optional<QString>("") << none;
    QTest::newRow("neither") << "" << "" << iface << none << none;
}

void TestPeerForm::fields_give_the_routed_networks()
{
    QFETCH(QString, comment);
    QFETCH(QString, address);
    QFETCH(QString, iface_addr);
    QFETCH(std::optional<QString>, held_address);
    QFETCH(std::optional<QString>, routes);

    // The name is typed with spaces around it, and fields trims it to "desk" in every row.
    QTest::keyClicks(field("peer_name"), QStringLiteral(" desk "));
    QTest::keyClicks(field("peer_comment"), comment);
    QTest::keyClicks(field("peer_allowed"), address);
    const PeerFields fields = form->fields(iface_addr);
    QCOMPARE(fields.name, std::optional<QString>("desk"));
    QCOMPARE(fields.address, held_address);
    QCOMPARE(fields.routes, routes);
}

void TestPeerForm::the_client_line_data()
{
    QTest::addColumn<RouterRecord>("held"); // the client's attributes on the peer
    QTest::addColumn<QString>("line");

    QTest::newRow("none (an older router)") << RouterRecord{} << "";
    QTest::newRow("the addresses, spaced")
        << RouterRecord{{peer_attr::client_address, QStringLiteral("10.8.0.4/24,fd00:8::4/64")}}
        << "10.8.0.4/24, fd00:8::4/64";
    // Parts are joined with " · ", each comma list gets a space after its commas, and the DNS part
    // is prefixed "DNS". Absent parts are skipped, as the DNS-alone row shows.
    QTest::newRow("all of it")
        << RouterRecord{{peer_attr::client_address, QStringLiteral("10.8.0.4/24")},
                        {peer_attr::client_dns, QStringLiteral("1.1.1.1,9.9.9.9")},
                        {peer_attr::client_endpoint, QStringLiteral("vpn.example.com:51820")},
                        {peer_attr::client_keepalive, QStringLiteral("25s")}}
        << "10.8.0.4/24 · DNS 1.1.1.1, 9.9.9.9 · vpn.example.com:51820 · 25s";
    QTest::newRow("a DNS alone") << RouterRecord{{peer_attr::client_dns, QStringLiteral("8.8.8.8")}} << "DNS 8.8.8.8";
}

// The line starts at its beginning however long it is; the pointer shows it whole.
void TestPeerForm::the_client_line()
{
    QFETCH(RouterRecord, held);
    QFETCH(QString, line);

    // Desk's client_address is removed first, so only the row's attributes describe the client.
    // insert overwrites any key desk already holds.
    RouterRecord peer = desk();
    peer.remove(peer_attr::client_address);
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        peer.insert(it.key(), it.value());
    QLineEdit *client = field("peer_client_lbl");
    form->load(wg_peer(peer));
    QCOMPARE(client->text(), line);
    // The tooltip repeats the full text. The cursor at 0 keeps the start visible when the line is
    // wider than the field.
    QCOMPARE(client->toolTip(), line);
    QCOMPARE(client->cursorPosition(), 0);

    // A new peer's form keeps nothing of it.
    form->load(std::nullopt);
    QCOMPARE(client->text(), QString());
}

// QTEST_MAIN provides main. The moc include supplies the meta-object code for the Q_OBJECT class
// defined in this .cpp.
QTEST_MAIN(TestPeerForm)
#include "tst_peer_form.moc"

// Browsing the router's interfaces and peers: a real window on the simulated
// router, every list change made as a user's choice, every box answered.

#include "workflow_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

// Builds a MainWindow through WorkflowFixture on a RouterSim and checks how it browses the
// simulated router's interfaces and peers. Each test seeds the simulator, then refreshes, chooses
// list entries or presses the refresh button. It then checks the labels, edits, the window's
// fields, the buttons, the message boxes recorded and the commands the router received. Every test
// builds its own fixture, so no state passes between tests. Data-driven tests pair a _data slot
// that fills rows with a slot that fetches them in the same column order; the metatypes and
// toString below let QTest carry and print the custom types.
Q_DECLARE_METATYPE(SeenBox)

namespace {

using RouterChange = std::function<void(RouterSim &)>;

// The .id of the first item of `path` whose `attribute` is `value`.
QString id_where(const RouterSim &sim, const QString &path, const QString &attribute, const QString &value)
{
    for (const RouterRecord &item : sim.items(path))
        if (item.value(attribute) == value)
            return item.value(QStringLiteral(".id"));
    return QString();
}

// Three distinct public keys so interfaces and peers can be told apart; entries and labels are
// expected to show only the first eight characters plus an ellipsis, for example key_b listed as
// wyE0DBOl…
const QString key_a = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");
const QString key_b = QStringLiteral("wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=");
const QString key_c = QStringLiteral("mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=");

// The information box expected whenever the chosen interface has no public key; tests compare it,
// in order, against the boxes the fixture records, so the window's wording must match this text
// exactly.
const SeenBox no_key_note{
    QMessageBox::Information, QStringLiteral("Бележка"),
    QStringLiteral("Публичният ключ на избрания WG интерфейс не бе прочетен. Конфигурацията ще "
                   "се генерира, но без PublicKey (server).")};

} // namespace

// The peer part of the window as the user sees it.
struct PeerFields {
    // The plain texts of the four peer edits; a default-constructed value has all four empty,
    // which is what the tests expect after a refresh or a fresh fill.
    QString name, comment, allowed, pub;
    // Field-by-field equality so QCOMPARE can compare whole PeerFields values.
    bool operator==(const PeerFields &o) const
    {
        return name == o.name && comment == o.comment && allowed == o.allowed && pub == o.pub;
    }
};

// Reads the four edits at the moment of the call, so a test must take it after the step whose
// effect it checks.
static PeerFields peer_fields(const MainWindow &w)
{
    return {parts(w).peer_name->text(), parts(w).peer_comment->text(), parts(w).peer_allowed->text(), parts(w).peer_pub->text()};
}


// QTest calls this overload to print both sides of a failed PeerFields comparison and frees the
// returned buffer itself, hence the qstrdup copy of the UTF-8 text, e.g. {p | c |  | abc}.
char *toString(const PeerFields &f)
{
    return qstrdup(QStringLiteral("{%1 | %2 | %3 | %4}")
                       .arg(f.name, f.comment, f.allowed, f.pub)
                       .toUtf8()
                       .constData());
}

// Registered so QTest::addColumn and QFETCH accept these types in data rows, as SeenBox is above.
Q_DECLARE_METATYPE(PeerFields)
Q_DECLARE_METATYPE(RouterChange)

class TestBrowse : public QObject {
    Q_OBJECT

private slots:
    void refresh_lists_the_demo_router();
    void no_peer_is_chosen_after_a_fill();
    void choosing_a_peer_loads_it_data();
    void choosing_a_peer_loads_it();
    void the_new_peer_entry_keeps_name_and_private_key();
    void interface_details_data();
    void interface_details();
    void another_interface_keeps_name_and_private_key();
    void a_refresh_without_interfaces_keeps_the_old_peer_list();
    void the_refresh_button_keeps_the_chosen_interface_data();
    void the_refresh_button_keeps_the_chosen_interface();
    void a_choice_made_while_blocked_is_never_replayed();
    void refresh_without_a_connection_only_clears();
    void the_client_the_router_keeps_data();
    void the_client_the_router_keeps();
};

void TestBrowse::refresh_lists_the_demo_router()
{
    WorkflowFixture f;
    // Text typed before connecting, so the test can show that the refresh clears the peer name and
    // the configuration.
    parts(f.w).peer_name->setText(QStringLiteral("typed"));
    parts(f.w).conf_text->setPlainText(QStringLiteral("[Interface]"));
    f.connect();
    // Forgets the connect's traffic so commands() below holds only what on_refresh_all sent.
    f.sim.clear_received();
    f.w.on_refresh_all();

    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    // One entry for the demo's single interface: name, the first eight key characters with an
    // ellipsis, and the port, joined by a bar with two spaces on each side.
    QCOMPARE(entries(parts(f.w).iface_combo), QStringList{"wg-demo  |  pR6g5Yx2…  |  13231"});
    QVERIFY(parts(f.w).iface_combo->isEnabled());
    QCOMPARE(parts(f.w).iface_combo->currentIndex(), 0);
    // The entry carries the parsed interface as item data; its id must match the simulator's
    // record, not just its name.
    const WgInterface shown = parts(f.w).iface_combo->itemData(0).value<WgInterface>();
    QCOMPARE(shown.id, peer_id(f.sim.items(demo::interfaces).at(0)));
    QCOMPARE(shown.name, demo::iface);
    QCOMPARE(parts(f.w).iface_name_lbl->text(), demo::iface);
    QCOMPARE(parts(f.w).iface_pub_lbl->text(), demo::iface_pub);
    QCOMPARE(parts(f.w).iface_port_lbl->text(), demo::iface_port);
    QCOMPARE(parts(f.w).iface_addr_lbl->text(), demo::iface_addr);
    // The chosen interface's name, key, port and address are kept in window fields as well as
    // shown in labels, so both are checked.
    QCOMPARE(parts(f.w).interface_name, demo::iface);
    QCOMPARE(parts(f.w).server_pub, demo::iface_pub);
    QCOMPARE(parts(f.w).server_port, demo::iface_port);
    QCOMPARE(parts(f.w).iface_addr, demo::iface_addr);

    // Each entry reads name | comment | allowed address | key prefix; the demo comments themselves
    // contain a bar, so these entries show five segments, followed by the create entry.
    QCOMPARE(peer_entries(f.w),
             (QStringList{QStringLiteral("laptop | Лаптоп | Клиентско устройство с IP: 10.8.0.2 | "
                                         "10.8.0.2/32 | wyE0DBOl…"),
                          QStringLiteral("phone | Телефон | Клиентско устройство с IP: 10.8.0.3 | "
                                         "10.8.0.3/32 | mvfg5jaR…"),
                          QStringLiteral("<Създай нов peer>")}));
    QVERIFY(parts(f.w).peer_table->isEnabled());
    QCOMPARE(parts(f.w).peer_model->rowCount(), 2); // "<Създай нов peer>" is no peer

    // A refresh starts the peer part afresh, the name included.
    QCOMPARE(peer_fields(f.w), PeerFields());
    QVERIFY(parts(f.w).conf_text->toPlainText().isEmpty());
    QVERIFY(!parts(f.w).copy_btn->isEnabled());
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    QVERIFY(!parts(f.w).update_btn->isEnabled());

    // The peers of the chosen interface alone.
    QCOMPARE(f.commands(), (QList<QStringList>{{"/interface/wireguard/print"}} + address_reads(demo::iface)
                            + QList<QStringList>{{"/interface/wireguard/peers/print", "?interface=" + demo::iface}}));
}

void TestBrowse::no_peer_is_chosen_after_a_fill()
{
    WorkflowFixture f;
    f.connect_and_refresh();
    // The simulator's peers in list order, so entry 0 is laptop and entry 1 is phone.
    const QList<RouterRecord> peers = f.sim.items(demo::peers);

    // -1 means the fill left no entry chosen; the fields stay empty and Update stays off until the
    // user picks one.
    QCOMPARE(chosen_peer_entry(f.w), -1);
    QCOMPARE(peer_fields(f.w), PeerFields());
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QVERIFY(!parts(f.w).update_btn->isEnabled());

    // The first peer loads at the first choice, and choosing it again changes nothing.
    f.choose_peer(0);
    QCOMPARE(parts(f.w).current_peer, peers.at(0));
    // Edits the comment and then chooses the same entry again: the edit must survive, so choosing
    // the entry already chosen does not reload the peer.
    parts(f.w).peer_comment->setText(QStringLiteral("typed"));
    f.choose_peer(0);
    QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("typed"));
    // Moving to another entry and back does reload, so the typed comment gives way to the
    // record's.
    f.choose_peer(1);
    QCOMPARE(parts(f.w).current_peer, peers.at(1));
    f.choose_peer(0);
    QCOMPARE(parts(f.w).current_peer, peers.at(0));
    QCOMPARE(chosen_peer_entry(f.w), 0);
    // The comment edit holds the whole comment including its inner bar, and the key edit the full
    // key, not the listed prefix.
    QCOMPARE(peer_fields(f.w),
             (PeerFields{"laptop", QStringLiteral("Лаптоп | Клиентско устройство с IP: 10.8.0.2"),
                         "10.8.0.2/32", "wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI="}));
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestBrowse::choosing_a_peer_loads_it_data()
{
    QTest::addColumn<RouterRecord>("peer");
    QTest::addColumn<QString>("label");
    QTest::addColumn<PeerFields>("fields");

    // Name and comment are trimmed in both the entry and the fields, whitespace and tab alike; the
    // address and key pass through as read.
    QTest::newRow("name and comment trimmed, address and key as read")
        << RouterRecord{{"name", "  laptop "}, {"comment", "\tнота "},
                        {"allowed-address", "10.0.0.2/32"}, {"public-key", key_b}}
        << QStringLiteral("laptop | нота | 10.0.0.2/32 | wyE0DBOl…")
        << PeerFields{"laptop", QStringLiteral("нота"), "10.0.0.2/32", key_b};
    // A name of spaces trims to empty: the entry shows a placeholder name, but the name field
    // stays empty.
    QTest::newRow("name only spaces")
        << RouterRecord{{"name", "   "}, {"allowed-address", "10.0.0.2/32"}, {"public-key", key_b}}
        << "<без име> |  | 10.0.0.2/32 | wyE0DBOl…"
        << PeerFields{"", "", "10.0.0.2/32", key_b};
    QTest::newRow("no comment")
        << RouterRecord{{"name", "p"}, {"allowed-address", "10.0.0.2/32"}, {"public-key", key_b}}
        << "p |  | 10.0.0.2/32 | wyE0DBOl…" << PeerFields{"p", "", "10.0.0.2/32", key_b};
    // A key shorter than eight characters is shown whole, still followed by the ellipsis, so abc
    // is listed as abc…; with no address that segment is empty.
    QTest::newRow("short key shown whole")
        << RouterRecord{{"name", "p"}, {"comment", "c"}, {"public-key", "abc"}}
        << "p | c |  | abc…" << PeerFields{"p", "c", "", "abc"};
    // The allowed-addresses and public key spellings are read like allowed-address and public-key;
    // a comma list of addresses stays one string.
    QTest::newRow("alternative spellings")
        << RouterRecord{{"name", "p"}, {"allowed-addresses", "10.0.0.2/32,fd00::2/128"},
                        {"public key", key_b}}
        << "p |  | 10.0.0.2/32,fd00::2/128 | wyE0DBOl…"
        << PeerFields{"p", "", "10.0.0.2/32,fd00::2/128", key_b};
}

void TestBrowse::choosing_a_peer_loads_it()
{
    QFETCH(RouterRecord, peer);
    QFETCH(QString, label);
    QFETCH(PeerFields, fields);

    // Empty content, so wg0 with its one address and two peers is the whole router.
    WorkflowFixture f(WorkflowFixture::Content::Empty);
    f.sim.add_item(demo::interfaces, {{"name", "wg0"}, {"public-key", key_a}, {"listen-port", "51820"}});
    f.sim.add_item(demo::addresses, {{"address", "10.0.0.1/24"}, {"interface", "wg0"}});
    // The row's record is tied to wg0 here so rows need not repeat it; it is added first, so it
    // becomes entry 0.
    RouterRecord on_wg0 = peer;
    on_wg0.insert(QStringLiteral("interface"), QStringLiteral("wg0"));
    f.sim.add_item(demo::peers, on_wg0);
    // A second peer lets the test choose entry 1 and then 0, showing that loading entry 0 replaces
    // whatever entry 1 put in the fields.
    f.sim.add_item(demo::peers, {{"interface", "wg0"}, {"name", "other"}, {"public-key", key_c}});
    f.connect_and_refresh();
    // Typed before any choice, so the check at the end shows that loading overwrites it.
    parts(f.w).peer_name->setText(QStringLiteral("typed"));

    QCOMPARE(peer_entries(f.w).value(0), label);
    f.choose_peer(1);
    f.choose_peer(0);
    QCOMPARE(peer_fields(f.w), fields);
    QCOMPARE(parts(f.w).current_peer, f.sim.items(demo::peers).at(0));
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestBrowse::the_new_peer_entry_keeps_name_and_private_key()
{
    WorkflowFixture f;
    f.connect_and_refresh();
    f.choose_peer(1);
    // A private key and a configuration are put in place so the test can tell what choosing the
    // create entry keeps and what it clears.
    parts(f.w).private_key_input->setText(QStringLiteral("my private key"));
    parts(f.w).conf_text->setPlainText(QStringLiteral("[Interface]\nAddress = 10.8.0.9/24"));
    // Confirms that Copy was available before the switch, so its being disabled afterwards is a
    // change.
    QVERIFY(parts(f.w).copy_btn->isEnabled());

    // Entry 2 is the create entry: no peer stays chosen, the loaded name and the private key stay,
    // and comment, address, key, configuration, Copy and Save are cleared.
    f.choose_peer(2);
    QCOMPARE(chosen_peer_entry(f.w), -1);
    QCOMPARE(peer_fields(f.w), (PeerFields{"phone", "", "", ""}));
    QCOMPARE(parts(f.w).private_key_input->text(), QStringLiteral("my private key"));
    QVERIFY(parts(f.w).current_peer.isEmpty());
    // Disabled although a private key is typed: the handler's setting stands.
    QVERIFY(!parts(f.w).update_btn->isEnabled());
    QVERIFY(parts(f.w).conf_text->toPlainText().isEmpty());
    QVERIFY(!parts(f.w).copy_btn->isEnabled());
    QVERIFY(!parts(f.w).save_btn->isEnabled());
    QVERIFY(parts(f.w).gen_btn->isEnabled());
}

void TestBrowse::interface_details_data()
{
    QTest::addColumn<RouterRecord>("iface");
    QTest::addColumn<bool>("with_address");
    QTest::addColumn<bool>("with_peer");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("shown"); // name, key, port, address fields
    QTest::addColumn<QStringList>("state"); // interface_name, server_pub, server_port, iface_addr
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("peers_enabled");
    QTest::addColumn<QList<SeenBox>>("boxes");

    // The text placed in the address label before the refresh, so the no-name row can show that
    // the label survives.
    const QString old_addr = QStringLiteral("192.0.2.1/24 (before)");
    const RouterRecord full{{"name", "wg0"}, {"public-key", key_a}, {"listen-port", "13231"}};

    // With no peers the list holds one note entry instead of the create entry and stays disabled.
    QTest::newRow("everything, no peers")
        << full << true << false << "wg0  |  pR6g5Yx2…  |  13231"
        << QStringList{"wg0", key_a, "13231", "10.0.0.1/24"}
        << QStringList{"wg0", key_a, "13231", "10.0.0.1/24"}
        << QStringList{QStringLiteral("Няма peers за този интерфейс")} << false << QList<SeenBox>();
    // A missing listen port falls back to 51820 in the entry, the port label and the server_port
    // field alike.
    QTest::newRow("no listen port")
        << RouterRecord{{"name", "wg0"}, {"public-key", key_a}} << true << true
        << "wg0  |  pR6g5Yx2…  |  51820"
        << QStringList{"wg0", key_a, "51820", "10.0.0.1/24"}
        << QStringList{"wg0", key_a, "51820", "10.0.0.1/24"}
        << QStringList{"p |  |  | wyE0DBOl…", QStringLiteral("<Създай нов peer>")} << true
        << QList<SeenBox>();
    // A missing key leaves only the ellipsis in the entry and a placeholder in the label, while
    // server_pub stays empty and the key note shows.
    QTest::newRow("no public key")
        << RouterRecord{{"name", "wg0"}, {"listen-port", "13231"}} << true << true
        << "wg0  |  …  |  13231"
        << QStringList{"wg0", QStringLiteral("<липсва>"), "13231", "10.0.0.1/24"}
        << QStringList{"wg0", "", "13231", "10.0.0.1/24"}
        << QStringList{"p |  |  | wyE0DBOl…", QStringLiteral("<Създай нов peer>")} << true
        << QList<SeenBox>{no_key_note};
    // A missing address puts a placeholder in the label, leaves iface_addr empty and shows the
    // address note.
    QTest::newRow("no address: a note, no client address")
        << full << false << true << "wg0  |  pR6g5Yx2…  |  13231"
        << QStringList{"wg0", key_a, "13231", QStringLiteral("<не е намерен адрес>")}
        << QStringList{"wg0", key_a, "13231", ""}
        << QStringList{"p |  |  | wyE0DBOl…", QStringLiteral("<Създай нов peer>")} << true
        << QList<SeenBox>{box::no_address_note};
    // With both missing, two boxes show and the address note comes first, so their order is part
    // of the check.
    QTest::newRow("neither address nor key: the address note first")
        << RouterRecord{{"name", "wg0"}} << false << true << "wg0  |  …  |  51820"
        << QStringList{"wg0", QStringLiteral("<липсва>"), "51820",
                       QStringLiteral("<не е намерен адрес>")}
        << QStringList{"wg0", "", "51820", ""}
        << QStringList{"p |  |  | wyE0DBOl…", QStringLiteral("<Създай нов peer>")} << true
        << QList<SeenBox>{box::no_address_note, no_key_note};
    // Without a name nothing is asked of the router: no list, the old address stays.
    QTest::newRow("no name")
        << RouterRecord{{"public-key", key_a}, {"listen-port", "13231"}} << true << true
        << QStringLiteral("<без име>  |  pR6g5Yx2…  |  13231")
        << QStringList{QStringLiteral("<липсва>"), key_a, "13231", old_addr}
        << QStringList{"", key_a, "13231", ""} << QStringList() << false << QList<SeenBox>();
}

void TestBrowse::interface_details()
{
    QFETCH(RouterRecord, iface);
    QFETCH(bool, with_address);
    QFETCH(bool, with_peer);
    QFETCH(QString, label);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, state);
    QFETCH(QStringList, listed);
    QFETCH(bool, peers_enabled);
    QFETCH(QList<SeenBox>, boxes);

    WorkflowFixture f(WorkflowFixture::Content::Empty);
    f.sim.add_item(demo::interfaces, iface);
    if (with_address)
        f.sim.add_item(demo::addresses, {{"address", "10.0.0.1/24"}, {"interface", "wg0"}});
    if (with_peer)
        f.sim.add_item(demo::peers, {{"interface", "wg0"}, {"name", "p"}, {"public-key", key_b}});
    // Seeded so the no-name row can show the label untouched; every other row overwrites it.
    parts(f.w).iface_addr_lbl->setText(QStringLiteral("192.0.2.1/24 (before)"));
    // A typed private key that every row's refresh must leave in place.
    parts(f.w).private_key_input->setText(QStringLiteral("typed key"));
    f.connect_and_refresh();

    // Compared in order, so each row's list also fixes the sequence of the boxes.
    QCOMPARE(f.boxes.seen(), boxes);
    QCOMPARE(entries(parts(f.w).iface_combo), QStringList{label});
    QVERIFY(parts(f.w).iface_combo->isEnabled());
    QCOMPARE((QStringList{parts(f.w).iface_name_lbl->text(), parts(f.w).iface_pub_lbl->text(),
                          parts(f.w).iface_port_lbl->text(), parts(f.w).iface_addr_lbl->text()}),
             shown);
    QCOMPARE((QStringList{parts(f.w).interface_name, parts(f.w).server_pub, parts(f.w).server_port, parts(f.w).iface_addr}),
             state);
    QCOMPARE(peer_entries(f.w), listed);
    QCOMPARE(parts(f.w).peer_table->isEnabled(), peers_enabled);
    QCOMPARE(peer_fields(f.w), PeerFields());
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    QVERIFY(!parts(f.w).update_btn->isEnabled());
    QCOMPARE(parts(f.w).private_key_input->text(), QStringLiteral("typed key"));
}

void TestBrowse::another_interface_keeps_name_and_private_key()
{
    WorkflowFixture f;
    // A second interface with its own address and peer, added after the demo content so it becomes
    // entry 1.
    f.sim.add_item(demo::interfaces, {{"name", "wg-b"}, {"public-key", key_c}, {"listen-port", "51821"}});
    f.sim.add_item(demo::addresses, {{"address", "10.9.0.1/24"}, {"interface", "wg-b"}});
    f.sim.add_item(demo::peers, {{"interface", "wg-b"}, {"name", "tablet"}, {"public-key", key_a}});
    f.connect_and_refresh();
    f.choose_peer(1);
    parts(f.w).private_key_input->setText(QStringLiteral("my private key"));
    parts(f.w).conf_text->setPlainText(QStringLiteral("[Interface]"));
    // Clears received commands so commands() below shows only what the interface switch sent.
    f.sim.clear_received();

    // Switching loads wg-b's details and peers, keeps the name loaded from phone and the private
    // key, and clears the loaded peer, the other peer fields and the configuration.
    f.choose_iface(1);
    QCOMPARE(parts(f.w).interface_name, QStringLiteral("wg-b"));
    QCOMPARE(parts(f.w).server_pub, key_c);
    QCOMPARE(parts(f.w).server_port, QStringLiteral("51821"));
    QCOMPARE(parts(f.w).iface_addr, QStringLiteral("10.9.0.1/24"));
    QCOMPARE(parts(f.w).iface_addr_lbl->text(), QStringLiteral("10.9.0.1/24"));
    QCOMPARE(peer_entries(f.w),
             (QStringList{"tablet |  |  | pR6g5Yx2…", QStringLiteral("<Създай нов peer>")}));
    QCOMPARE(peer_fields(f.w), (PeerFields{"phone", "", "", ""}));
    QCOMPARE(parts(f.w).private_key_input->text(), QStringLiteral("my private key"));
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QVERIFY(!parts(f.w).update_btn->isEnabled());
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    QVERIFY(parts(f.w).conf_text->toPlainText().isEmpty());
    QVERIFY(!parts(f.w).copy_btn->isEnabled());
    // The switch reads wg-b's addresses and peers but not the interface list again.
    QCOMPARE(f.commands(), address_reads(QStringLiteral("wg-b"))
                               + QList<QStringList>({{"/interface/wireguard/peers/print", "?interface=wg-b"}}));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestBrowse::a_refresh_without_interfaces_keeps_the_old_peer_list()
{
    WorkflowFixture f;
    f.connect_and_refresh();
    const QStringList old_entries = peer_entries(f.w);
    // Entry 1 is phone; kept to show that the old list still loads it after the refresh finds no
    // interfaces.
    const RouterRecord phone = f.sim.items(demo::peers).at(1);
    f.choose_peer(1);
    parts(f.w).private_key_input->setText(QStringLiteral("my private key"));
    // Removing every interface makes the next refresh find none.
    f.sim.clear_items(demo::interfaces);

    // The chosen interface is gone: "Обнови" reads everything anew.
    parts(f.w).refresh_btn->setEnabled(true);
    QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton);
    // The no-interfaces box is the only box; the interface list empties and is disabled.
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::no_interfaces});
    QCOMPARE(parts(f.w).iface_combo->count(), 0);
    QVERIFY(!parts(f.w).iface_combo->isEnabled());
    // Name, key and port labels clear while the address label keeps its old text; server_port
    // falls back to 51820.
    QCOMPARE((QStringList{parts(f.w).iface_name_lbl->text(), parts(f.w).iface_pub_lbl->text(),
                          parts(f.w).iface_port_lbl->text(), parts(f.w).iface_addr_lbl->text()}),
             (QStringList{"", "", "", demo::iface_addr}));
    QCOMPARE((QStringList{parts(f.w).interface_name, parts(f.w).server_pub, parts(f.w).server_port, parts(f.w).iface_addr}),
             (QStringList{"", "", "51820", ""}));
    QCOMPARE(peer_fields(f.w), PeerFields());
    QVERIFY(parts(f.w).current_peer.isEmpty());
    // Generate is disabled with no interface, while the typed private key survives.
    QVERIFY(!parts(f.w).gen_btn->isEnabled());
    QVERIFY(!parts(f.w).update_btn->isEnabled());
    QCOMPARE(parts(f.w).private_key_input->text(), QStringLiteral("my private key"));

    // The old list stays as it was, and its entries still load their peers.
    QCOMPARE(peer_entries(f.w), old_entries);
    QVERIFY(parts(f.w).peer_table->isEnabled());
    // Entry 0 and then 1, so loading phone follows a real change of choice.
    f.choose_peer(0);
    f.choose_peer(1);
    QCOMPARE(parts(f.w).current_peer, phone);
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("phone"));
    QVERIFY(parts(f.w).update_btn->isEnabled());
}

void TestBrowse::the_refresh_button_keeps_the_chosen_interface_data()
{
    QTest::addColumn<RouterChange>("change");
    QTest::addColumn<QStringList>("details"); // name, key, port, address as the details show them
    QTest::addColumn<QList<SeenBox>>("boxes"); // of two presses
    // What the details show while wg-b is unchanged: name, key_c, port 51821 and its address.
    const QStringList wg_b{"wg-b", key_c, "51821", "10.9.0.1/24"};
    // A lambda that changes nothing: two presses must leave the details as they were and show no
    // box.
    QTest::newRow("nothing changed") << RouterChange([](RouterSim &) {}) << wg_b << QList<SeenBox>();
    // The router changes wg-b's port and address; the presses must show the new values while wg-b
    // stays chosen.
    QTest::newRow("its port and address changed")
        << RouterChange([](RouterSim &sim) {
               QVERIFY(sim.set_item(demo::interfaces, id_where(sim, demo::interfaces, "name", "wg-b"),
                                    {{"listen-port", "51900"}}));
               QVERIFY(sim.set_item(demo::addresses, id_where(sim, demo::addresses, "interface", "wg-b"),
                                    {{"address", "10.9.0.2/24"}}));
           })
        << QStringList{"wg-b", key_c, "51900", "10.9.0.2/24"} << QList<SeenBox>();
    // A new interface appended after wg-b does not move the choice; the list must grow to as many
    // entries as the simulator holds, here three.
    QTest::newRow("another interface added")
        << RouterChange([](RouterSim &sim) {
               sim.add_item(demo::interfaces, {{"name", "wg-c"}, {"public-key", key_b}});
           })
        << wg_b << QList<SeenBox>();
    // Told once, not at every press.
    QTest::newRow("its address removed")
        << RouterChange([](RouterSim &sim) {
               QVERIFY(sim.remove_item(demo::addresses, id_where(sim, demo::addresses, "interface", "wg-b")));
           })
        << QStringList{"wg-b", key_c, "51821", "<не е намерен адрес>"} << QList<SeenBox>{box::no_address_note};
    // An empty public-key attribute counts as no key: the label shows the placeholder, the entry
    // only the ellipsis, and the key note is expected once.
    QTest::newRow("its key removed")
        << RouterChange([](RouterSim &sim) {
               QVERIFY(sim.set_item(demo::interfaces, id_where(sim, demo::interfaces, "name", "wg-b"),
                                    {{"public-key", ""}}));
           })
        << QStringList{"wg-b", "<липсва>", "51821", "10.9.0.1/24"} << QList<SeenBox>{no_key_note};
}

// "Обнови" reads the interfaces and the chosen one's details anew; the chosen
// interface, the loaded peer and what was typed stay.
void TestBrowse::the_refresh_button_keeps_the_chosen_interface()
{
    QFETCH(RouterChange, change);
    QFETCH(QStringList, details);
    QFETCH(QList<SeenBox>, boxes);
    WorkflowFixture f;
    f.sim.add_item(demo::interfaces, {{"name", "wg-b"}, {"public-key", key_c}, {"listen-port", "51821"}});
    f.sim.add_item(demo::addresses, {{"address", "10.9.0.1/24"}, {"interface", "wg-b"}});
    f.sim.add_item(demo::peers, {{"interface", "wg-b"}, {"name", "tablet"}, {"public-key", key_a}});
    f.connect_and_refresh();
    // wg-b is entry 1 after the demo interface, and tablet is entry 0 of its peers.
    f.choose_iface(1);
    f.choose_peer(0);
    // The loaded record is taken before the change, so equality afterwards shows the peer was not
    // reloaded.
    const RouterRecord tablet = parts(f.w).current_peer;
    // A typed name that a reload would overwrite; finding it after the presses shows the peer
    // fields were left alone.
    parts(f.w).peer_name->setText(QStringLiteral("tablet-2"));
    parts(f.w).refresh_btn->setEnabled(true); // as a connection made by the button leaves it
    change(f.sim);

    // Two presses, so a note shown at the first must not appear again at the second; both presses
    // add to the same recorded list.
    for (int press = 0; press < 2; ++press)
        QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), boxes);
    QCOMPARE(parts(f.w).iface_combo->currentIndex(), 1);
    QCOMPARE(parts(f.w).iface_combo->count(), f.sim.items(demo::interfaces).size());
    // The entry is rebuilt from the new details: with the key present it shows key_c's first eight
    // characters, with it removed nothing before the ellipsis, as in wg-b  |  …  |  51821.
    QCOMPARE(parts(f.w).iface_combo->currentText(),
             QStringLiteral("wg-b  |  %1…  |  %2").arg(details.at(1) == key_c ? key_c.left(8) : QString(), details.at(2)));
    QCOMPARE((QStringList{parts(f.w).iface_name_lbl->text(), parts(f.w).iface_pub_lbl->text(),
                          parts(f.w).iface_port_lbl->text(), parts(f.w).iface_addr_lbl->text()}),
             details);
    QCOMPARE(parts(f.w).server_port, details.at(2));
    QCOMPARE(parts(f.w).current_peer, tablet);
    QCOMPARE(chosen_peer_entry(f.w), 0);
    // Only the name was typed; comment and address stay empty because tablet has none, and the key
    // stays key_a.
    QCOMPARE(peer_fields(f.w), (PeerFields{"tablet-2", "", "", key_a}));
    QVERIFY(parts(f.w).update_btn->isEnabled());
}

// Changes the current interface the moment the first message box shows, that
// is while the refresh still holds the list's signals blocked.
class ChangeWhileBoxShows : public QObject {
public:
    ChangeWhileBoxShows(QComboBox *combo, int index) : combo(combo), index(index) {}
    // Set at the first box so that later boxes in the same refresh leave the list alone; the test
    // also reads it to be sure the filter fired.
    bool changed = false;

protected:
    // Installed on the application, it sees events of every object but reacts only to the Show
    // event of a QMessageBox.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!changed && event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched)) {
            changed = true;
            combo->setCurrentIndex(index);
        }
        // Returns false so the box still shows and its event is handled as usual.
        return false;
    }

private:
    QComboBox *combo;
    int index;
};

void TestBrowse::a_choice_made_while_blocked_is_never_replayed()
{
    WorkflowFixture f(WorkflowFixture::Content::Empty);
    f.sim.add_item(demo::interfaces, {{"name", "wg0"}, {"listen-port", "13231"}}); // no key: a note
    // wg1 has a key but no address, so its details differ from wg0's in what the labels show.
    f.sim.add_item(demo::interfaces, {{"name", "wg1"}, {"public-key", key_a}});
    f.sim.add_item(demo::addresses, {{"address", "10.0.0.1/24"}, {"interface", "wg0"}});
    f.connect();
    // Makes the list pick wg1 from inside the first box, while the refresh is still running.
    ChangeWhileBoxShows chooser(parts(f.w).iface_combo, 1);
    qApp->installEventFilter(&chooser);
    f.w.on_refresh_all();
    // Removed right after the refresh, so the choices below run without it.
    qApp->removeEventFilter(&chooser);
    QVERIFY(chooser.changed);

    // The choice stands in the list, but its handler never ran, then or later.
    QCoreApplication::processEvents();
    QCOMPARE(parts(f.w).iface_combo->currentIndex(), 1);
    // Only the key note from wg0's fill; had the handler for wg1 run, its details would be in the
    // labels.
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{no_key_note});
    QCOMPARE(parts(f.w).interface_name, QStringLiteral("wg0"));
    QCOMPARE(parts(f.w).iface_name_lbl->text(), QStringLiteral("wg0"));
    QCOMPARE(parts(f.w).iface_pub_lbl->text(), QStringLiteral("<липсва>"));

    // Once unblocked, choices run the handler again.
    f.choose_iface(0);
    QCOMPARE(f.boxes.seen(), (QList<SeenBox>{no_key_note, no_key_note}));
    f.choose_iface(1);
    QCOMPARE(parts(f.w).interface_name, QStringLiteral("wg1"));
    QCOMPARE(parts(f.w).iface_pub_lbl->text(), key_a);
}

void TestBrowse::refresh_without_a_connection_only_clears()
{
    WorkflowFixture f;
    parts(f.w).peer_name->setText(QStringLiteral("typed"));
    parts(f.w).iface_addr_lbl->setText(QStringLiteral("kept"));
    // No connect first, so the refresh can only clear.
    f.w.on_refresh_all();
    QCOMPARE(parts(f.w).iface_combo->count(), 0);
    QVERIFY(!parts(f.w).iface_combo->isEnabled());
    QCOMPARE(parts(f.w).peer_name->text(), QString());
    // The address label is left as it was while the name edit clears.
    QCOMPARE(parts(f.w).iface_addr_lbl->text(), QStringLiteral("kept"));
    // server_port holds 51820 although no interface was read.
    QCOMPARE(parts(f.w).server_port, QStringLiteral("51820"));
    QVERIFY(!parts(f.w).gen_btn->isEnabled());
    // The simulator accepted no connection, so the refresh did not try to connect.
    QCOMPARE(f.sim.connections_accepted(), 0);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestBrowse::the_client_the_router_keeps_data()
{
    QTest::addColumn<RouterRecord>("client"); // the client-* attributes of the peer
    QTest::addColumn<QString>("line");

    // The four attributes join in the order address, DNS, endpoint, keepalive, separated by a
    // middle dot; commas inside a value gain a following space, and DNS gets its prefix.
    QTest::newRow("all four, both families")
        << RouterRecord{{"client-address", "10.0.0.5/24,fd00:8::5/64"}, {"client-dns", "10.0.0.1"},
                        {"client-endpoint", "203.0.113.10:51820"}, {"client-keepalive", "25s"}}
        << QStringLiteral("10.0.0.5/24, fd00:8::5/64 · DNS 10.0.0.1 · 203.0.113.10:51820 · 25s");
    QTest::newRow("the address alone")
        << RouterRecord{{"client-address", "10.0.0.5/24"}} << QStringLiteral("10.0.0.5/24");
    // Missing parts are skipped with no empty separator left behind.
    QTest::newRow("no address: what there is, in order")
        << RouterRecord{{"client-dns", "10.0.0.1,fd00:8::1"}, {"client-keepalive", "25s"}}
        << QStringLiteral("DNS 10.0.0.1, fd00:8::1 · 25s");
    // A bracketed IPv6 endpoint passes through unchanged.
    QTest::newRow("an IPv6 endpoint as the router gives it")
        << RouterRecord{{"client-address", "fd00:8::5/64"}, {"client-endpoint", "[2001:db8::7]:51820"}}
        << QStringLiteral("fd00:8::5/64 · [2001:db8::7]:51820");
    // Attributes present but empty count as missing.
    QTest::newRow("empty attributes are none")
        << RouterRecord{{"client-address", ""}, {"client-dns", ""}, {"client-keepalive", "25s"}}
        << QStringLiteral("25s");
}

// What RouterOS 7.12 and later keep of a client on its peer is shown for
// that peer alone, and goes with it.
void TestBrowse::the_client_the_router_keeps()
{
    QFETCH(RouterRecord, client);
    QFETCH(QString, line);

    WorkflowFixture f(WorkflowFixture::Content::Empty);
    // Two interfaces with the same key and port, so only their addresses and peers tell them
    // apart; wg1 has no peers.
    for (const char *name : {"wg0", "wg1"})
        f.sim.add_item(demo::interfaces, {{"name", name}, {"public-key", key_a}, {"listen-port", "51820"}});
    f.sim.add_item(demo::addresses, {{"address", "10.0.0.1/24"}, {"interface", "wg0"}});
    f.sim.add_item(demo::addresses, {{"address", "10.1.0.1/24"}, {"interface", "wg1"}});
    RouterRecord kept{{"interface", "wg0"}, {"name", "kept"}, {"public-key", key_b}, {"allowed-address", "10.0.0.5/32"}};
    // The row's client attributes are merged into the kept peer, while plain gets none.
    for (auto it = client.cbegin(); it != client.cend(); ++it)
        kept.insert(it.key(), it.value());
    f.sim.add_item(demo::peers, kept);
    f.sim.add_item(demo::peers, {{"interface", "wg0"}, {"name", "plain"}, {"public-key", key_c}});
    f.connect_and_refresh();
    const QLineEdit *shown = parts(f.w).peer_client_lbl;
    // Empty after the fill, since no peer is chosen yet.
    QCOMPARE(shown->text(), QString());

    f.choose_peer(0);
    QCOMPARE(shown->text(), line);
    QVERIFY(shown->isReadOnly());
    // Wider than its column: from its start, and whole under the pointer.
    QCOMPARE(shown->cursorPosition(), 0);
    QCOMPARE(shown->toolTip(), line);
    f.choose_peer(1); // a peer without them
    QCOMPARE(shown->text(), QString());
    QCOMPARE(shown->toolTip(), QString());
    f.choose_peer(0);
    QCOMPARE(shown->text(), line);
    f.choose_peer(2); // "<Създай нов peer>"
    QCOMPARE(shown->text(), QString());
    f.choose_peer(0);
    QCOMPARE(shown->text(), line);
    // Switching to wg1 clears the line; after switching back, the peer must be chosen again before
    // it shows.
    f.choose_iface(1);
    QCOMPARE(shown->text(), QString());
    f.choose_iface(0);
    f.choose_peer(0);
    QCOMPARE(shown->text(), line);
    // Disconnecting clears both the text and the tooltip.
    f.w.on_disconnect();
    QCOMPARE(shown->text(), QString());
    QCOMPARE(shown->toolTip(), QString());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

// Creates the application object the widgets need and runs every test slot of TestBrowse; the moc
// include supplies the meta-object for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"

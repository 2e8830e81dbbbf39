// A peer's address changed in place while another administrator adds a peer:
// the rules were checked against the peers as they were, so the change looks
// again after its set, for the window's save and the command line's set alike.

#include "address.h"
#include "keys.h"
#include "peer_edit.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QTest>

namespace {

const QString peers_path = QStringLiteral("/interface/wireguard/peers");
const QString print = peers_path + QStringLiteral("/print");
const QString set = peers_path + QStringLiteral("/set");
const QString tag = QStringLiteral("Клиентско устройство с IP: ");

enum class Face { Save, Set };

} // namespace

Q_DECLARE_METATYPE(Face)

class TestPeerEdit : public QObject {
    Q_OBJECT

private slots:
    void an_address_taken_meanwhile_is_put_back_data();
    void an_address_taken_meanwhile_is_put_back();
};

void TestPeerEdit::an_address_taken_meanwhile_is_put_back_data()
{
    QTest::addColumn<Face>("face");
    QTest::addColumn<QString>("routed");  // the laptop's allowed-address before
    QTest::addColumn<QString>("address"); // what the user gave it
    QTest::addColumn<QString>("other");   // another peer's allowed-address, added meanwhile; "" for none
    QTest::addColumn<bool>("table_row"); // the laptop as the window's table lists it: its status alone
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QStringList>("commands");

    for (const Face face : {Face::Save, Face::Set}) {
        const char *const name = face == Face::Save ? "save" : "set";
        // The command line reads a peer it changed back, as the router spells it.
        const QStringList read_back = face == Face::Set ? QStringList{print} : QStringList();
        QTest::addRow("%s: free, one light check", name)
            << face << "10.8.0.2/32" << "10.8.0.9/24" << "10.8.0.7/32" << false << true
            << QStringList{set, print} + read_back;
        QTest::addRow("%s: taken meanwhile, put back", name)
            << face << "10.8.0.2/32" << "10.8.0.9/24" << "10.8.0.9/32" << false << false
            << QStringList{set, print, print, set};
        QTest::addRow("%s: a dual-stack pair, its IPv6 host taken: put back", name)
            << face << "10.8.0.2/32" << "10.8.0.9/24, fd00:8::9/64" << "fd00:8::9/128" << false << false
            << QStringList{set, print, print, set};
        // The peer's own value is not among those counted: the peers are read.
        QTest::addRow("%s: the peer routes a network besides, taken: put back", name)
            << face << "10.8.0.2/32,192.168.50.0/24" << "10.8.0.9/24" << "10.8.0.9/32" << false << false
            << QStringList{set, print, print, set};
        QTest::addRow("%s: the peer routes a network besides, free: kept", name)
            << face << "10.8.0.2/32,192.168.50.0/24" << "10.8.0.9/24" << "" << false << true
            << QStringList{set, print} + read_back;
    }
    // The window saves every field: an address the peer has already is not looked at again.
    QTest::newRow("save: the address the peer has, nothing to look at")
        << Face::Save << "10.8.0.2/32" << "10.8.0.2/24" << "10.8.0.2/32" << false << true << QStringList{set};
    // Its table lists no interface nor client fields: the whole peer is read before the set.
    QTest::newRow("save: a table's row, taken meanwhile: put back")
        << Face::Save << "10.8.0.2/32" << "10.8.0.9/24" << "10.8.0.9/32" << true << false
        << QStringList{print, set, print, print, set};
}

void TestPeerEdit::an_address_taken_meanwhile_is_put_back()
{
    QFETCH(Face, face);
    QFETCH(QString, routed);
    QFETCH(QString, address);
    QFETCH(QString, other);
    QFETCH(bool, table_row);
    QFETCH(bool, kept);
    QFETCH(QStringList, commands);

    RouterSim sim;
    QVERIFY(sim.start());
    sim.add_item(QStringLiteral("/interface/wireguard"), {{"name", "wg0"}, {"listen-port", "51820"}});
    const QString id = sim.add_item(peers_path, {{"interface", "wg0"},
                                                 {"public-key", wg_generate_keypair().pub_b64},
                                                 {"name", "laptop"},
                                                 {"allowed-address", routed},
                                                 {"client-address", "10.8.0.2/24"},
                                                 {"comment", "Офис | " + tag + "10.8.0.2"}});
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    // What the faces checked the rules against.
    RouterRecord laptop = sim.items(peers_path).constFirst();
    if (table_row) {
        laptop.remove(QStringLiteral("interface"));
        laptop.remove(QStringLiteral("client-address"));
    }
    if (!other.isEmpty())
        sim.add_item(peers_path, {{"interface", "wg0"}, {"public-key", wg_generate_keypair().pub_b64},
                                  {"allowed-address", other}});
    sim.clear_received();

    PeerFields fields;
    fields.comment = QStringLiteral("Бюро");
    fields.address = address;
    QString error;
    if (face == Face::Save) {
        const PeerEditResult edited = edit_peer(*router.api, wg_peer(laptop), fields);
        QCOMPARE(edited.ok, kept);
        error = edited.error;
    } else {
        const PeerChange changed = change_peer(*router.api, wg_peer(laptop), fields, false);
        QCOMPARE(changed.outcome, kept ? PeerChange::Outcome::Changed : PeerChange::Outcome::Failed);
        error = changed.error;
        // A change put back leaves the peer as it was.
        if (!kept) {
            QCOMPARE(changed.peer.allowed_address.text, wg_peer(laptop).allowed_address.text);
            QCOMPARE(changed.peer.comment, wg_peer(laptop).comment);
        }
    }

    QStringList sent;
    for (const QStringList &words : sim.received())
        sent << words.value(0);
    QCOMPARE(sent, commands);
    RouterRecord now;
    for (const RouterRecord &peer : sim.items(peers_path))
        if (peer.value(QStringLiteral(".id")) == id)
            now = peer;
    if (kept) {
        QVERIFY(error.isEmpty());
        QVERIFY(now.value(QStringLiteral("allowed-address")).startsWith(router_allowed_address(address)));
        return;
    }
    // Said, naming the address, and the laptop as it was: its address, and the comment's tag with it.
    QVERIFY2(error.contains(QStringLiteral("another peer was given 10.8.0.9/32"))
                 && error.endsWith(QStringLiteral("the change was undone")),
             qPrintable(error));
    for (const QString &name : {QStringLiteral("allowed-address"), QStringLiteral("comment")})
        QCOMPARE(now.value(name), laptop.value(name));
    // Put back as the router held it, whatever the caller's record left out.
    QCOMPARE(now.value(QStringLiteral("client-address")), QStringLiteral("10.8.0.2/24"));
}

QTEST_GUILESS_MAIN(TestPeerEdit)
#include "tst_peer_edit.moc"

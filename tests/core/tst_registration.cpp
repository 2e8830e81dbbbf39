// A new client's peer registered so that no address ends up with two
// clients: the later of two peers on one address moves, an add refused
// because the address was taken meanwhile tries the next one, and a client
// that cannot be given an address of its own leaves again. Against the
// simulator, over real sockets.

#include "address.h"
#include "keys.h"
#include "registration.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QTest>

#include <functional>

namespace {

const QString peers_path = QStringLiteral("/interface/wireguard/peers");

using Setup = std::function<void(RouterSim &)>;

RouterRecord peer_on(const QString &address)
{
    return {{QStringLiteral("interface"), QStringLiteral("wg0")},
            {QStringLiteral("public-key"), wg_generate_keypair().pub_b64},
            {QStringLiteral("allowed-address"), address}};
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestRegistration : public QObject {
    Q_OBJECT

private slots:
    void one_address_one_client_data();
    void one_address_one_client();
    void a_chosen_address_taken_meanwhile_is_given_up();
};

void TestRegistration::one_address_one_client_data()
{
    QTest::addColumn<QString>("iface_addr");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("address"); // the client's in the end
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("error_has");

    const QString add = peers_path + QStringLiteral("/add");
    const QString print = peers_path + QStringLiteral("/print");
    const QString set = peers_path + QStringLiteral("/set");
    const QString remove = peers_path + QStringLiteral("/remove");
    QTest::newRow("no other peer has it: one light check")
        << "10.8.0.1/24" << Setup([](RouterSim &sim) { sim.add_item(peers_path, peer_on("10.8.0.3/32")); }) << true
        << "10.8.0.2/24" << QStringList{add, print} << QString();
    QTest::newRow("an earlier peer took it meanwhile: the new one moves")
        << "10.8.0.1/24" << Setup([](RouterSim &sim) {
               sim.add_item(peers_path, peer_on("10.8.0.2/32"));
               sim.add_item(peers_path, peer_on("10.8.0.3/32"));
           })
        << true << "10.8.0.4/24" << QStringList{add, print, print, set, print} << QString();
    QTest::newRow("refused because another peer took it: the next one tried")
        << "10.8.0.1/24" << Setup([](RouterSim &sim) {
               sim.add_item(peers_path, peer_on("10.8.0.2/32"));
               sim.refuse_next_add(QStringLiteral("failure: allowed-address overlaps with another peer"));
           })
        << true << "10.8.0.3/24" << QStringList{add, print, add, print} << QString();
    QTest::newRow("refused for another reason: not tried again")
        << "10.8.0.1/24"
        << Setup([](RouterSim &sim) { sim.refuse_next_add(QStringLiteral("failure: peer limit reached")); }) << false
        << "10.8.0.2/24" << QStringList{add, print} << "peer limit reached";
    QTest::newRow("taken, and no other address free: the new peer leaves again")
        << "10.8.0.1/30" << Setup([](RouterSim &sim) { sim.add_item(peers_path, peer_on("10.8.0.2/32")); }) << false
        << "10.8.0.2/30" << QStringList{add, print, print, remove} << "no free address is left in 10.8.0.1/30";
    QTest::newRow("taken, and the move refused: the new peer leaves again")
        << "10.8.0.1/24" << Setup([](RouterSim &sim) {
               sim.add_item(peers_path, peer_on("10.8.0.2/32"));
               sim.refuse_next_set(QStringLiteral("failure: could not move"));
           })
        << false << "10.8.0.2/24" << QStringList{add, print, print, set, remove}
        << "the move to 10.8.0.3/24 failed: the router refused: failure: could not move; the new peer was removed again";
}

void TestRegistration::one_address_one_client()
{
    QFETCH(QString, iface_addr);
    QFETCH(Setup, setup);
    QFETCH(bool, added);
    QFETCH(QString, address);
    QFETCH(QStringList, commands);
    QFETCH(QString, error_has);

    RouterSim sim;
    QVERIFY(sim.start());
    sim.add_item(QStringLiteral("/interface/wireguard"), {{QStringLiteral("name"), QStringLiteral("wg0")}});
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    setup(sim);
    const QList<RouterRecord> before = sim.items(peers_path);
    sim.clear_received();

    const QString pub = wg_generate_keypair().pub_b64;
    const QString first = iface_addr.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('.'), 0, 2)
                          + QStringLiteral(".2/") + iface_addr.section(QLatin1Char('/'), 1);
    const ClientRegistration registration =
        register_client(*router.api, {QStringLiteral("wg0"), iface_addr, pub, first, QStringLiteral("phone"),
                                      QStringLiteral("office"), {}, {}});

    QCOMPARE(registration.added.written.ok(), added);
    QCOMPARE(registration.address, address);
    // The router's part worded in English, its own message as it came.
    const QString english = failure_in_english(registration.added.written.error, registration.added.written.reason);
    QVERIFY2(english.contains(error_has), qPrintable(english));
    QVERIFY2(!english.contains(QStringLiteral("b'")), qPrintable(english));
    QStringList sent;
    for (const QStringList &words : sim.received())
        sent << words.value(0);
    QCOMPARE(sent, commands);

    RouterRecord mine;
    for (const RouterRecord &peer : sim.items(peers_path))
        if (peer.value(QStringLiteral("public-key")) == pub)
            mine = peer;
    if (!added) {
        QVERIFY(mine.isEmpty());
        QCOMPARE(sim.items(peers_path), before);
        return;
    }
    const QString ip = address.section(QLatin1Char('/'), 0, 0);
    QCOMPARE(mine.value(QStringLiteral("allowed-address")), ip + QStringLiteral("/32"));
    QCOMPARE(mine.value(QStringLiteral("comment")), QStringLiteral("office | ") + TAG_PREFIX + QLatin1Char(' ') + ip);
    QCOMPARE(registration.added.written.record.value(QStringLiteral("allowed-address")), ip + QStringLiteral("/32"));
    // No address is held by two peers.
    QSet<QString> held;
    for (const RouterRecord &peer : sim.items(peers_path)) {
        const QString value = peer.value(QStringLiteral("allowed-address"));
        QVERIFY2(!held.contains(value), qPrintable(value));
        held.insert(value);
    }
}

// An address the user chose (no subnets to move in) is checked after the add
// all the same: the later peer leaves rather than share it.
void TestRegistration::a_chosen_address_taken_meanwhile_is_given_up()
{
    RouterSim sim;
    QVERIFY(sim.start());
    sim.add_item(QStringLiteral("/interface/wireguard"), {{QStringLiteral("name"), QStringLiteral("wg0")}});
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    sim.add_item(peers_path, peer_on("10.8.0.20/32"));
    const QList<RouterRecord> before = sim.items(peers_path);

    const ClientRegistration registration =
        register_client(*router.api, {QStringLiteral("wg0"), QString(), wg_generate_keypair().pub_b64,
                                      QStringLiteral("10.8.0.20/24"), QStringLiteral("phone"), QString(), {}, {}});

    QVERIFY(!registration.added.written.ok());
    const QString english = failure_in_english(registration.added.written.error, registration.added.written.reason);
    QVERIFY2(english.contains(QStringLiteral("another peer took 10.8.0.20/24 meanwhile; the new peer was removed again")),
             qPrintable(english));
    QCOMPARE(sim.items(peers_path), before);
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"

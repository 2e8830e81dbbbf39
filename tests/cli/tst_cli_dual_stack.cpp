// The command line on an interface with IPv4 and IPv6 addresses, and with
// what a router of RouterOS 7.12 or later keeps of each client: add-client
// and batch give a host of each family, interfaces and peers show them, and
// conf --peer makes a configuration for a client the router holds already.

#include "cli_fixture.h"

#include "keys.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Runs the command-line tool against the simulator with an IPv6 address added beside the fixture's
// IPv4 address on wg-demo, and checks that both families are carried through. A client gets the
// same host number in each family. The router keeps /32 and /128 host routes, while the
// configuration gets the interface's own prefixes. The router also keeps the client's address,
// DNS, endpoint and keepalive, but not its private key. conf --peer rebuilds a configuration from
// those and a private key on standard input, refuses a key that does not match, and writes nothing
// to the router.
const QString iface = QStringLiteral("wg-demo");
// The router's own IPv6 address with its /64; client hosts are numbered within it, so the tablet
// becomes fd00:8::4.
const QString ipv6_prefix = QStringLiteral("fd00:8::1/64");

void add_ipv6_prefix(CliFixture &f)
{
    // Gives wg-demo a second family; without it the interface has only its IPv4 address.
    f.sim.add_item(QStringLiteral("/ipv6/address"),
                   {{QStringLiteral("address"), ipv6_prefix}, {QStringLiteral("interface"), iface}});
}

QJsonObject json_object(const CliRun &run)
{
    // Output that is not a JSON object gives an empty object, so later lookups read as empty and
    // fail their compares.
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

} // namespace

class TestCliDualStack : public QObject {
    Q_OBJECT

private slots:
    void every_client_gets_both_families();
    void conf_for_a_client_the_router_holds_data();
    void conf_for_a_client_the_router_holds();
    void set_gives_an_address_of_each_family();
};

void TestCliDualStack::every_client_gets_both_families()
{
    CliFixture f;
    add_ipv6_prefix(f);

    const CliRun interfaces = f.run(QStringList{"interfaces", "--json"} + f.router());
    QVERIFY2(interfaces.status == 0, qPrintable(describe(interfaces)));
    const QJsonArray listed = QJsonDocument::fromJson(interfaces.out.toUtf8()).array();
    QJsonObject demo;
    // demo stays empty if wg-demo is not listed, and the compares below then fail.
    for (const QJsonValue &item : listed)
        if (item.toObject().value("name").toString() == iface)
            demo = item.toObject();
    QCOMPARE(demo.value("address").toString(), QString("10.8.0.1/24"));
    QCOMPARE(demo.value("ipv6_address").toString(), ipv6_prefix);

    const CliRun added = f.run(QStringList{"add-client", "--iface", iface, "--name", "tablet", "--out", "tablet.conf",
                                           "--dns", "10.8.0.1,fd00:8::1", "--keepalive", "25"}
                               + f.router());
    QVERIFY2(added.status == 0, qPrintable(describe(added)));
    const QString conf = QString::fromUtf8(read_file(f.path("tablet.conf")));
    // Both families take host 4, listed with a comma and a space on the file's Address line.
    QCOMPARE(conf_value(conf, "Address"), QString("10.8.0.4/24, fd00:8::4/64"));
    // Full tunnel in both families.
    QCOMPARE(conf_value(conf, "AllowedIPs"), QString("0.0.0.0/0, ::/0"));
    const RouterRecord tablet = *peer_named(f.sim, iface, "tablet");
    // On the router the hosts are host routes, /32 and /128, joined by a comma with no space.
    QCOMPARE(tablet.value("allowed-address"), QString("10.8.0.4/32,fd00:8::4/128"));
    QVERIFY(tablet.value("comment").endsWith(QStringLiteral("IP: 10.8.0.4, fd00:8::4")));
    // client-address keeps what the configuration was given, so a lost file can be rebuilt later
    // with conf --peer.
    QCOMPARE(tablet.value("client-address"), QString("10.8.0.4/24,fd00:8::4/64"));
    QCOMPARE(tablet.value("client-dns"), QString("10.8.0.1,fd00:8::1"));
    QCOMPARE(tablet.value("client-endpoint"), conf_value(conf, "Endpoint"));
    // Only the public key stays on the router; the private key is only in the file.
    QVERIFY(!tablet.contains("private-key"));

    // A batch after it takes the next host of each family, one client after another.
    QFile names(f.path("names.txt"));
    QVERIFY(names.open(QIODevice::WriteOnly));
    names.write("a\nb\n");
    names.close();
    // The same fixture, so host 4 is taken by tablet and the batch starts at 5.
    const CliRun batch = f.run(QStringList{"batch", "--iface", iface, "--names", "names.txt", "--out-dir", "out", "--json"}
                               + f.router());
    QVERIFY2(batch.status == 0, qPrintable(describe(batch)));
    const QJsonArray clients = json_object(batch).value("clients").toArray();
    QCOMPARE(clients.size(), 2);
    // The JSON address uses the same comma-and-space form as the configuration file.
    QCOMPARE(clients[0].toObject().value("address").toString(), QString("10.8.0.5/24, fd00:8::5/64"));
    QCOMPARE(clients[1].toObject().value("address").toString(), QString("10.8.0.6/24, fd00:8::6/64"));
    QCOMPARE(peer_named(f.sim, iface, "b")->value("allowed-address"), QString("10.8.0.6/32,fd00:8::6/128"));
    QCOMPARE(conf_value(QString::fromUtf8(read_file(f.path("out/b.conf"))), "Address"),
             QString("10.8.0.6/24, fd00:8::6/64"));

    // What the router keeps of the client, as peers shows it.
    const CliRun peers = f.run(QStringList{"peers", "--iface", iface, "--json"} + f.router());
    QVERIFY2(peers.status == 0, qPrintable(describe(peers)));
    bool seen = false;
    for (const QJsonValue &item : QJsonDocument::fromJson(peers.out.toUtf8()).array()) {
        const QJsonObject peer = item.toObject();
        if (peer.value("name").toString() != QLatin1String("tablet"))
            continue;
        seen = true;
        // peers shows the stored client address as the router holds it, with no space.
        QCOMPARE(peer.value("client_address").toString(), QString("10.8.0.4/24,fd00:8::4/64"));
    }
    // Fails if no peer named tablet was listed.
    QVERIFY(seen);
}

void TestCliDualStack::conf_for_a_client_the_router_holds_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("own_key"); // standard input holds the peer's own private key
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("keepalive");

    // Without flags the stored values are used, reformatted: the DNS list gains a space after its
    // comma, and a keepalive of 25s is written as 25.
    QTest::newRow("what the router keeps") << QStringList{} << true << 0 << "10.8.0.7/24, fd00:8::7/64"
                                           << "9.9.9.9, 2620:fe::fe" << "wg.example.org:13231" << "25";
    // Flags given on the command line win over what the router keeps.
    QTest::newRow("the flags before it")
        << QStringList{"--dns", "1.1.1.1", "--endpoint", "vpn.example.net:51820", "--keepalive", "15"} << true << 0
        << "10.8.0.7/24, fd00:8::7/64" << "1.1.1.1" << "vpn.example.net:51820" << "15";
    // A private key from another pair is refused with status 1.
    QTest::newRow("another client's key: refused") << QStringList{} << false << 1 << "" << "" << "" << "";
}

// A client whose configuration is lost, made again from its private key and
// what the router keeps; nothing is written to the router.
void TestCliDualStack::conf_for_a_client_the_router_holds()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, own_key);
    QFETCH(int, status);
    QFETCH(QString, address);
    QFETCH(QString, dns);
    QFETCH(QString, endpoint);
    QFETCH(QString, keepalive);

    CliFixture f;
    add_ipv6_prefix(f);
    const KeyPair keys = wg_generate_keypair();
    const QString psk = wg_generate_preshared_key();
    // A peer the router holds with every value kept for its client; only the test knows the
    // matching private key.
    f.sim.add_item(QStringLiteral("/interface/wireguard/peers"),
                   {{"interface", iface},
                    {"name", "phone-2"},
                    {"public-key", keys.pub_b64},
                    {"preshared-key", psk},
                    {"allowed-address", "10.8.0.7/32,fd00:8::7/128"},
                    {"client-address", "10.8.0.7/24,fd00:8::7/64"},
                    {"client-dns", "9.9.9.9,2620:fe::fe"},
                    {"client-endpoint", "wg.example.org:13231"},
                    {"client-keepalive", "25s"}});
    f.sim.clear_received();
    // For the refused row a fresh pair's private key is passed, whose public half matches no
    // peer's.
    const QString key = own_key ? keys.priv_b64 : wg_generate_keypair().priv_b64;
    // The key goes in on standard input with a trailing line break, as it would when piped in by a
    // user.
    const CliRun run = f.run(QStringList{"conf", "--iface", iface, "--peer", "phone-2", "--private-key-stdin"}
                                 + f.router() + extra,
                             (key + QLatin1Char('\n')).toUtf8());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    // No write reached the simulator: conf only reads, whether it succeeds or refuses.
    QCOMPARE(writes_received(f.sim), QStringList());
    if (status != 0) {
        QVERIFY2(run.err.contains("no private key of the peer phone-2"), qPrintable(describe(run)));
        // Standard output is empty, so a refused key gives no partial configuration.
        QVERIFY(run.out.isEmpty());
        return;
    }
    QCOMPARE(conf_value(run.out, "PrivateKey"), keys.priv_b64);
    QCOMPARE(conf_value(run.out, "Address"), address);
    QCOMPARE(conf_value(run.out, "DNS"), dns);
    QCOMPARE(conf_value(run.out, "Endpoint"), endpoint);
    QCOMPARE(conf_value(run.out, "PersistentKeepalive"), keepalive);
    // The preshared key comes from the router, since the private key alone cannot give it.
    QCOMPARE(conf_value(run.out, "PresharedKey"), psk);
}

// An address of each family on an interface that has both: the client's own
// beside the router's host routes, both in the comment's tag.
void TestCliDualStack::set_gives_an_address_of_each_family()
{
    CliFixture f;
    add_ipv6_prefix(f);
    // Sets laptop's address to one of each family, each with its interface prefix.
    const CliRun run = f.run(QStringList{"set", "--iface", iface, "--peer", "laptop", "--address",
                                         "10.8.0.9/24,fd00:8::9/64"}
                             + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    const std::optional<RouterRecord> laptop = peer_named(f.sim, iface, "laptop");
    QVERIFY(laptop);
    // The router keeps host routes, /32 and /128, for the given hosts, while client-address keeps
    // them as given.
    QCOMPARE(laptop->value("allowed-address"), QString("10.8.0.9/32,fd00:8::9/128"));
    QVERIFY(laptop->value("comment").endsWith(QStringLiteral("IP: 10.8.0.9, fd00:8::9")));
    QCOMPARE(laptop->value("client-address"), QString("10.8.0.9/24,fd00:8::9/64"));
}

QTEST_GUILESS_MAIN(TestCliDualStack)
#include "tst_cli_dual_stack.moc"

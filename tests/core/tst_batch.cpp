// The batch use case against the simulator: the peer list read once whatever
// the batch's size, a lost reply looked up by a query for its key alone, the
// names already there skipped, a router gone for good ending the tries, and
// the batches that cannot start.

#include "address.h"
#include "batch.h"
#include "keys.h"
#include "large_router.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QTest>
#include <QThread>

#include <functional>

Q_DECLARE_METATYPE(BatchResult::Start)

namespace {

const QString peers_print = QStringLiteral("/interface/wireguard/peers/print");
const QString peers_add = QStringLiteral("/interface/wireguard/peers/add");

// The commands received named `command`, split by whether they carry query words.
int count(const RouterSim &sim, const QString &command, bool with_query)
{
    int n = 0;
    for (const QStringList &words : sim.received()) {
        bool query = false;
        for (const QString &word : words)
            query = query || word.startsWith(QLatin1Char('?'));
        n += words.value(0) == command && query == with_query ? 1 : 0;
    }
    return n;
}

QStringList outcomes(const BatchResult &result)
{
    static const char *words[] = {"added", "skipped", "failed", "no-address", "held", "planned", "not-tried"};
    QStringList out;
    for (const BatchEntry &entry : result.entries)
        out << entry.name + QLatin1Char('=') + QLatin1String(words[int(entry.outcome)]);
    return out;
}

BatchRequest request(const QString &iface, const QStringList &names)
{
    BatchRequest r;
    r.iface_name = iface;
    r.names = names;
    r.host = QStringLiteral("vpn.example.org");
    r.comment = QStringLiteral("batch");
    return r;
}

using Setup = std::function<void(RouterSim &)>;

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void reads_the_list_once_on_a_large_router();
    void a_lost_reply_is_looked_up_by_its_key();
    void stops_trying_once_the_router_is_gone();
    void cannot_start_data();
    void cannot_start();
    void allocates_outside_every_routed_range_data();
    void allocates_outside_every_routed_range();
    void a_router_without_peer_names_reruns_to_nothing();
    void two_batches_at_once_share_no_address();
};

void TestBatch::reads_the_list_once_on_a_large_router()
{
    RouterSim sim;
    load_large_router(sim, 3, 500);
    QVERIFY(sim.start());
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    sim.clear_received();
    QStringList names{QStringLiteral("client-0003"), QStringLiteral("new-1"), QStringLiteral("new-2"),
                      QStringLiteral("new-1"), QStringLiteral("new-3")};
    BatchRequest r = request(large::big_iface, names);
    r.preshared_key = true;
    QList<BatchEntry> seen;
    const BatchResult result = run_batch(*router.api_pool, r, {{}, {}, [&seen](const BatchEntry &e) { seen.append(e); }});
    QCOMPARE(result.start, BatchResult::Start::Started);
    QCOMPARE(outcomes(result), (QStringList{"client-0003=skipped", "new-1=added", "new-2=added", "new-1=skipped",
                                            "new-3=added"}));
    QCOMPARE(seen.size(), 5); // each entry told as it was settled
    // The lowest free addresses of the large interface, in turn.
    QCOMPARE(result.entries[1].address, QStringLiteral("10.20.1.247/16"));
    QCOMPARE(result.entries[2].address, QStringLiteral("10.20.1.248/16"));
    QCOMPARE(result.entries[4].address, QStringLiteral("10.20.1.249/16"));
    QCOMPARE(count(sim, peers_print, false), 0);
    QCOMPARE(count(sim, peers_print, true), 1 + 3); // the interface's peers; the one light check of each address
    QCOMPARE(count(sim, peers_add, false), 3);
    // What the router holds is what each configuration says.
    for (const BatchEntry &entry : {result.entries[1], result.entries[2], result.entries[4]}) {
        const QString conf = entry.configuration;
        QVERIFY(conf.contains(QStringLiteral("Endpoint = 203.0.113.20:13231"))); // the public address it reports
        QVERIFY(conf.contains(QStringLiteral("Address = ") + entry.address));
        RouterRecord peer;
        for (const RouterRecord &p : sim.items(QStringLiteral("/interface/wireguard/peers")))
            if (p.value("public-key") == entry.public_key)
                peer = p;
        QCOMPARE(peer.value("name"), entry.name);
        QVERIFY(conf.contains(QStringLiteral("PresharedKey = ") + peer.value("preshared-key")));
        QVERIFY(!peer.value("preshared-key").isEmpty());
    }
}

void TestBatch::a_lost_reply_is_looked_up_by_its_key()
{
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    sim.clear_received();
    // The second add is applied, and its reply never comes.
    sim.drop_before_reply_to_next(peers_add, 1);
    const BatchResult result = run_batch(*router.api_pool, request("wg-demo", {"a", "b", "c"}));
    QCOMPARE(outcomes(result), (QStringList{"a=added", "b=added", "c=added"}));
    QCOMPARE(count(sim, peers_print, false), 0);
    QCOMPARE(count(sim, peers_print, true), 1 + 1 + 3); // the interface's peers; the lookup of b, by its key alone; the checks
    QCOMPARE(count(sim, peers_add, false), 3);  // never sent again
    QCOMPARE(sim.items("/interface/wireguard/peers").size(), 5);
}

void TestBatch::stops_trying_once_the_router_is_gone()
{
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    Timeouts quick;
    quick.handshake_ms = 300;
    quick.reply_ms = 300;
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false, quick);
    bool silenced = false;
    // After the first client the router answers nothing, on any connection.
    const BatchResult result = run_batch(*router.api_pool, request("wg-demo", {"a", "b", "c", "d", "e"}),
                                         {{}, {}, [&](const BatchEntry &) {
                                              if (!silenced)
                                                  sim.go_silent_after(0);
                                              silenced = true;
                                          }});
    QCOMPARE(outcomes(result), (QStringList{"a=added", "b=failed", "c=failed", "d=not-tried", "e=not-tried"}));
    QVERIFY(result.entries[1].error.contains("may have been added")); // sent, and no word back
    QVERIFY(!result.entries[2].error.startsWith("not tried: ")); // its connection could not be made
    QVERIFY2(result.entries[3].error.startsWith("not tried: "), qPrintable(result.entries[3].error));
    QVERIFY(result.entries[4].error.startsWith("not tried: "));
    QCOMPARE(result.entries[2].address, QString());
    QCOMPARE(count(sim, peers_add, false), 2);
    sim.go_silent_after(-1);
}

void TestBatch::cannot_start_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("iface");
    QTest::addColumn<BatchResult::Start>("start");
    QTest::addColumn<QString>("failure");
    QTest::newRow("no such interface") << Setup([](RouterSim &) {}) << "wg-nope"
                                       << BatchResult::Start::NoSuchInterface
                                       << "the router has no WireGuard interface wg-nope";
    QTest::newRow("no address on it") << Setup([](RouterSim &sim) { sim.clear_items("/ip/address"); }) << "wg-demo"
                                      << BatchResult::Start::NoAddress
                                      << "the interface wg-demo has no IPv4 or IPv6 address to allocate from";
    QTest::newRow("the peer list unreadable") << Setup([](RouterSim &sim) {
        sim.fatal_next("out of memory", peers_print);
    }) << "wg-demo" << BatchResult::Start::ReadFailed << "reading the peers failed: ";
}

void TestBatch::cannot_start()
{
    QFETCH(Setup, setup);
    QFETCH(QString, iface);
    QFETCH(BatchResult::Start, start);
    QFETCH(QString, failure);
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    setup(sim);
    int told = 0;
    const BatchResult result = run_batch(*router.api_pool, request(iface, {"a"}), {{}, {}, [&told](const BatchEntry &) { ++told; }});
    QCOMPARE(result.start, start);
    QVERIFY2(result.failure.startsWith(failure), qPrintable(result.failure));
    QVERIFY(result.entries.isEmpty());
    QCOMPARE(told, 0);
    QCOMPARE(count(sim, peers_add, false), 0);
}

void TestBatch::allocates_outside_every_routed_range_data()
{
    QTest::addColumn<QList<RouterRecord>>("addresses"); // of wg0, in the router's order
    QTest::addColumn<QStringList>("routed");            // allowed addresses of wg0's peers
    QTest::addColumn<QStringList>("expected");
    const auto address = [](const char *cidr, const char *disabled) {
        return RouterRecord{{"address", cidr}, {"interface", "wg0"}, {"disabled", disabled}, {"invalid", "false"}};
    };
    QTest::newRow("a site's /29 inside the subnet")
        << QList<RouterRecord>{address("10.8.0.1/24", "false")}
        << QStringList{"10.8.0.2/32", "10.8.0.3/32", "10.8.0.4/32", "10.8.0.5/32", "10.8.0.6/32", "10.8.0.7/32",
                       "10.8.0.8/29"}
        << QStringList{"10.8.0.16/24", "10.8.0.17/24"};
    QTest::newRow("a disabled address listed before the active one")
        << QList<RouterRecord>{address("10.66.0.1/24", "true"), address("172.16.9.1/28", "false")}
        << QStringList{"172.16.9.2/32"} << QStringList{"172.16.9.3/28", "172.16.9.4/28"};
}

void TestBatch::allocates_outside_every_routed_range()
{
    QFETCH(QList<RouterRecord>, addresses);
    QFETCH(QStringList, routed);
    QFETCH(QStringList, expected);
    RouterSim sim;
    QVERIFY(sim.start());
    sim.add_item("/interface/wireguard", {{"name", "wg0"}});
    for (const RouterRecord &record : addresses)
        sim.add_item("/ip/address", record);
    for (const QString &allowed : routed)
        sim.add_item("/interface/wireguard/peers",
                     {{"interface", "wg0"}, {"allowed-address", allowed}, {"public-key", wg_generate_keypair().pub_b64}});
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    const BatchResult result = run_batch(*router.api_pool, request("wg0", {"a", "b"}));
    QCOMPARE(outcomes(result), (QStringList{"a=added", "b=added"}));
    QCOMPARE((QStringList{result.entries[0].address, result.entries[1].address}), expected);
}

// An earlier RouterOS 7 refuses a peer's name: the clients are added without
// it, the name first in the comment, and a second run finds them by that.
void TestBatch::a_router_without_peer_names_reruns_to_nothing()
{
    RouterSim::Options options;
    options.peer_names = false;
    RouterSim sim(options);
    sim.load_demo();
    // No peer of such a router has a name: the demo's are first in their comments.
    QList<RouterRecord> peers = sim.items("/interface/wireguard/peers");
    sim.clear_items("/interface/wireguard/peers");
    for (RouterRecord &peer : peers) {
        peer.insert("comment", comment_with_name(peer.take("name"), peer.value("comment")));
        peer.remove(".id");
        sim.add_item("/interface/wireguard/peers", peer);
    }
    QVERIFY(sim.start());
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    sim.clear_received();
    const BatchResult first = run_batch(*router.api_pool, request("wg-demo", {"a", "b", "laptop"}));
    QCOMPARE(outcomes(first), (QStringList{"a=added", "b=added", "laptop=skipped"}));
    QCOMPARE(count(sim, peers_add, false), 3); // refused once for the name, then never sent with it
    for (const BatchEntry &entry : first.entries.mid(0, 2)) {
        RouterRecord peer;
        for (const RouterRecord &p : sim.items("/interface/wireguard/peers"))
            if (p.value("public-key") == entry.public_key)
                peer = p;
        QVERIFY(!peer.contains("name"));
        QCOMPARE(peer.value("comment"), entry.name + QStringLiteral(" | batch | ") + TAG_PREFIX + QLatin1Char(' ')
                                            + entry.address.section(QLatin1Char('/'), 0, 0));
    }

    const RouterConnection again = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    sim.clear_received();
    const BatchResult second = run_batch(*again.api_pool, request("wg-demo", {"a", "b", "c"}));
    QCOMPARE(outcomes(second), (QStringList{"a=skipped", "b=skipped", "c=added"}));
    QCOMPARE(second.entries[0].public_key, first.entries[0].public_key);
    QCOMPARE(count(sim, peers_add, false), 2);
}

// Two administrators start a batch on one interface at the same moment: both
// allocate from the same list, and the later peer of every pair moves.
void TestBatch::two_batches_at_once_share_no_address()
{
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    const auto names = [](const QString &prefix) {
        QStringList out;
        for (int i = 0; i < 25; ++i)
            out << prefix + QString::number(i);
        return out;
    };
    BatchResult results[2];
    QList<QThread *> threads;
    for (int i = 0; i < 2; ++i)
        threads << QThread::create([&sim, &results, i, names] {
            const RouterConnection router =
                connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
            results[i] = run_batch(*router.api_pool, request("wg-demo", names(i ? "y" : "x")));
        });
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }

    QMap<QString, QString> key_of_address;
    for (const RouterRecord &peer : sim.items("/interface/wireguard/peers")) {
        const QString address = peer.value("allowed-address");
        QVERIFY2(!key_of_address.contains(address), qPrintable(address + " is held twice"));
        key_of_address.insert(address, peer.value("public-key"));
    }
    int added = 0;
    for (const BatchResult &result : results) {
        for (const BatchEntry &entry : result.entries) {
            QVERIFY2(entry.outcome == BatchEntry::Outcome::Added, qPrintable(entry.name + ": " + entry.error));
            ++added;
            // The configuration's address is the one the router holds for the client.
            const QString host = entry.address.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/32");
            QCOMPARE(key_of_address.value(host), entry.public_key);
            QVERIFY(entry.configuration.contains(QStringLiteral("Address = ") + entry.address));
        }
    }
    QCOMPARE(added, 50);
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"

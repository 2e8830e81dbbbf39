// Several peers enabled, disabled or removed in one go against the simulator:
// a peer that fails in the middle leaves the others done, a peer in that
// state already is left alone, a dry run sends nothing, and a router that
// cannot be reached any more ends the tries: the peers after are not tried.

#include "peer_group.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QTest>

Q_DECLARE_METATYPE(GroupAction)

namespace {

const QString iface = QStringLiteral("wg-demo");
const QString peers_path = QStringLiteral("/interface/wireguard/peers");

// laptop, phone, tablet and desk on wg-demo, those named in `disabled` disabled.
void load_four(RouterSim &sim, const QStringList &disabled)
{
    sim.load_demo();
    sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "tablet"},
                                                  {"allowed-address", "10.8.0.4/32"},
                                                  {"public-key", "tAbLeT0000000000000000000000000000000000000="}}));
    sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "desk"},
                                                  {"allowed-address", "10.8.0.5/32"},
                                                  {"public-key", "dEsK000000000000000000000000000000000000000="}}));
    for (const RouterRecord &peer : sim.items(peers_path))
        if (disabled.contains(peer.value("name")))
            QVERIFY(sim.set_item(peers_path, peer.value(".id"), {{"disabled", "true"}}));
}

// The peers of wg-demo as a reader gets them, in the router's order.
QList<WgPeer> read_peers(RouterApi &api)
{
    const RouterRead<QList<WgPeer>> read = as_peers(list_peers(api, iface));
    return read.value;
}

QStringList outcomes(const GroupResult &result)
{
    static const char *words[] = {"changed", "unchanged", "planned", "failed", "not-tried"};
    QStringList out;
    for (const GroupEntry &entry : result.entries)
        out << entry.peer.name + QLatin1Char('=') + QLatin1String(words[int(entry.outcome)]);
    return out;
}

// "name" for each peer the simulator holds, "name (disabled)" for a disabled one.
QStringList held(const RouterSim &sim)
{
    QStringList names;
    for (const RouterRecord &peer : sim.items(peers_path))
        names << peer.value("name") + (peer.value("disabled") == "true" ? QStringLiteral(" (disabled)") : QString());
    return names;
}

int writes(const RouterSim &sim)
{
    int n = 0;
    for (const QStringList &words : sim.received())
        n += words.value(0) == peers_path + "/set" || words.value(0) == peers_path + "/remove" ? 1 : 0;
    return n;
}

} // namespace

class TestPeerGroup : public QObject {
    Q_OBJECT

private slots:
    void each_peer_in_turn_data();
    void each_peer_in_turn();
    void a_dead_link_ends_the_tries_data();
    void a_dead_link_ends_the_tries();
};

void TestPeerGroup::each_peer_in_turn_data()
{
    QTest::addColumn<GroupAction>("action");
    QTest::addColumn<QStringList>("disabled"); // before
    QTest::addColumn<QString>("gone");         // removed by another administrator after the read; "" for none
    QTest::addColumn<bool>("dry_run");
    QTest::addColumn<QStringList>("outcomes"); // laptop, phone, tablet
    QTest::addColumn<QStringList>("after");    // what the router holds
    QTest::addColumn<int>("writes");

    const QStringList none;
    QTest::newRow("disable, the middle one gone meanwhile")
        << GroupAction::Disable << none << "phone" << false
        << QStringList{"laptop=changed", "phone=failed", "tablet=changed"}
        << QStringList{"laptop (disabled)", "tablet (disabled)", "desk"} << 3;
    QTest::newRow("disable, one disabled already")
        << GroupAction::Disable << QStringList{"phone"} << "" << false
        << QStringList{"laptop=changed", "phone=unchanged", "tablet=changed"}
        << QStringList{"laptop (disabled)", "phone (disabled)", "tablet (disabled)", "desk"} << 2;
    QTest::newRow("enable, one enabled already")
        << GroupAction::Enable << QStringList{"laptop", "tablet", "desk"} << "" << false
        << QStringList{"laptop=changed", "phone=unchanged", "tablet=changed"}
        << QStringList{"laptop", "phone", "tablet", "desk (disabled)"} << 2;
    QTest::newRow("remove, the middle one gone meanwhile")
        << GroupAction::Remove << none << "phone" << false
        << QStringList{"laptop=changed", "phone=failed", "tablet=changed"} << QStringList{"desk"} << 3;
    QTest::newRow("disable, dry run") << GroupAction::Disable << QStringList{"phone"} << "" << true
                                      << QStringList{"laptop=planned", "phone=unchanged", "tablet=planned"}
                                      << QStringList{"laptop", "phone (disabled)", "tablet", "desk"} << 0;
    QTest::newRow("remove, dry run") << GroupAction::Remove << none << "" << true
                                     << QStringList{"laptop=planned", "phone=planned", "tablet=planned"}
                                     << QStringList{"laptop", "phone", "tablet", "desk"} << 0;
}

void TestPeerGroup::each_peer_in_turn()
{
    QFETCH(GroupAction, action);
    QFETCH(QStringList, disabled);
    QFETCH(QString, gone);
    QFETCH(bool, dry_run);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, after);
    QFETCH(int, writes);
    RouterSim sim;
    load_four(sim, disabled);
    QVERIFY(sim.start());
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    const QList<WgPeer> peers = read_peers(*router.api).mid(0, 3);
    QCOMPARE(peers.size(), 3);
    for (const WgPeer &peer : peers)
        if (peer.name == gone)
            QVERIFY(sim.remove_item(peers_path, peer.id));
    sim.clear_received();

    const GroupResult result = act_on_peers(*router.api_pool, action, peers, dry_run);
    QCOMPARE(::outcomes(result), outcomes);
    QCOMPARE(held(sim), after);
    QCOMPARE(::writes(sim), writes);
    for (const GroupEntry &entry : result.entries) {
        // What was sent, or would be: one write for each peer not left alone.
        QCOMPARE(entry.plan.size(), entry.outcome == GroupEntry::Outcome::Unchanged ? 0 : 1);
        if (entry.outcome == GroupEntry::Outcome::Failed) {
            QCOMPARE(entry.reason.cause, FailureCause::Refused);
            QVERIFY2(entry.error.contains("no such item"), qPrintable(entry.error));
        } else {
            QVERIFY(entry.error.isEmpty());
        }
        // A peer enabled or disabled shows its new state; one removed, what it was.
        if (action != GroupAction::Remove && entry.outcome != GroupEntry::Outcome::Failed)
            QCOMPARE(entry.peer.disabled, action == GroupAction::Disable);
    }
}

void TestPeerGroup::a_dead_link_ends_the_tries_data()
{
    QTest::addColumn<GroupAction>("action");
    QTest::addColumn<int>("answered"); // the commands the router answers before it falls silent
    QTest::addColumn<QStringList>("after");
    // A set is read back once done: two commands for the first peer.
    QTest::newRow("disable") << GroupAction::Disable << 2
                             << QStringList{"laptop (disabled)", "phone", "tablet", "desk"};
    QTest::newRow("remove") << GroupAction::Remove << 1 << QStringList{"phone", "tablet", "desk"};
}

void TestPeerGroup::a_dead_link_ends_the_tries()
{
    QFETCH(GroupAction, action);
    QFETCH(int, answered);
    QFETCH(QStringList, after);
    RouterSim sim;
    load_four(sim, {});
    QVERIFY(sim.start());
    Timeouts quick;
    quick.handshake_ms = 300;
    quick.reply_ms = 300;
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false, quick);
    const QList<WgPeer> peers = read_peers(*router.api);
    QCOMPARE(peers.size(), 4);
    sim.clear_received();
    sim.go_silent_after(answered);

    const GroupResult result = act_on_peers(*router.api_pool, action, peers);
    sim.go_silent_after(-1);
    // The peer whose reply was lost may have been changed; the next one finds
    // no router to talk to, and the rest are not tried.
    QCOMPARE(outcomes(result), (QStringList{"laptop=changed", "phone=failed", "tablet=failed", "desk=not-tried"}));
    QVERIFY2(result.entries[1].error.contains("could not be read"), qPrintable(result.entries[1].error));
    const FailureCause died = result.entries[2].reason.cause;
    QVERIFY2(died == FailureCause::TimedOut || died == FailureCause::Unreachable, qPrintable(result.entries[2].error));
    QVERIFY2(result.entries[3].error.startsWith("not tried: "), qPrintable(result.entries[3].error));
    QCOMPARE(result.entries[3].reason.cause, died);
    QCOMPARE(held(sim), after);
    // Nothing was sent for the peers not tried.
    for (const QStringList &words : sim.received())
        for (const WgPeer &peer : peers.mid(3))
            QVERIFY2(!words.contains("=.id=" + peer.id), qPrintable(words.join(' ')));
}

QTEST_GUILESS_MAIN(TestPeerGroup)
#include "tst_peer_group.moc"

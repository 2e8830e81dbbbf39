// enable, disable and remove of several peers at once (a repeated --peer) as a
// user runs them against the simulator: every peer found before anything is
// sent, one JSON result that lists each, a peer that fails beside others that
// do not, and the exit status a script branches on.

#include "cli_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

// The interface every row works on; held() and the results only look at peers on it.
const QString iface = QStringLiteral("wg-demo");
const QString peers_path = QStringLiteral("/interface/wireguard/peers");
// The phone's public key, so one row can name the same peer once by name and once by key. That row
// expects a single result and a single write for the phone, so a peer named twice is reported and
// changed only once.
const QString phone_pub = QStringLiteral("mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=");

using Setup = std::function<void(CliFixture &)>;

// The demo's laptop and phone, and a tablet; the peers named in `disabled` disabled.
Setup three(const QStringList &disabled = {})
{
    // The lambda copies `disabled` because it runs inside the test, long after three() has
    // returned. The tablet is added before anything is disabled, so a list that names the tablet
    // still takes effect. The laptop and phone come from the fixture's demo content, as the
    // `after` columns show.
    return [disabled](CliFixture &f) {
        f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "tablet"},
                                                        {"allowed-address", "10.8.0.4/32"},
                                                        {"public-key", "tAbLeT0000000000000000000000000000000000000="}}));
        // Walks every peer under peers_path, not only wg-demo's, and disables each one named in
        // the list. A failed set_item fails the test but returns from this lambda only, not from
        // the test function.
        for (const RouterRecord &peer : f.sim.items(peers_path))
            if (disabled.contains(peer.value("name")))
                QVERIFY(f.sim.set_item(peers_path, peer.value(".id"), {{"disabled", "true"}}));
    };
}

// "name" for each peer the simulator holds on wg-demo, "name (disabled)" for a disabled one.
QStringList held(const RouterSim &sim)
{
    QStringList names;
    // The order is the simulator's, through peers_on. That is why the `after` columns read laptop,
    // phone, tablet whatever order the command line used. Only the text "true" counts as disabled,
    // so a disabled laptop becomes "laptop (disabled)".
    for (const RouterRecord &peer : peers_on(sim, iface))
        names << peer.value("name") + (peer.value("disabled") == "true" ? QStringLiteral(" (disabled)") : QString());
    return names;
}

// A value that is not an object, or has no "name", adds "" instead of being skipped, so a wrong
// entry still shows up as a mismatch in the later comparison.
QStringList names_of(const QJsonArray &peers)
{
    QStringList names;
    for (const QJsonValue &peer : peers)
        names << peer.toObject().value("name").toString();
    return names;
}

} // namespace

// Lets a std::function be a QTest data column and be read back with QFETCH in several_peers.
Q_DECLARE_METATYPE(Setup)

class TestCliGroup : public QObject {
    Q_OBJECT

private slots:
    void several_peers_data();
    void several_peers();
    void one_question_for_all();
};

void TestCliGroup::several_peers_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("args"); // --iface, --json and the router follow
    // The exit status a script would branch on. The rows use 0 for full success, 3 when only some
    // peers changed, 2 when the router refused every change, 1 for usage errors and 5 for a peer
    // not found.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");        // the failure's code; "" for a result
    QTest::addColumn<QStringList>("outcomes"); // "name=outcome" of each result, in order
    QTest::addColumn<QStringList>("after");    // what the router holds
    // How many writing commands the simulator received during the run. A refused write still
    // counts, because it was sent.
    QTest::addColumn<int>("writes");

    // What held() gives when the router is left exactly as three() made it.
    const QStringList all{"laptop", "phone", "tablet"};
    const QStringList each{"--peer", "laptop", "--peer", "phone", "--peer", "tablet"};
    // Three changes and three sets: one write per peer, with the results in command-line order.
    QTest::newRow("disable three") << three() << QStringList{"disable"} + each << 0 << ""
                                   << QStringList{"laptop=changed", "phone=changed", "tablet=changed"}
                                   << QStringList{"laptop (disabled)", "phone (disabled)", "tablet (disabled)"} << 3;
    // The laptop is disabled already, so it reports "unchanged" and sends nothing. The phone is
    // named by name and again by key, yet gives one result and one write, so writes is 1.
    QTest::newRow("disable, one disabled already, one named twice by its key")
        << three({"laptop"}) << QStringList{"disable", "--peer", "laptop", "--peer", "phone", "--peer", phone_pub}
        << 0 << "" << QStringList{"laptop=unchanged", "phone=changed"}
        << QStringList{"laptop (disabled)", "phone (disabled)", "tablet"} << 1;
    // refuse_next_set refuses only the first set. That is the laptop's, since the laptop comes
    // first on the command line. The other two sets still go through, so exit status 3 marks a
    // partial success with no top-level error code.
    QTest::newRow("enable, the router refuses one: partly done")
        << Setup([](CliFixture &f) {
               three({"laptop", "phone", "tablet"})(f);
               f.sim.refuse_next_set("failure: not allowed");
           })
        << QStringList{"enable"} + each << 3 << "" << QStringList{"laptop=failed", "phone=changed", "tablet=changed"}
        << QStringList{"laptop (disabled)", "phone", "tablet"} << 3;
    // With a count of 2, both sets are refused. The result is status 2, error "refused" and an
    // unchanged router, yet writes is 2 because both sets were sent.
    QTest::newRow("disable, the router refuses them all")
        << Setup([](CliFixture &f) {
               three()(f);
               f.sim.refuse_next_set("failure: not allowed", 2);
           })
        << QStringList{"disable", "--peer", "laptop", "--peer", "tablet"} << 2 << "refused"
        << QStringList{"laptop=failed", "tablet=failed"} << all << 2;
    // Nothing changes here: the laptop is refused and the tablet is disabled already. So the
    // status is 2, as when every write fails, not the 3 of a partial success. Only the laptop's
    // set was sent.
    QTest::newRow("disable, one refused and one disabled already: nothing done")
        << Setup([](CliFixture &f) {
               three({"tablet"})(f);
               f.sim.refuse_next_set("failure: not allowed");
           })
        << QStringList{"disable", "--peer", "laptop", "--peer", "tablet"} << 2 << "refused"
        << QStringList{"laptop=failed", "tablet=unchanged"} << QStringList{"laptop", "phone", "tablet (disabled)"} << 1;
    // Results follow the command line, tablet first, while `after` follows the router's order.
    QTest::newRow("remove two") << three() << QStringList{"remove", "--peer", "tablet", "--peer", "laptop", "--yes"}
                                << 0 << "" << QStringList{"tablet=changed", "laptop=changed"} << QStringList{"phone"}
                                << 2;
    // The tablet's removal is refused and the laptop's goes through. Both removes were sent, so
    // writes is 2 and the status is 3.
    QTest::newRow("remove, the router refuses one")
        << Setup([](CliFixture &f) {
               three()(f);
               f.sim.refuse_next_remove("failure: in use");
           })
        << QStringList{"remove", "--peer", "tablet", "--peer", "laptop", "--yes"} << 3 << ""
        << QStringList{"tablet=failed", "laptop=changed"} << QStringList{"phone", "tablet"} << 2;
    // "gone" is given first, yet its "missing" result comes after the phone's. Status 0, one
    // write.
    QTest::newRow("remove --missing-ok, one missing")
        << three() << QStringList{"remove", "--peer", "gone", "--peer", "phone", "--yes", "--missing-ok"} << 0 << ""
        << QStringList{"phone=changed", "gone=missing"} << QStringList{"laptop", "tablet"} << 1;
    // A dry run: every outcome is "planned", nothing is sent and the router stays as before.
    QTest::newRow("remove three, dry run")
        << three() << QStringList{"remove", "--dry-run"} + each << 0 << ""
        << QStringList{"laptop=planned", "phone=planned", "tablet=planned"} << all << 0;
    // Every peer is found before anything is sent.
    QTest::newRow("disable, an unknown peer last") << three()
                                                   << QStringList{"disable", "--peer", "laptop", "--peer", "gone"} << 5
                                                   << "not_found" << QStringList{} << all << 0;
    // A second peer named phone makes "phone" ambiguous. Resolution fails with status 1 before
    // anything is sent, so the laptop is not removed either, and held() lists both phones.
    QTest::newRow("remove, a name two peers share")
        << Setup([](CliFixture &f) {
               three()(f);
               f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "phone"},
                                                               {"allowed-address", "10.8.0.9/32"},
                                                               {"public-key", "tWiN000000000000000000000000000000000000000="}}));
           })
        << QStringList{"remove", "--peer", "laptop", "--peer", "phone", "--yes"} << 1 << "ambiguous" << QStringList{}
        << QStringList{"laptop", "phone", "tablet", "phone"} << 0;
    // A --peer that holds only a space is refused as empty: a usage error with no results.
    QTest::newRow("an empty --peer") << three() << QStringList{"enable", "--peer", "laptop", "--peer", " "} << 1
                                     << "usage" << QStringList{} << all << 0;
    // set takes a single peer, so a second --peer is a usage error.
    QTest::newRow("set takes one --peer") << three()
                                          << QStringList{"set", "--peer", "laptop", "--peer", "phone", "--name", "x"}
                                          << 1 << "usage" << QStringList{} << all << 0;
}

// Runs one row in this order: setup, note each peer's key, run the command, then check the exit
// status, router state, write count and JSON.
void TestCliGroup::several_peers()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, after);
    QFETCH(int, writes);
    CliFixture f;
    setup(f);
    // Taken before the run so a removed peer's key can still be compared with its result. A name
    // the router never had, such as "gone", looks up to "".
    QHash<QString, QString> keys; // of each peer by its name, before
    for (const RouterRecord &peer : peers_on(f.sim, iface))
        keys.insert(peer.value("name"), peer.value("public-key"));
    // Clears the received record so only the command's own writes are counted, not anything the
    // setup left there.
    f.sim.clear_received();
    // The row's words come first, then --iface, --json and the router's address.
    const CliRun run = f.run(args + QStringList{"--iface", iface, "--json"} + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QCOMPARE(held(f.sim), after);
    QCOMPARE(writes_received(f.sim).size(), writes);
    // Output that is not a JSON object parses to an empty object, giving error "" and no results.
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(json.value("error").toString(), error);
    QStringList told;
    for (const QJsonValue &value : json.value("results").toArray()) {
        const QJsonObject result = value.toObject();
        const QString outcome = result.value("outcome").toString();
        told << result.value("name").toString() + '=' + outcome;
        // A failure says why, here and on standard error, naming the peer.
        const bool failed = outcome == "failed";
        // A result carries an error text exactly when its outcome is "failed". For example,
        // laptop=failed needs one and tablet=unchanged must have none.
        QVERIFY2(result.value("error").toString().isEmpty() != failed, qPrintable(describe(run)));
        if (failed)
            QVERIFY2(run.err.contains("peerloom-cli: the peer " + result.value("name").toString()), qPrintable(describe(run)));
        // For a missing peer both sides are "", because keys.value gives an empty string for a
        // name it does not hold.
        QCOMPARE(result.value("public_key").toString(), keys.value(result.value("name").toString()));
    }
    QCOMPARE(told, outcomes);
    // Rows with a top-level error stop here. The summary fields below are only checked for a
    // result.
    if (!error.isEmpty())
        return;
    QCOMPARE(json.value("action").toString(), args.first());
    // Counts results that did or would change something. For example, laptop=failed,
    // phone=changed, tablet=changed gives 2, so "changed" must be true.
    const int done = outcomes.filter(QRegularExpression("=(changed|planned)$")).size();
    QCOMPARE(json.value("changed").toBool(), done > 0);
    // A plan is printed only on a dry run, one entry per planned peer: 3 for the three-peer dry
    // run, 0 on every other row.
    QCOMPARE(json.value("plan").toArray().size(), args.contains("--dry-run") ? done : 0);
    // Each peer found is among the peers the router holds after or, removed, among those.
    QStringList listed = names_of(json.value("peers").toArray()) + names_of(json.value("removed").toArray());
    QStringList tried;
    for (const QString &told_one : outcomes)
        if (!told_one.endsWith("=missing"))
            tried << told_one.section('=', 0, 0);
    // Both lists are sorted, since "peers" and "removed" each come in their own order.
    listed.sort();
    tried.sort();
    QCOMPARE(listed, tried);
    // "peers" shows the state after the writes. In the partial-success row the refused laptop is
    // still disabled and must say so.
    for (const QJsonValue &value : json.value("peers").toArray()) {
        const QJsonObject peer = value.toObject();
        const auto on_router = peer_named(f.sim, iface, peer.value("name").toString());
        QVERIFY2(on_router, qPrintable(describe(run)));
        QCOMPARE(peer.value("disabled").toBool(), on_router->value("disabled") == "true");
    }
}

// remove asks once, naming every peer; No sends nothing.
void TestCliGroup::one_question_for_all()
{
    CliFixture f;
    three()(f);
    f.sim.clear_received();
    // run_on_terminal answers "n" at the "[y/N] " prompt, so the removal is declined.
    const CliRun run = run_on_terminal(
        f, QStringList{"remove", "--peer", "laptop", "--peer", "tablet", "--iface", iface} + f.router(),
        {{"[y/N] ", "n"}});
    // Declining exits with status 1.
    QVERIFY2(run.status == 1, qPrintable(describe(run)));
    // One prompt covers both peers.
    QVERIFY2(run.out.count("[y/N]") == 1, qPrintable(describe(run)));
    QVERIFY2(run.out.contains("Remove these 2 peers from wg-demo?"), qPrintable(describe(run)));
    // The question shows each peer's key; the check matches the start of each.
    QVERIFY2(run.out.contains("tAbLeT") && run.out.contains("wyE0DBOl"), qPrintable(describe(run)));
    // Nothing was sent after the No, and all three peers remain.
    QCOMPARE(writes_received(f.sim), QStringList());
    QCOMPARE(held(f.sim), (QStringList{"laptop", "phone", "tablet"}));
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestCliGroup)
#include "tst_cli_group.moc"

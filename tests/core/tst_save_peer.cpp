// Saving a client's peer and giving it new keys, driven directly against the
// simulator over real sockets: what the save asks, what it sends, what it
// tells and what the router holds after.

#include "address.h"
#include "peer_as_read.h"
#include "keys.h"
#include "rekey.h"
#include "router_sim.h"
#include "routeros_client.h"
#include "save_peer.h"

#include <QTest>

#include <functional>

namespace {

const QString peers_path = QStringLiteral("/interface/wireguard/peers");
const QString add = peers_path + QStringLiteral("/add");
const QString print = peers_path + QStringLiteral("/print");
const QString cloud = QStringLiteral("/ip/cloud/print");
const QString set = peers_path + QStringLiteral("/set");
const QString removal = peers_path + QStringLiteral("/remove");
const QString tag = QStringLiteral("Клиентско устройство с IP: ");

// Answers the save's questions as told and records them in their order.
class RecordedQuestions : public SaveQuestions {
public:
    explicit RecordedQuestions(bool yes) : yes(yes) {}

    bool make_new_keys() override
    {
        asked << QStringLiteral("new keys?");
        return yes;
    }
    void new_keys_made(const KeyPair &keys) override
    {
        asked << QStringLiteral("keys made");
        made = keys;
    }
    bool drop_routes(const QStringList &networks) override
    {
        asked << QStringLiteral("drop %1?").arg(networks.join(QLatin1Char(',')));
        return yes;
    }

    const bool yes;
    QStringList asked;
    KeyPair made;
};

// A router with the laptop's peer on wg0 and a phone's on wg1.
struct Router {
    RouterSim sim;
    KeyPair laptop = wg_generate_keypair();
    KeyPair phone = wg_generate_keypair();
    QString laptop_id;
    RouterConnection connection;

    bool start()
    {
        if (!sim.start())
            return false;
        sim.add_item(QStringLiteral("/interface/wireguard"), {{"name", "wg0"}, {"listen-port", "51820"}});
        laptop_id = sim.add_item(peers_path, {{"interface", "wg0"},
                                              {"public-key", laptop.pub_b64},
                                              {"name", "laptop"},
                                              {"allowed-address", "10.8.0.2/32"},
                                              {"comment", "Офис | " + tag + "10.8.0.2"},
                                              {"persistent-keepalive", "25s"}});
        sim.add_item(peers_path, {{"interface", "wg1"}, {"public-key", phone.pub_b64}, {"name", "phone"},
                                  {"allowed-address", "10.9.0.2/32"}});
        connection = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
        return true;
    }

    RouterRecord peer_with_id(const QString &id) const
    {
        for (const RouterRecord &peer : sim.items(peers_path))
            if (peer.value(QStringLiteral(".id")) == id)
                return peer;
        return {};
    }

    QStringList commands() const
    {
        QStringList sent;
        for (const QStringList &words : sim.received())
            sent << words.value(0);
        return sent;
    }
};

// Which step of the delivery of a new configuration fails; with
// DeliverAndSetBack, the router then refuses both ways of setting the old key back.
enum class Failing { None, Prepare, Deliver, DeliverAndSetBack };

// Records what the re-key asks of the delivery; fails the step it is told to.
class RecordedDelivery : public RekeyDelivery {
public:
    RecordedDelivery(Failing failing, RouterSim &sim) : failing(failing), sim(sim) {}

    QString prepare(const RekeyResult &plan) override
    {
        steps << QStringLiteral("prepare");
        prepared = plan.configuration;
        return failing == Failing::Prepare ? QStringLiteral("disk full") : QString();
    }
    QString deliver(const RekeyResult &) override
    {
        steps << QStringLiteral("deliver");
        if (failing == Failing::DeliverAndSetBack) {
            sim.refuse_next_set(QStringLiteral("failure: cannot change the key"));
            sim.refuse_next_add(QStringLiteral("failure: peer limit reached"));
        }
        return failing == Failing::None ? QString() : QStringLiteral("broken pipe");
    }
    void drop() override { steps << QStringLiteral("drop"); }

    const Failing failing;
    RouterSim &sim;
    QStringList steps;
    QString prepared;
};

// The private key a configuration holds.
QString private_key_of(const QString &conf)
{
    for (const QString &line : conf.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("PrivateKey = ")))
            return line.mid(13).trimmed();
    return QString();
}

enum class Key { Laptops, New, Missing, Invalid, Phones };
enum class Loaded { None, Laptop, WithoutId };

using Setup = std::function<void(Router &)>;

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(Loaded)
Q_DECLARE_METATYPE(SaveResult::Outcome)
Q_DECLARE_METATYPE(RekeyResult::Outcome)
Q_DECLARE_METATYPE(Failing)

class TestSavePeer : public QObject {
    Q_OBJECT

private slots:
    void save_data();
    void save();
    void rekey_data();
    void rekey();
    void rekey_without_an_id_asks_nothing();
};

void TestSavePeer::save_data()
{
    using Outcome = SaveResult::Outcome;
    QTest::addColumn<Loaded>("loaded");
    QTest::addColumn<Key>("key");
    QTest::addColumn<QStringList>("form"); // name, comment, address
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("commands");

    const Setup none = [](Router &) {};
    // A new name and address: the peers are read first, to check them; a new
    // peer's endpoint, which the router keeps for the client, is read next.
    const QStringList form{"desk", "Бюро", "10.8.0.5/24"};
    QTest::newRow("create") << Loaded::None << Key::New << form << none << true << Outcome::Created
                            << QStringList() << QStringList{print, cloud, print, add, print};
    QTest::newRow("create with new keys made on the way")
        << Loaded::None << Key::Missing << form << none << true << Outcome::Created
        << QStringList{"new keys?", "keys made"} << QStringList{print, cloud, print, add, print};
    QTest::newRow("no new keys wanted: nothing sent")
        << Loaded::None << Key::Missing << form << none << false << Outcome::Cancelled << QStringList{"new keys?"}
        << QStringList();
    QTest::newRow("the router refuses the add")
        << Loaded::None << Key::New << form
        << Setup([](Router &r) { r.sim.refuse_next_add(QStringLiteral("failure: peer limit reached")); }) << true
        << Outcome::NotCreated << QStringList() << QStringList{print, cloud, print, add};
    // After the set, a count of the peers holding the new address (another
    // administrator may have given it meanwhile), then the read back.
    QTest::newRow("update in place, read back")
        << Loaded::Laptop << Key::Laptops << form << none << true << Outcome::Updated << QStringList()
        << QStringList{print, set, print, print};
    QTest::newRow("update whose reply was lost: looked up, not sent again")
        << Loaded::Laptop << Key::Laptops << form
        << Setup([](Router &r) { r.sim.drop_before_reply_to_next(set); }) << true << Outcome::Updated
        << QStringList() << QStringList{print, set, print, print, print};
    QTest::newRow("update refused")
        << Loaded::Laptop << Key::Laptops << form
        << Setup([](Router &r) { r.sim.refuse_next_set(QStringLiteral("failure: bad address")); }) << true
        << Outcome::NotUpdated << QStringList() << QStringList{print, set};
    QTest::newRow("update with nothing to send") << Loaded::Laptop << Key::Laptops << QStringList{"", "", ""} << none
                                                 << true << Outcome::NotUpdated << QStringList() << QStringList();
    // The peer's private key is rarely at hand: its fields are saved without it.
    QTest::newRow("update without the private key: nothing asked, the key kept")
        << Loaded::Laptop << Key::Missing << form << none << true << Outcome::Updated << QStringList()
        << QStringList{print, set, print, print};
    QTest::newRow("another client's key: refused, nothing sent")
        << Loaded::Laptop << Key::New << form << none << true << Outcome::ForeignKey << QStringList()
        << QStringList();
    QTest::newRow("the key of another interface's peer: refused, nothing sent")
        << Loaded::Laptop << Key::Phones << form << none << true << Outcome::ForeignKey << QStringList()
        << QStringList();
    QTest::newRow("invalid key: nothing sent") << Loaded::Laptop << Key::Invalid << form << none << true
                                               << Outcome::InvalidKey << QStringList() << QStringList();
    QTest::newRow("no id: nothing sent") << Loaded::WithoutId << Key::Laptops << form << none << true
                                         << Outcome::NoId << QStringList() << QStringList();
}

void TestSavePeer::save()
{
    using Outcome = SaveResult::Outcome;
    QFETCH(Loaded, loaded);
    QFETCH(Key, key);
    QFETCH(QStringList, form);
    QFETCH(Setup, setup);
    QFETCH(bool, yes);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, commands);

    Router router;
    QVERIFY(router.start());
    const RouterRecord laptop = router.peer_with_id(router.laptop_id);
    const KeyPair fresh = wg_generate_keypair();
    SaveRequest request;
    request.iface_name = QStringLiteral("wg0");
    request.fields = form_fields(form.value(0), form.value(1), form.value(2));
    if (loaded != Loaded::None) {
        RouterRecord held = laptop;
        if (loaded == Loaded::WithoutId)
            held.remove(QStringLiteral(".id"));
        request.loaded = wg_peer(held);
    }
    request.private_key = key == Key::Laptops  ? router.laptop.priv_b64
                          : key == Key::New     ? fresh.priv_b64
                          : key == Key::Phones  ? router.phone.priv_b64
                          : key == Key::Invalid ? QStringLiteral("bm90IGEga2V5")
                                                : QString();
    setup(router);
    const QList<RouterRecord> before = router.sim.items(peers_path);
    router.sim.clear_received();

    RecordedQuestions questions(yes);
    const SaveResult saved = save_peer(router.connection.api.get(), request, questions);

    QCOMPARE(saved.outcome, outcome);
    QCOMPARE(questions.asked, asked);
    QCOMPARE(router.commands(), commands);
    const QString pub = key != Key::Missing      ? wg_pub_from_priv_b64(request.private_key).value_or(QString())
                        : loaded == Loaded::None ? questions.made.pub_b64
                                                 : router.laptop.pub_b64;
    QCOMPARE(saved.public_key, pub);
    QCOMPARE(is_private_key_of(request.private_key, wg_peer(laptop)), key == Key::Laptops);
    const RouterRecord now = router.peer_with_id(saved.peer.id);
    switch (outcome) {
    case Outcome::Created:
    case Outcome::Updated:
        // What the router holds is what the save tells, with the form's values.
        QCOMPARE(as_read(saved.peer), now);
        QCOMPARE(now.value("public-key"), pub);
        QCOMPARE(now.value("name"), QStringLiteral("desk"));
        QCOMPARE(now.value("allowed-address"), QStringLiteral("10.8.0.5/32"));
        QCOMPARE(now.value("comment"), "Бюро | " + tag + "10.8.0.5");
        // An update is the same peer: its id, key and other settings stay.
        if (outcome == Outcome::Updated) {
            QCOMPARE(now.value(".id"), router.laptop_id);
            QCOMPARE(now.value("public-key"), router.laptop.pub_b64);
            QCOMPARE(now.value("persistent-keepalive"), QStringLiteral("25s"));
        }
        break;
    default:
        QCOMPARE(router.sim.items(peers_path), before);
        QVERIFY(!is_listed(saved.peer));
    }
    if (outcome == Outcome::NotCreated || outcome == Outcome::NotUpdated)
        QVERIFY(!saved.error.isEmpty());
}

void TestSavePeer::rekey_data()
{
    using Outcome = RekeyResult::Outcome;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("steps"); // what the delivery was asked, in order
    const QString cloud = QStringLiteral("/ip/cloud/print");
    const Setup nothing = [](Router &) {};
    const QStringList delivered{"prepare", "deliver"};

    // The peer is read again once agreed: what is kept comes from the router's record.
    QTest::newRow("in place") << nothing << true << Failing::None << Outcome::Changed
                              << QStringList{print, cloud, print, set, print} << delivered;
    QTest::newRow("in place, the reply lost: looked up by id, not sent again")
        << Setup([](Router &r) { r.sim.drop_before_reply_to_next(set); }) << true << Failing::None << Outcome::Changed
        << QStringList{print, cloud, print, set, print} << delivered;
    QTest::newRow("refused in place: removed and added, keeping the peer's fields")
        << Setup([](Router &r) { r.sim.refuse_next_set(QStringLiteral("failure: cannot change the key")); }) << true
        << Failing::None << Outcome::Changed << QStringList{print, cloud, print, set, print, removal, print, add, print}
        << delivered;
    QTest::newRow("and the add refused: the old peer put back, what was prepared dropped")
        << Setup([](Router &r) {
               r.sim.refuse_next_set(QStringLiteral("failure: cannot change the key"));
               r.sim.refuse_next_add(QStringLiteral("failure: peer limit reached"));
           })
        << true << Failing::None << Outcome::ReplaceFailed
        << QStringList{print, cloud, print, set, print, removal, print, add, add, print} << QStringList{"prepare", "drop"};
    QTest::newRow("declined: nothing prepared or sent")
        << nothing << false << Failing::None << Outcome::Declined << QStringList() << QStringList();
    // A dry run is never asked: --yes is not needed to see what would be sent.
    // It reads as the real run reads; no configuration is made ready.
    QTest::newRow("dry run: checked, nothing asked, prepared or written")
        << nothing << false << Failing::None << Outcome::Planned << QStringList{print, cloud, print} << QStringList();
    QTest::newRow("not prepared: nothing is sent")
        << nothing << true << Failing::Prepare << Outcome::NotPrepared << QStringList{print, cloud} << QStringList{"prepare"};
    QTest::newRow("not delivered: the old key is set back")
        << nothing << true << Failing::Deliver << Outcome::KeyRestored << QStringList{print, cloud, print, set, print, set, print}
        << delivered;
    QTest::newRow("not delivered after a remove and add: the old peer takes the new one's place")
        << Setup([](Router &r) { r.sim.refuse_next_set(QStringLiteral("failure: cannot change the key"), 2); })
        << true << Failing::Deliver << Outcome::KeyRestored
        << QStringList{print, cloud, print, set, print, removal, print, add, print, set, removal, add, print} << delivered;
    // The key nobody has cannot be taken back: said, never hidden.
    QTest::newRow("not delivered, and the old key refused both ways")
        << nothing << true << Failing::DeliverAndSetBack << Outcome::KeyLost
        << QStringList{print, cloud, print, set, print, set, removal, add} << delivered;
}

void TestSavePeer::rekey()
{
    using Outcome = RekeyResult::Outcome;
    QFETCH(Setup, setup);
    QFETCH(bool, yes);
    QFETCH(Failing, failing);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, steps);

    Router router;
    QVERIFY(router.start());
    // What the router keeps of the client before: no address or endpoint,
    // other DNS and keepalive than the new configuration's.
    const QStringList client_fields{"client-address", "client-dns", "client-endpoint", "client-keepalive"};
    router.sim.set_item(peers_path, router.laptop_id, {{"client-dns", "9.9.9.9"}, {"client-keepalive", "15s"}});
    RekeyRequest request;
    const RouterRecord held = router.peer_with_id(router.laptop_id);
    request.peer = wg_peer(held);
    request.iface = {QStringLiteral("wg0"), wg_generate_keypair().pub_b64, QStringLiteral("51820"),
                     QStringLiteral("10.8.0.1/24"), true, false};
    request.host = QStringLiteral("127.0.0.1");
    request.options.dns = QStringLiteral("1.1.1.1");
    request.options.keepalive = 40;
    request.preshared_key = true;
    request.dry_run = outcome == Outcome::Planned;
    setup(router);
    const QList<RouterRecord> before = router.sim.items(peers_path);
    router.sim.clear_received();

    RecordedDelivery delivery(failing, router.sim);
    int asked = 0;
    const RekeyResult rekeyed = rekey_peer(
        *router.connection.api, request,
        [&] {
            ++asked;
            // Asked before anything is prepared or sent, with the new pair made.
            return router.sim.received().isEmpty() && delivery.steps.isEmpty() && yes;
        },
        delivery);

    QCOMPARE(asked, request.dry_run ? 0 : 1);
    QCOMPARE(rekeyed.outcome, outcome);
    QCOMPARE(rekeyed.plan.size(), request.dry_run ? 1 : 0);
    QCOMPARE(router.commands(), commands);
    QCOMPARE(delivery.steps, steps);
    QCOMPARE(rekeyed.address, QStringLiteral("10.8.0.2/24"));
    QCOMPARE(rekeyed.preshared_key, RekeyResult::PresharedKey::New);
    QCOMPARE(wg_pub_from_priv_b64(rekeyed.keys.priv_b64), std::optional<QString>(rekeyed.keys.pub_b64));
    switch (outcome) {
    case Outcome::Declined:
    case Outcome::Planned:
    case Outcome::NotPrepared:
        QCOMPARE(router.sim.items(peers_path), before);
        // Its keys open nothing: no configuration, but the one that could not be made ready.
        QCOMPARE(rekeyed.configuration, delivery.prepared);
        return;
    case Outcome::ReplaceFailed: {
        QVERIFY(rekeyed.configuration.isEmpty());
        // The client is never cut off: the laptop's peer is back, key and all.
        QVERIFY(rekeyed.error.contains(QStringLiteral("peer limit reached")));
        const RouterRecord back = router.peer_with_id(rekeyed.peer.id);
        for (const QString &name :
             QStringList{"interface", "public-key", "name", "allowed-address", "comment", "persistent-keepalive"}
                 + client_fields)
            QCOMPARE(back.value(name), held.value(name));
        QCOMPARE(router.sim.items(peers_path).size(), before.size());
        return;
    }
    default:
        break;
    }
    // What was prepared is the configuration of the key the peer got.
    QCOMPARE(delivery.prepared, rekeyed.configuration);
    QVERIFY(rekeyed.configuration.contains("PrivateKey = " + rekeyed.keys.priv_b64));
    QCOMPARE(private_key_of(rekeyed.configuration), rekeyed.keys.priv_b64);
    QList<RouterRecord> laptops;
    for (const RouterRecord &peer : router.sim.items(peers_path))
        if (peer.value("name") == QLatin1String("laptop"))
            laptops << peer;
    QCOMPARE(rekeyed.restore_error.isEmpty(), outcome != Outcome::KeyLost);
    if (outcome == Outcome::KeyLost) {
        QVERIFY(rekeyed.restore_error.contains("peer limit reached"));
        QVERIFY(rekeyed.peer_removed);
        QCOMPARE(laptops.size(), 0);
        return;
    }
    QCOMPARE(laptops.size(), 1);
    const RouterRecord &now = laptops.first();
    // The result names the peer as the router holds it now.
    QCOMPARE(rekeyed.peer.id, now.value(".id"));
    RouterRecord expected = held;
    if (outcome == Outcome::Changed) {
        // The peer keeps everything but its key, and gets the client's new preshared key
        // and what the new configuration holds as its client fields.
        expected.insert("public-key", rekeyed.keys.pub_b64);
        expected.insert("client-address", "10.8.0.2/24");
        expected.insert("client-dns", "1.1.1.1");
        expected.insert("client-endpoint", rekeyed.endpoint);
        expected.insert("client-keepalive", "40s");
        QVERIFY(!now.value("preshared-key").isEmpty());
        QVERIFY(rekeyed.configuration.contains("PresharedKey = " + now.value("preshared-key")));
    } else {
        QCOMPARE(now.value("preshared-key"), QString());
    }
    // Set back, the client fields are the old ones again, not the new configuration's.
    for (const QString &name :
         QStringList{"name", "allowed-address", "comment", "persistent-keepalive", "public-key"} + client_fields)
        QCOMPARE(now.value(name), expected.value(name));
    // In place it is the same peer.
    if (!commands.contains(removal))
        QCOMPARE(now.value(".id"), router.laptop_id);
}

void TestSavePeer::rekey_without_an_id_asks_nothing()
{
    Router router;
    QVERIFY(router.start());
    RekeyRequest request;
    RouterRecord held = router.peer_with_id(router.laptop_id);
    held.remove(QStringLiteral(".id"));
    request.peer = wg_peer(held);
    request.iface.name = QStringLiteral("wg0");
    router.sim.clear_received();

    bool asked = false;
    RecordedDelivery delivery(Failing::None, router.sim);
    const RekeyResult rekeyed = rekey_peer(*router.connection.api, request, [&] { return asked = true; }, delivery);

    QCOMPARE(rekeyed.outcome, RekeyResult::Outcome::NoId);
    QVERIFY(!asked);
    QCOMPARE(router.commands(), QStringList());
    QCOMPARE(delivery.steps, QStringList());
}

QTEST_GUILESS_MAIN(TestSavePeer)
#include "tst_save_peer.moc"

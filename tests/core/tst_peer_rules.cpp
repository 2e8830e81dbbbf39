// The rules of names and addresses both faces keep, driven through the
// window's save and generation against the simulator over real sockets: what
// each refuses and why, that nothing is sent then, and that an address edit
// keeps the networks the peer routes. On routers with and without peer names.

#include "address.h"
#include "generate.h"
#include "keys.h"
#include "router_sim.h"
#include "routeros_client.h"
#include "router_view.h"
#include "save_peer.h"

#include <QHash>
#include <QTest>

namespace {

// Every peer command path starts with this, which is how `Router::writes` picks out peer commands.
const QString peers_path = QStringLiteral("/interface/wireguard/peers");
const QString iface_addr = QStringLiteral("10.8.0.1/24, fd00:8::1/64");
const QString tag = QStringLiteral("Клиентско устройство с IP: ");

using Reason = PeerRefusal::Reason;

// wg0 on 10.8.0.1/24 and fd00:8::1/64 with a phone (10.8.0.3, fd00:8::3), a
// branch gateway that routes a network behind it, and a site that routes a
// part of each subnet. On a router
// without peer names their names are first in their comments.
struct Router {
    // Holds the peers the tests read back directly, and records each command received.
    RouterSim sim;
    // Stays empty when the simulator fails to start, so each test's QVERIFY on `connection.api`
    // stops it.
    RouterConnection connection;
    // Kept so that a save of an existing peer can pass that peer's own private key, making the
    // edit one in place.
    QHash<QString, QString> private_keys; // by name

    // The order matters: the simulator is started and filled first, and only then is the
    // connection made to it.
    explicit Router(bool peer_names) : sim(options(peer_names))
    {
        if (!sim.start())
            return;
        // The interface and its two addresses that the subnet and prefix rules are checked
        // against.
        sim.add_item(QStringLiteral("/interface/wireguard"), {{"name", "wg0"}, {"listen-port", "51820"}});
        sim.add_item(QStringLiteral("/ip/address"), {{"address", "10.8.0.1/24"}, {"interface", "wg0"}});
        sim.add_item(QStringLiteral("/ipv6/address"), {{"address", "fd00:8::1/64"}, {"interface", "wg0"}});
        add_peer(peer_names, "phone", "10.8.0.3/32,fd00:8::3/128", "Телефон | " + tag + "10.8.0.3, fd00:8::3");
        add_peer(peer_names, "branch-gw", "10.8.0.4/32,192.168.50.0/24", tag + "10.8.0.4");
        add_peer(peer_names, "site-b", "10.8.0.5/32,10.8.0.8/29,fd00:8::100/120", tag + "10.8.0.5");
        add_peer(peer_names, "nas-gw", "10.8.0.6/32,192.168.70.7/32", tag + "10.8.0.6");
        // Made only after the data is loaded, against the simulator's local port with no password.
        connection = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    }

    // Only `peer_names` is set; whether peers have a `name` attribute decides which kind of router
    // is simulated.
    static RouterSim::Options options(bool peer_names)
    {
        RouterSim::Options options;
        options.peer_names = peer_names;
        return options;
    }

    // Each peer gets a fresh key pair, its private half kept by name. Without peer names, the name
    // goes into the comment through `comment_with_name` and no `name` attribute is set.
    void add_peer(bool peer_names, const QString &name, const QString &allowed, const QString &comment)
    {
        const KeyPair keys = wg_generate_keypair();
        private_keys.insert(name, keys.priv_b64);
        RouterRecord peer{{"interface", "wg0"},
                          {"public-key", keys.pub_b64},
                          {"allowed-address", allowed},
                          {"comment", peer_names ? comment : comment_with_name(name, comment)}};
        if (peer_names)
            peer.insert("name", name);
        sim.add_item(peers_path, RouterSim::new_peer(peer));
    }

    // Matches either the `name` attribute or the name kept in the comment, so one lookup serves
    // both kinds of router; returns an empty record when nothing matches.
    RouterRecord peer(const QString &name) const
    {
        for (const RouterRecord &peer : sim.items(peers_path))
            if (peer.value("name") == name || name_in_comment(peer.value("comment")) == name)
                return peer;
        return {};
    }

    // The commands that changed or tried to change a peer.
    QStringList writes() const
    {
        // Counts every peer command except `/print`, so sets, adds and removes are all found while
        // reads are not.
        QStringList found;
        for (const QStringList &words : sim.received())
            if (words.value(0).startsWith(peers_path) && !words.value(0).endsWith(QLatin1String("/print")))
                found << words.join(QLatin1Char(' '));
        return found;
    }
};

// Declines each question `save_peer` may ask, so a save made here never makes new keys and never
// agrees to drop routes.
class NoQuestions : public SaveQuestions {
public:
    bool make_new_keys() override { return false; }
    void new_keys_made(const KeyPair &) override {}
    bool drop_routes(const QStringList &) override { return false; }
};

// The save of `loaded` with the form's name, address and comment (null: the
// loaded peer's), its own key kept.
SaveResult save_form(Router &router, const RouterRecord &loaded, const QString &name, const QString &address,
                     const QString &private_key, const QString &comment = QString())
{
    SaveRequest request;
    request.loaded = wg_peer(loaded);
    request.iface_name = QStringLiteral("wg0");
    request.iface_addr = iface_addr;
    request.private_key = private_key;
    // As the window's form holds a peer: a name kept first in its comment in
    // the name field, the comment without it.
    request.names_in_comments = names_in_comments(router.sim.items(peers_path));
    // The loaded peer's fields as the form would show them, used for a name or comment passed as
    // null.
    const PeerFields as_loaded = peer_fields(request.loaded, request.names_in_comments);
    // A null QString takes the loaded value while an empty one clears it, so tests must keep
    // `QString()` and "" apart.
    request.fields = form_fields(name.isNull() ? as_loaded.name.value_or(QString()) : name,
                                 comment.isNull() ? as_loaded.comment.value_or(QString()) : comment, address);
    NoQuestions questions;
    return save_peer(router.connection.api.get(), request, questions);
}

} // namespace

// Lets `PeerRefusal::Reason` be a test column type and be read with QFETCH.
Q_DECLARE_METATYPE(Reason)

class TestPeerRules : public QObject {
    Q_OBJECT

private slots:
    void refused_before_anything_is_sent_data();
    void refused_before_anything_is_sent();
    void an_address_edit_keeps_the_routed_networks_data();
    void an_address_edit_keeps_the_routed_networks();
    void a_generation_never_makes_a_second_name_data();
    void a_generation_never_makes_a_second_name();
    void a_comment_refused_data();
    void a_comment_refused();
    void a_typed_address_in_generation_data();
    void a_typed_address_in_generation();
};

void TestPeerRules::refused_before_anything_is_sent_data()
{
    QTest::addColumn<bool>("peer_names");
    QTest::addColumn<QString>("editing"); // the peer loaded; "" for a new one
    QTest::addColumn<QString>("name");    // the form's; null: the loaded peer's
    QTest::addColumn<QString>("address");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QStringList>("told"); // value, subnet, other, network

    const QString subnet = QStringLiteral("10.8.0.0/24");
    // Only a router without peer names keeps the name in the comment, where "|" would split it, so
    // this row runs once. The separator is reported in the network slot.
    QTest::newRow("a name holding the comment's separator, router without peer names")
        << false << "phone" << "bob | phone" << "" << Reason::SeparatorInName
        << QStringList{"bob | phone", "", "", "|"};
    // Every row below runs once for each kind of router.
    for (const bool names : {true, false}) {
        const char *router = names ? "" : ", router without peer names";
        // Appends the router kind to the row name so the two passes give distinct row tags.
        const auto row = [router](const char *what) -> QTestData & { return QTest::newRow(qPrintable(QString(what) + router)); };
        row("the router's own address") << names << "phone" << QString() << "10.8.0.1/24" << Reason::RouterAddress
                                        << QStringList{"10.8.0.1", subnet, "", ""};
        // The network address is reported as typed, prefix included.
        row("the network's address") << names << "phone" << QString() << "10.8.0.0/24" << Reason::NetworkAddress
                                     << QStringList{"10.8.0.0/24", subnet, "", ""};
        row("the broadcast address") << names << "phone" << QString() << "10.8.0.255" << Reason::BroadcastAddress
                                     << QStringList{"10.8.0.255", subnet, "", ""};
        row("outside the subnet") << names << "phone" << QString() << "10.9.0.5/24" << Reason::OutsideSubnet
                                  << QStringList{"10.9.0.5", subnet, "", ""};
        // A peer conflict names the peer in `other` and leaves `subnet` empty.
        row("another peer's host address") << names << "phone" << QString() << "10.8.0.4/24" << Reason::HeldByPeer
                                           << QStringList{"10.8.0.4", "", "branch-gw", ""};
        row("inside a network another peer routes")
            << names << "phone" << QString() << "10.8.0.10/24" << Reason::RoutedByPeer
            << QStringList{"10.8.0.10", "", "site-b", "10.8.0.8/29"};
        row("a network over another peer's")
            << names << "site-b" << QString() << "10.8.0.5/32,192.168.0.0/16" << Reason::RoutedByPeer
            << QStringList{"192.168.0.0/16", "", "branch-gw", "192.168.50.0/24"};
        const QString prefix = QStringLiteral("fd00:8::/64");
        row("the router's own IPv6 address") << names << "phone" << QString() << "10.8.0.3/24,fd00:8::1/64"
                                             << Reason::RouterAddress << QStringList{"fd00:8::1", prefix, "", ""};
        // fd00:8:: is the first address of fd00:8::/64.
        row("the prefix's own first address") << names << "phone" << QString() << "fd00:8::/128"
                                              << Reason::NetworkAddress << QStringList{"fd00:8::", prefix, "", ""};
        row("outside the IPv6 prefix") << names << "phone" << QString() << "10.8.0.3/24,fd00:9::5/64"
                                       << Reason::OutsideSubnet << QStringList{"fd00:9::5", prefix, "", ""};
        // "FD00:8:0::3" is reported as "fd00:8::3", lower case with the zero group folded, and it
        // matches phone's host.
        row("another peer's IPv6 address") << names << "branch-gw" << QString() << "10.8.0.4/24,FD00:8:0::3/64"
                                           << Reason::HeldByPeer << QStringList{"fd00:8::3", "", "phone", ""};
        // fd00:8::105 lies in site-b's fd00:8::100/120.
        row("inside an IPv6 range another peer routes")
            << names << "phone" << QString() << "10.8.0.3/24,fd00:8::105/64" << Reason::RoutedByPeer
            << QStringList{"fd00:8::105", "", "site-b", "fd00:8::100/120"};
        row("two hosts of one family") << names << "phone" << QString() << "10.8.0.20/24,fd00:8::20/64,10.8.0.21/24"
                                       << Reason::SecondHost << QStringList{"10.8.0.21", subnet, "", ""};
        // The first bad entry is refused even though a valid address follows it.
        row("not an address") << names << "phone" << QString() << "banana,10.8.0.3/32" << Reason::NotAnAddress
                              << QStringList{"banana", "", "", ""};
        // /33 is longer than the 32 bits of an IPv4 address.
        row("a prefix too long to be an address") << names << "phone" << QString() << "10.8.0.50/33"
                                                  << Reason::NotAnAddress << QStringList{"10.8.0.50/33", "", "", ""};
        // /16 is wider than the subnet's /24.
        row("a wider prefix than the subnet's") << names << "phone" << QString() << "10.8.0.50/16"
                                                << Reason::WrongPrefix << QStringList{"10.8.0.50/16", subnet, "", ""};
        row("just below the subnet") << names << "phone" << QString() << "10.7.255.250/24" << Reason::OutsideSubnet
                                     << QStringList{"10.7.255.250", subnet, "", ""};
        // The value is the offending code point, not the name that contains it.
        row("a name with a line break") << names << "phone" << "bob\nphone" << "" << Reason::ControlCharacter
                                        << QStringList{"U+000A", "", "", ""};
        // U+2028 is refused as well, not just ASCII control characters.
        row("a name with a pasted line separator") << names << "phone" << QString("bob\u2028phone") << ""
                                                   << Reason::ControlCharacter << QStringList{"U+2028", "", "", ""};
        // One character over `max_name_length`; all four told strings are empty.
        row("a name too long") << names << "phone" << QString(max_name_length + 1, QLatin1Char('n')) << ""
                               << Reason::TooLong << QStringList{"", "", "", ""};
        row("another peer's name") << names << "phone" << "branch-gw" << "" << Reason::NameTaken
                                   << QStringList{"branch-gw", "", "branch-gw", ""};
        // An empty `editing` loads an empty record, so this save adds a new peer.
        row("a new peer with another peer's name") << names << "" << "site-b" << "10.8.0.20/24" << Reason::NameTaken
                                                   << QStringList{"site-b", "", "site-b", ""};
        // The free name "desk" passes, so the refusal is for the address phone holds.
        row("a new peer with another peer's address") << names << "" << "desk" << "10.8.0.3/24" << Reason::HeldByPeer
                                                      << QStringList{"10.8.0.3", "", "phone", ""};
    }
}

// Each refusal says why, and the router gets no write at all.
void TestPeerRules::refused_before_anything_is_sent()
{
    QFETCH(bool, peer_names);
    QFETCH(QString, editing);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(Reason, reason);
    QFETCH(QStringList, told);
    // A fresh simulator for each row, so one row's save cannot change the peers another row sees.
    Router router(peer_names);
    QVERIFY(router.connection.api);
    const RouterRecord loaded = editing.isEmpty() ? RouterRecord() : router.peer(editing);
    // Taken after loading and compared once the save is done, to show the peers were left as they
    // were.
    const QList<RouterRecord> before = router.sim.items(peers_path);
    // Cleared so that only the save's own commands are counted.
    router.sim.clear_received();

    // The loaded peer's own key: an edit in place. A new peer gets a new one.
    const QString key = editing.isEmpty() ? wg_generate_keypair().priv_b64 : router.private_keys.value(editing);
    const SaveResult saved = save_form(router, loaded, name, address, key);

    QCOMPARE(saved.outcome, SaveResult::Outcome::Refused);
    QCOMPARE(saved.refusal.reason, reason);
    // Built in the same order as the `told` column: value, subnet, other, network.
    QCOMPARE((QStringList{saved.refusal.value, saved.refusal.subnet, saved.refusal.other, saved.refusal.network}),
             told);
    QCOMPARE(router.writes(), QStringList());
    QCOMPARE(router.sim.items(peers_path), before);
}

void TestPeerRules::an_address_edit_keeps_the_routed_networks_data()
{
    QTest::addColumn<bool>("peer_names");
    QTest::addColumn<QString>("editing");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("allowed");  // what the router holds after
    QTest::addColumn<QString>("comment");
    for (const bool names : {true, false}) {
        // Without peer names the name stays first in the rewritten comment.
        const QString named = names ? QString() : QStringLiteral("branch-gw | ");
        const char *router = names ? "" : ", router without peer names";
        const auto row = [router](const char *what) -> QTestData & { return QTest::newRow(qPrintable(QString(what) + router)); };
        row("a new host address, the network behind it kept")
            << names << "branch-gw" << "10.8.0.40/24" << "10.8.0.40/32,192.168.50.0/24" << named + tag + "10.8.0.40";
        // The form already lists the routed network, and the router still holds it only once.
        row("the form's address as loaded, with its host changed")
            << names << "branch-gw" << "10.8.0.41/32,192.168.50.0/24" << "10.8.0.41/32,192.168.50.0/24"
            << named + tag + "10.8.0.41";
        // The hosts come first in the form's order, IPv4 then IPv6, and the kept network follows
        // them.
        row("an address of each family, the network behind them kept")
            << names << "branch-gw" << "10.8.0.40/24,fd00:8::40/64" << "10.8.0.40/32,fd00:8::40/128,192.168.50.0/24"
            << named + tag + "10.8.0.40, fd00:8::40";
        // An outside host route is kept as a routed entry, not read as a second host.
        row("a host route outside the subnet kept beside a new host address")
            << names << "nas-gw" << "10.8.0.46/24" << "10.8.0.46/32,192.168.70.7/32"
            << (names ? QString() : QStringLiteral("nas-gw | ")) + tag + "10.8.0.46";
        // The typed network comes before the one that was already there.
        row("a network added beside the one kept")
            << names << "branch-gw" << "10.8.0.4/32,192.168.60.0/24" << "10.8.0.4/32,192.168.60.0/24,192.168.50.0/24"
            << named + tag + "10.8.0.4";
    }
}

// `set --address 10.8.0.40/24` on a gateway once dropped the network it routes.
void TestPeerRules::an_address_edit_keeps_the_routed_networks()
{
    QFETCH(bool, peer_names);
    QFETCH(QString, editing);
    QFETCH(QString, address);
    QFETCH(QString, allowed);
    QFETCH(QString, comment);
    Router router(peer_names);
    QVERIFY(router.connection.api);
    const RouterRecord loaded = router.peer(editing);

    // A null name keeps the loaded peer's name.
    const SaveResult saved = save_form(router, loaded, QString(), address, router.private_keys.value(editing));

    QCOMPARE(saved.outcome, SaveResult::Outcome::Updated);
    const RouterRecord now = router.peer(editing);
    // The same id and key show the peer was set in place, not removed and added again.
    QCOMPARE(now.value(".id"), loaded.value(".id"));
    QCOMPARE(now.value("public-key"), loaded.value("public-key"));
    QCOMPARE(now.value("allowed-address"), allowed);
    QCOMPARE(now.value("comment"), comment);
    // The `name` attribute exists only on a router with peer names.
    QCOMPARE(now.contains("name"), peer_names);
    // One set, and no name to a router without peer names.
    QCOMPARE(router.writes().size(), 1);
    // API words take the form "=attribute=value", so "=name=" is present only when a name was
    // sent.
    QCOMPARE(router.writes().first().contains("=name="), peer_names);
}

void TestPeerRules::a_generation_never_makes_a_second_name_data()
{
    QTest::addColumn<bool>("peer_names");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("added");
    // The name "phone" is taken, whether it is held as an attribute or kept in a comment.
    QTest::newRow("a name no peer has") << true << "desk" << true;
    QTest::newRow("a name a peer has") << true << "phone" << false;
    QTest::newRow("a name no peer has, router without peer names") << false << "desk" << true;
    QTest::newRow("a name a peer keeps in its comment, router without peer names") << false << "phone" << false;
}

// The window's generation made a second "bob-phone"; now the one read of the
// peers before the add tells, and a taken name gets no keys, no
// configuration and no peer.
void TestPeerRules::a_generation_never_makes_a_second_name()
{
    QFETCH(bool, peer_names);
    QFETCH(QString, name);
    QFETCH(bool, added);
    Router router(peer_names);
    QVERIFY(router.connection.api);
    // Cleared so that a refusal can be shown to have sent no write at all.
    router.sim.clear_received();
    GenerateRequest request;
    request.iface_name = QStringLiteral("wg0");
    request.iface_addr = iface_addr;
    request.host = QStringLiteral("192.0.2.1");
    request.name = name;
    request.comment = QStringLiteral("Генериран от Peerloom");

    const GeneratedClient client = generate_client(router.connection.api.get(), request);

    // A refusal also produces no configuration and no writes.
    if (!added) {
        QCOMPARE(client.registration, GeneratedClient::Registration::Refused);
        QCOMPARE(client.refusal.reason, Reason::NameTaken);
        QCOMPARE(client.refusal.value, name);
        QVERIFY(client.configuration.isEmpty());
        QCOMPARE(router.writes(), QStringList());
        return;
    }
    QCOMPARE(client.registration, GeneratedClient::Registration::Registered);
    // The first address of each family no peer holds or routes.
    QCOMPARE(client.address, QStringLiteral("10.8.0.2/24, fd00:8::2/64"));
    // With the second argument true, the name is read from the comment of a router without names.
    QCOMPARE(peer_name(router.peer(name), !peer_names), name);
}

void TestPeerRules::a_comment_refused_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("value");
    // The value is the first offending character, here the carriage return before the line feed.
    QTest::newRow("a line break") << "desk\r\nphone" << Reason::ControlCharacter << "U+000D";
    QTest::newRow("a paragraph separator") << QString("desk\u2029phone") << Reason::ControlCharacter << "U+2029";
    QTest::newRow("a tab") << "desk\tphone" << Reason::ControlCharacter << "U+0009";
    // One character over `max_comment_length`, which `limit` then reports.
    QTest::newRow("too long") << QString(max_comment_length + 1, QLatin1Char('c')) << Reason::TooLong << "";
}

// A comment alone reads no peers, and is refused all the same.
void TestPeerRules::a_comment_refused()
{
    QFETCH(QString, comment);
    QFETCH(Reason, reason);
    QFETCH(QString, value);
    Router router(true);
    QVERIFY(router.connection.api);
    const QList<RouterRecord> before = router.sim.items(peers_path);
    router.sim.clear_received();

    // An empty address changes no address, so only the comment is weighed.
    const SaveResult saved =
        save_form(router, router.peer("phone"), QString(), QString(), router.private_keys.value("phone"), comment);

    QCOMPARE(saved.outcome, SaveResult::Outcome::Refused);
    QCOMPARE(saved.refusal.reason, reason);
    // The refusal names the comment field, not the name or address.
    QCOMPARE(saved.refusal.field, PeerRefusal::Field::Comment);
    QCOMPARE(saved.refusal.value, value);
    // `limit` is set only for TooLong and is 0 otherwise.
    QCOMPARE(saved.refusal.limit, reason == Reason::TooLong ? max_comment_length : 0);
    QCOMPARE(router.writes(), QStringList());
    QCOMPARE(router.sim.items(peers_path), before);
}

void TestPeerRules::a_typed_address_in_generation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Reason>("reason");  // None: the typed address is the client's
    QTest::addColumn<QString>("address"); // the configuration's, or the value refused
    // A bare host gets the subnet's /24 in the configuration.
    QTest::newRow("a free host") << "10.8.0.20" << Reason::None << "10.8.0.20/24";
    // A typed /32 is replaced with the subnet's /24, and the IPv6 host takes the prefix's /64.
    QTest::newRow("a free host of each family") << "10.8.0.20/32, fd00:8::20" << Reason::None
                                                << "10.8.0.20/24, fd00:8::20/64";
    QTest::newRow("outside the subnet") << "10.9.0.5" << Reason::OutsideSubnet << "10.9.0.5";
    QTest::newRow("the router's own") << "10.8.0.1" << Reason::RouterAddress << "10.8.0.1";
    QTest::newRow("another peer's") << "10.8.0.3" << Reason::HeldByPeer << "10.8.0.3";
    QTest::newRow("inside a network another peer routes") << "10.8.0.12" << Reason::RoutedByPeer << "10.8.0.12";
    QTest::newRow("not an address") << "banana" << Reason::NotAnAddress << "banana";
}

// A typed address is used or refused with its reason, never swapped for the
// next free one.
void TestPeerRules::a_typed_address_in_generation()
{
    QFETCH(QString, typed);
    QFETCH(Reason, reason);
    QFETCH(QString, address);
    Router router(true);
    QVERIFY(router.connection.api);
    const QList<RouterRecord> before = router.sim.items(peers_path);
    router.sim.clear_received();
    GenerateRequest request;
    request.iface_name = QStringLiteral("wg0");
    request.iface_addr = iface_addr;
    request.host = QStringLiteral("192.0.2.1");
    request.name = QStringLiteral("desk");
    // A typed address stops the automatic pick.
    request.typed_address = typed;

    const GeneratedClient client = generate_client(router.connection.api.get(), request);

    // Reason::None means the typed address was accepted.
    QCOMPARE(client.refusal.reason, reason);
    if (reason != Reason::None) {
        QCOMPARE(client.registration, GeneratedClient::Registration::Refused);
        QCOMPARE(client.refusal.value, address);
        QVERIFY(client.configuration.isEmpty());
        QCOMPARE(router.writes(), QStringList());
        QCOMPARE(router.sim.items(peers_path), before);
        return;
    }
    QCOMPARE(client.registration, GeneratedClient::Registration::Registered);
    // Nothing was picked automatically, so the allocation list stays empty.
    QVERIFY(client.allocated.isEmpty());
    QCOMPARE(client.address, address);
    QVERIFY(client.configuration.contains("Address = " + address));
    // The router holds whatever `router_allowed_address` makes of the client's address.
    QCOMPARE(router.peer("desk").value("allowed-address"), router_allowed_address(address));
}

// Runs with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPeerRules)
#include "tst_peer_rules.moc"

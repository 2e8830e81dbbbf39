// Clients of an interface with IPv4, IPv6 or both: the next free host of each
// subnet, the peer's routes, the comment's tag, the configuration, and what a
// router of RouterOS 7.12 or later keeps of the client (an earlier one is
// given none of it, and nothing fails). Against the simulator, over real
// sockets.

#include "address.h"
#include "generate.h"
#include "keys.h"
#include "peer_attributes.h"
#include "registration.h"
#include "rekey.h"
#include "router_sim.h"
#include "router_view.h"
#include "routeros_client.h"

#include <QTest>

namespace {

const QString peers_path = QStringLiteral("/interface/wireguard/peers");
const QString wg0 = QStringLiteral("wg0");
const QString endpoint = QStringLiteral("vpn.example.net:51820");
const QStringList client_attributes = {peer_attr::client_address, peer_attr::client_dns,
                                       peer_attr::client_endpoint, peer_attr::client_keepalive};

// wg0 with `ipv4` in /ip/address and `ipv6` in /ipv6/address (each "" for
// none), beside the link-local address every running interface has.
void add_interface(RouterSim &sim, const QString &ipv4, const QString &ipv6)
{
    sim.add_item(QStringLiteral("/interface/wireguard"),
                 {{QStringLiteral("name"), wg0},
                  {QStringLiteral("public-key"), wg_generate_keypair().pub_b64},
                  {QStringLiteral("listen-port"), QStringLiteral("51820")}});
    if (!ipv4.isEmpty())
        sim.add_item(QStringLiteral("/ip/address"),
                     {{QStringLiteral("address"), ipv4}, {QStringLiteral("interface"), wg0}});
    sim.add_item(QStringLiteral("/ipv6/address"), {{QStringLiteral("address"), QStringLiteral("fe80::1/64")},
                                                   {QStringLiteral("interface"), wg0},
                                                   {QStringLiteral("link-local"), QStringLiteral("true")},
                                                   {QStringLiteral("dynamic"), QStringLiteral("true")}});
    if (!ipv6.isEmpty())
        sim.add_item(QStringLiteral("/ipv6/address"),
                     {{QStringLiteral("address"), ipv6}, {QStringLiteral("interface"), wg0}});
}

RouterRecord peer_on(const QString &allowed)
{
    return {{QStringLiteral("interface"), wg0},
            {QStringLiteral("public-key"), wg_generate_keypair().pub_b64},
            {QStringLiteral("allowed-address"), allowed}};
}

RouterRecord peer_with_key(RouterSim &sim, const QString &pub)
{
    for (const RouterRecord &peer : sim.items(peers_path))
        if (peer.value(QStringLiteral("public-key")) == pub)
            return peer;
    return {};
}

QString config_line(const QString &configuration, const QString &key)
{
    for (const QString &line : configuration.split(QLatin1Char('\n')))
        if (line.startsWith(key + QStringLiteral(" = ")))
            return line.mid(key.size() + 3);
    return QString();
}

} // namespace

class TestDualStack : public QObject {
    Q_OBJECT

private slots:
    void new_client_data();
    void new_client();
    void two_clients_never_share_an_address_data();
    void two_clients_never_share_an_address();
    void new_keys_keep_the_client_fields_data();
    void new_keys_keep_the_client_fields();
};

void TestDualStack::new_client_data()
{
    QTest::addColumn<QString>("ipv4");    // the interface's, "" for none
    QTest::addColumn<QString>("ipv6");    // likewise
    QTest::addColumn<QString>("routed");  // another peer's allowed-address, "" for none
    QTest::addColumn<bool>("client_fields"); // RouterOS 7.12 or later
    QTest::addColumn<QString>("address"); // the configuration's; "" when none is given
    QTest::addColumn<QString>("allowed"); // what the router routes to the client
    QTest::addColumn<QString>("tag");     // what the comment's tag names
    QTest::addColumn<QString>("error_has");

    QTest::newRow("IPv4 only") << "10.8.0.1/24" << "" << "10.8.0.2/32" << true << "10.8.0.3/24" << "10.8.0.3/32"
                               << "10.8.0.3" << "";
    QTest::newRow("dual stack") << "10.8.0.1/24" << "fd00:8::1/64" << "10.8.0.2/32,fd00:8::2/128" << true
                                << "10.8.0.3/24, fd00:8::3/64" << "10.8.0.3/32,fd00:8::3/128" << "10.8.0.3, fd00:8::3"
                                << "";
    QTest::newRow("the IPv6 host takes the IPv4 one's number")
        << "10.8.0.1/24" << "fd00:8::1/64" << "10.8.0.2/32,10.8.0.3/32,10.8.0.4/32" << true
        << "10.8.0.5/24, fd00:8::5/64" << "10.8.0.5/32,fd00:8::5/128" << "10.8.0.5, fd00:8::5" << "";
    QTest::newRow("IPv6 only") << "" << "fd00:8::1/64" << "" << true << "fd00:8::2/64" << "fd00:8::2/128"
                               << "fd00:8::2" << "";
    QTest::newRow("a routed IPv6 range is passed over")
        << "10.8.0.1/24" << "fd00:8::1/64" << "10.8.0.2/32,fd00:8::/124" << true << "10.8.0.3/24, fd00:8::10/64"
        << "10.8.0.3/32,fd00:8::10/128" << "10.8.0.3, fd00:8::10" << "";
    QTest::newRow("a full IPv6 prefix: no client without its IPv6")
        << "10.8.0.1/24" << "fd00:8::1/127" << "fd00:8::/128" << true << "" << "" << ""
        << "no free address left in fd00:8::1/127";
    QTest::newRow("a router before 7.12: no client fields, nothing fails")
        << "10.8.0.1/24" << "fd00:8::1/64" << "" << false << "10.8.0.2/24, fd00:8::2/64"
        << "10.8.0.2/32,fd00:8::2/128" << "10.8.0.2, fd00:8::2" << "";
}

void TestDualStack::new_client()
{
    QFETCH(QString, ipv4);
    QFETCH(QString, ipv6);
    QFETCH(QString, routed);
    QFETCH(bool, client_fields);
    QFETCH(QString, address);
    QFETCH(QString, allowed);
    QFETCH(QString, tag);
    QFETCH(QString, error_has);

    RouterSim::Options options;
    options.client_fields = client_fields;
    RouterSim sim(options);
    QVERIFY(sim.start());
    add_interface(sim, ipv4, ipv6);
    if (!routed.isEmpty())
        sim.add_item(peers_path, peer_on(routed));
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    QVERIFY(router.api);

    // The interface as both faces read it: both families in one text.
    const RouterRead<std::optional<WgInterface>> iface = find_wg_interface(*router.api, wg0);
    QVERIFY2(iface.ok && iface.value, qPrintable(iface.error));
    QCOMPARE(iface.value->address, (IpAddresses{ipv4, ipv6}.text()));

    GenerateRequest request;
    request.iface_name = wg0;
    request.iface_addr = iface.value->address;
    request.server_pub = iface.value->public_key;
    request.server_port = iface.value->listen_port;
    request.host = QStringLiteral("127.0.0.1");
    request.endpoint = endpoint;
    request.name = QStringLiteral("phone");
    request.comment = QStringLiteral("office");
    // Search domains are refused now: the DNS line and client-dns hold one list.
    request.options.dns = QStringLiteral("10.8.0.1, fd00:8::1");
    request.options.keepalive = 25;
    const int peers_before = sim.items(peers_path).size();
    const GeneratedClient client = generate_client(router.api.get(), request);

    if (address.isEmpty()) {
        QCOMPARE(client.registration, GeneratedClient::Registration::Failed);
        QVERIFY2(client.error.contains(error_has), qPrintable(client.error));
        QCOMPARE(sim.items(peers_path).size(), peers_before);
        return;
    }
    QCOMPARE(client.registration, GeneratedClient::Registration::Registered);
    QCOMPARE(client.address, address);
    QCOMPARE(config_line(client.configuration, QStringLiteral("Address")), address);
    QCOMPARE(config_line(client.configuration, QStringLiteral("AllowedIPs")), QStringLiteral("0.0.0.0/0, ::/0"));

    const RouterRecord peer = peer_with_key(sim, client.keys.pub_b64);
    QCOMPARE(peer.value(peer_attr::allowed_address), allowed);
    QCOMPARE(peer.value(peer_attr::comment), QStringLiteral("office | ") + TAG_PREFIX + QLatin1Char(' ') + tag);
    QVERIFY(!peer.contains(peer_attr::private_key));
    const WgPeer listed = wg_peer(peer);
    if (!client_fields) {
        for (const QString &name : client_attributes)
            QVERIFY2(!peer.contains(name), qPrintable(name));
        return;
    }
    // The router's own view of the client is the file's.
    QCOMPARE(listed.client_address.text, QString(address).remove(QLatin1Char(' ')));
    QCOMPARE(listed.client_dns.text, QStringLiteral("10.8.0.1,fd00:8::1"));
    QCOMPARE(optional_endpoint_text(listed.client_endpoint), endpoint);
    QCOMPARE(listed.client_keepalive.value_or(-1), 25);
}

void TestDualStack::two_clients_never_share_an_address_data()
{
    QTest::addColumn<QString>("taken"); // what another peer was given meanwhile
    QTest::addColumn<QString>("address"); // the new client's in the end

    QTest::newRow("the same pair: both move") << "10.8.0.2/32,fd00:8::2/128" << "10.8.0.3/24, fd00:8::3/64";
    QTest::newRow("an IPv4-only peer took the IPv4 address")
        << "10.8.0.2/32" << "10.8.0.3/24, fd00:8::3/64";
    QTest::newRow("an IPv6-only peer took the IPv6 address")
        << "fd00:8::2/128" << "10.8.0.2/24, fd00:8::3/64";
}

// Another client took the first choice while this one was added: the later
// of the two moves, with its client's address as the router keeps it.
void TestDualStack::two_clients_never_share_an_address()
{
    QFETCH(QString, taken);
    QFETCH(QString, address);

    RouterSim sim;
    QVERIFY(sim.start());
    const QString iface_addr = QStringLiteral("10.8.0.1/24, fd00:8::1/64");
    add_interface(sim, QStringLiteral("10.8.0.1/24"), QStringLiteral("fd00:8::1/64"));
    sim.add_item(peers_path, peer_on(taken));
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);

    const QString pub = wg_generate_keypair().pub_b64;
    const ClientRegistration registration =
        register_client(*router.api, {wg0, iface_addr, pub, QStringLiteral("10.8.0.2/24, fd00:8::2/64"),
                                      QStringLiteral("phone"), QString(), {}, {}});
    QVERIFY2(registration.added.written.ok(), qPrintable(registration.added.written.error));
    QCOMPARE(registration.address, address);
    const RouterRecord mine = peer_with_key(sim, pub);
    QCOMPARE(mine.value(peer_attr::allowed_address), router_allowed_address(address));
    QCOMPARE(mine.value(peer_attr::client_address), QString(address).remove(QLatin1Char(' ')));
    // No host of either family is routed to two peers.
    UsedAddresses others;
    for (const RouterRecord &peer : sim.items(peers_path))
        if (peer.value(QStringLiteral("public-key")) != pub)
            others.add_list(peer.value(peer_attr::allowed_address));
    QVERIFY(!others.holds_any(ip_addresses(address)));
}

void TestDualStack::new_keys_keep_the_client_fields_data()
{
    QTest::addColumn<QString>("dns"); // what the user gave, "" for nothing
    QTest::addColumn<QString>("config_dns");
    QTest::addColumn<QString>("router_dns");

    QTest::newRow("nothing given: the router's") << "" << "9.9.9.9, 2620:fe::fe" << "9.9.9.9,2620:fe::fe";
    QTest::newRow("given: the user's, and the router keeps it") << "1.1.1.1" << "1.1.1.1" << "1.1.1.1";
}

// A peer made on the router with its client's fields: the new configuration
// takes them where the user gave nothing, and the router keeps what the new
// file holds.
void TestDualStack::new_keys_keep_the_client_fields()
{
    QFETCH(QString, dns);
    QFETCH(QString, config_dns);
    QFETCH(QString, router_dns);

    RouterSim sim;
    QVERIFY(sim.start());
    add_interface(sim, QStringLiteral("10.8.0.1/24"), QStringLiteral("fd00:8::1/64"));
    RouterRecord made = peer_on(QStringLiteral("10.8.0.7/32,fd00:8::7/128"));
    made.insert(peer_attr::client_address, QStringLiteral("10.8.0.7/24,fd00:8::7/64"));
    made.insert(peer_attr::client_dns, QStringLiteral("9.9.9.9,2620:fe::fe"));
    made.insert(peer_attr::client_endpoint, QStringLiteral("wg.example.org:13231"));
    made.insert(peer_attr::client_keepalive, QStringLiteral("25s"));
    sim.add_item(peers_path, made);
    const RouterConnection router = connect_router("127.0.0.1", "admin", QString(), sim.port(), false, false);
    const RouterRead<std::optional<WgInterface>> iface = find_wg_interface(*router.api, wg0);
    QVERIFY(iface.ok && iface.value);

    RekeyRequest request;
    request.peer = wg_peer(sim.items(peers_path).constFirst());
    request.iface = *iface.value;
    request.host = QStringLiteral("127.0.0.1");
    request.options.dns = dns;
    RekeyDelivery shown;
    const RekeyResult result = rekey_peer(*router.api, request, [] { return true; }, shown);
    QCOMPARE(result.outcome, RekeyResult::Outcome::Changed);
    QCOMPARE(config_line(result.configuration, QStringLiteral("Address")), QStringLiteral("10.8.0.7/24, fd00:8::7/64"));
    QCOMPARE(config_line(result.configuration, QStringLiteral("DNS")), config_dns);
    QCOMPARE(config_line(result.configuration, QStringLiteral("Endpoint")), QStringLiteral("wg.example.org:13231"));
    QCOMPARE(config_line(result.configuration, QStringLiteral("PersistentKeepalive")), QStringLiteral("25"));

    const WgPeer after = wg_peer(sim.items(peers_path).constFirst());
    QCOMPARE(after.public_key, result.keys.pub_b64);
    QCOMPARE(after.client_address.text, QStringLiteral("10.8.0.7/24,fd00:8::7/64"));
    QCOMPARE(after.client_dns.text, router_dns);
    QCOMPARE(after.client_endpoint, (Endpoint{"wg.example.org", "13231"}));
    QCOMPARE(after.client_keepalive.value_or(-1), 25);
}

QTEST_GUILESS_MAIN(TestDualStack)
#include "tst_dual_stack.moc"

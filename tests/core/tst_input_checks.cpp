// What a user types for a client or a peer, checked before anything is sent:
// values that parse, none that could start a line of its own, the endpoint a
// configuration names; the attributes an in-place change sends.

#include "configuration.h"
#include "input_checks.h"
#include "peer_fields.h"

#include <QTest>

class TestInputChecks : public QObject {
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void client_endpoints_data();
    void client_endpoints();
    void edit_attributes_data();
    void edit_attributes();
};

using Check = QString (*)(const QString &);
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(PeerFields)

void TestInputChecks::values_data()
{
    QTest::addColumn<Check>("check");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    const Check dns = check_dns_servers;
    const Check networks = check_networks;
    const Check plain = check_plain_text;
    QTest::newRow("dns: addresses") << dns << "10.8.0.1, 2001:db8::53" << true;
    // The configuration's DNS line and the router's client-dns hold one list of addresses.
    QTest::newRow("dns: a search domain") << dns << "10.8.0.1, corp.example.org" << false;
    QTest::newRow("dns: a PostUp line") << dns << "10.8.0.1\nPostUp = some-command" << false;
    QTest::newRow("dns: a carriage return") << dns << "10.8.0.1\r" << false;
    QTest::newRow("dns: no name") << dns << "10.8.0.1, ;rm" << false;
    QTest::newRow("dns: digits that are no address") << dns << "10.8" << false;
    QTest::newRow("dns: an empty entry") << dns << "10.8.0.1,,10.8.0.2" << false;
    QTest::newRow("networks: v4 and v6") << networks << "0.0.0.0/0, ::/0" << true;
    QTest::newRow("networks: a host without a prefix") << networks << "10.8.0.5" << true;
    QTest::newRow("networks: a host inside a subnet") << networks << "10.8.0.5/24" << true;
    QTest::newRow("networks: garbage") << networks << "garbage!!" << false;
    QTest::newRow("networks: a shortened address") << networks << "10.8/16" << false;
    QTest::newRow("networks: a leading zero") << networks << "10.08.0.1/32" << false;
    QTest::newRow("networks: prefix 33") << networks << "10.8.0.0/33" << false;
    QTest::newRow("networks: v6 prefix 129") << networks << "fd00::/129" << false;
    QTest::newRow("networks: a prefix that is no number") << networks << "10.8.0.0/+8" << false;
    QTest::newRow("networks: a netmask for a prefix") << networks << "10.8.0.0/255.255.255.0" << false;
    QTest::newRow("networks: a prefix with a leading zero") << networks << "10.8.0.0/024" << false;
    QTest::newRow("networks: an IPv6 zone") << networks << "fe80::1%eth0/64" << false;
    QTest::newRow("dns: an IPv6 zone") << dns << "fe80::1%eth0" << false;
    QTest::newRow("plain: Cyrillic and punctuation") << plain << "Лаптоп | Иван's (2)" << true;
    QTest::newRow("plain: a tab") << plain << "a\tb" << false;
    QTest::newRow("plain: a line separator") << plain << QString("a") + QChar(0x2028) + "b" << false;
    QTest::newRow("plain: an escape") << plain << "x\x1b[2J" << false;
}

void TestInputChecks::values()
{
    QFETCH(Check, check);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    const QString error = check(value);
    QVERIFY2(error.isEmpty() == ok, qPrintable(error));
}

void TestInputChecks::client_endpoints_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("written");
    QTest::newRow("an IPv4 host") << "192.0.2.1" << "" << "192.0.2.1:13231";
    QTest::newRow("an IPv6 host, in brackets") << "2001:db8::1" << "" << "[2001:db8::1]:13231";
    QTest::newRow("a name") << "router.example.org" << "" << "router.example.org:13231";
    QTest::newRow("an IPv6 endpoint wanted, without a port") << "192.0.2.1" << "2001:db8::7" << "[2001:db8::7]:13231";
}

// What a configuration's Endpoint line names when no router is asked.
void TestInputChecks::client_endpoints()
{
    QFETCH(QString, host);
    QFETCH(QString, wanted);
    QFETCH(QString, written);
    const ClientEndpoint endpoint = client_endpoint(nullptr, host, "13231", wanted);
    QCOMPARE(endpoint.text, written);
    QString error;
    const std::optional<Endpoint> read_back = parse_endpoint(endpoint.text, &error);
    QVERIFY2(read_back, qPrintable(error));
    QCOMPARE(endpoint_text(*read_back), written);
}

void TestInputChecks::edit_attributes_data()
{
    QTest::addColumn<PeerFields>("edit");
    QTest::addColumn<AttributeList>("sent");
    const QString tag = QStringLiteral("Клиентско устройство с IP: ");
    PeerFields address;
    address.address = "10.8.0.9/24";
    QTest::newRow("an address: a host route, the tag follows")
        << address << AttributeList{{"allowed-address", "10.8.0.9/32"}, {"comment", "Лаптоп | " + tag + "10.8.0.9"}};
    PeerFields comment;
    comment.comment = "Работен";
    QTest::newRow("a comment keeps the tag of the address the peer has")
        << comment << AttributeList{{"comment", "Работен | " + tag + "10.8.0.2"}};
    PeerFields endpoint;
    endpoint.endpoint = Endpoint{"vpn.example.org", ""};
    endpoint.keepalive = 0;
    // Never an address alone: the router would keep a port meant for another.
    QTest::newRow("an endpoint without a port gets the interface's; keepalive off")
        << with_endpoint_port(endpoint, "13231")
        << AttributeList{{"endpoint-address", "vpn.example.org"}, {"endpoint-port", "13231"},
                         {"persistent-keepalive", "0s"}};
    PeerFields ipv6;
    ipv6.endpoint = Endpoint{"2001:db8::7", "51820"};
    QTest::newRow("an IPv6 endpoint with its port") << with_endpoint_port(ipv6, "13231")
                                                    << AttributeList{{"endpoint-address", "2001:db8::7"},
                                                                     {"endpoint-port", "51820"}};
    PeerFields cleared;
    cleared.endpoint = Endpoint();
    cleared.disabled = true;
    QTest::newRow("an empty endpoint clears both; disabled")
        << with_endpoint_port(cleared, "13231") << AttributeList{{"endpoint-address", ""}, {"endpoint-port", "0"}, {"disabled", "yes"}};
    QTest::newRow("nothing") << PeerFields() << AttributeList{};
}

void TestInputChecks::edit_attributes()
{
    QFETCH(PeerFields, edit);
    QFETCH(AttributeList, sent);
    const RouterRecord laptop{{".id", "*1"}, {"interface", "wg-demo"}, {"name", "laptop"},
                              {"allowed-address", "10.8.0.2/32"},
                              {"comment", QStringLiteral("Лаптоп | Клиентско устройство с IP: 10.8.0.2")}};
    QCOMPARE(peer_field_attributes(wg_peer(laptop), edit), sent);
}

QTEST_APPLESS_MAIN(TestInputChecks)
#include "tst_input_checks.moc"

// Endpoints with and without their port, read and written back alike, IPv6
// in brackets; and the one reading of an address of either family.

#include "address.h"
#include "endpoint.h"

#include <QTest>

class TestEndpoint : public QObject {
    Q_OBJECT

private slots:
    void endpoints_data();
    void endpoints();
    void addresses_data();
    void addresses();
};

void TestEndpoint::endpoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // with the interface's port 13231; "" when refused
    QTest::newRow("a name") << "vpn.example.org" << "vpn.example.org:13231";
    QTest::newRow("a name and a port") << "vpn.example.org:443" << "vpn.example.org:443";
    QTest::newRow("an IPv4 address and a port") << "203.0.113.5:51820" << "203.0.113.5:51820";
    QTest::newRow("a bare IPv6 address") << "2001:db8::1" << "[2001:db8::1]:13231";
    QTest::newRow("an IPv6 address in brackets and a port") << "[2001:db8::1]:51820" << "[2001:db8::1]:51820";
    QTest::newRow("port 0") << "vpn.example.org:0" << "";
    QTest::newRow("port 65536") << "vpn.example.org:65536" << "";
    QTest::newRow("an empty port") << "vpn.example.org:" << "";
    QTest::newRow("a shortened IPv4 address") << "10.8:51820" << "";
    QTest::newRow("a space in the name") << "vpn example.org" << "";
    QTest::newRow("a line break") << "vpn.example.org:1\nPostUp = x" << "";
    QTest::newRow("an unclosed bracket") << "[2001:db8::1:51820" << "";
    QTest::newRow("IPv4 in brackets") << "[203.0.113.5]:1" << "";
    QTest::newRow("an IPv6 address with a zone") << "[fe80::1%eth0]:51820" << "";
    QTest::newRow("an IPv4-mapped IPv6 address") << "[::ffff:203.0.113.5]:1" << "[::ffff:203.0.113.5]:1";
    QTest::newRow("nothing") << "" << "";
}

void TestEndpoint::endpoints()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QString error;
    const std::optional<Endpoint> endpoint = parse_endpoint(text, &error);
    QCOMPARE(bool(endpoint), !written.isEmpty());
    QCOMPARE(error.isEmpty(), bool(endpoint));
    if (endpoint)
        QCOMPARE(endpoint_text(*endpoint, "13231"), written);
}

void TestEndpoint::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<bool>("ip");
    QTest::newRow("IPv4") << "10.8.0.1" << false << true;
    QTest::newRow("IPv6, shortened") << "fd00:8::1" << true << true;
    QTest::newRow("IPv6, in full") << "fd00:0008:0000:0000:0000:0000:0000:0001" << true << true;
    QTest::newRow("IPv6 with a prefix is a network") << "fd00:8::/64" << false << false;
    QTest::newRow("IPv4 with a prefix is a network") << "10.8.0.0/24" << false << false;
    QTest::newRow("IPv6 with a zone") << "fe80::1%eth0" << false << false;
    QTest::newRow("a shortened IPv4 address") << "10.8" << false << false;
    QTest::newRow("white space") << " 10.8.0.1" << false << false;
    QTest::newRow("a name") << "vpn.example.org" << false << false;
}

void TestEndpoint::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, ipv6);
    QFETCH(bool, ip);
    QCOMPARE(is_ipv6_address(text), ipv6);
    QCOMPARE(is_ip_address(text), ip);
}

QTEST_APPLESS_MAIN(TestEndpoint)
#include "tst_endpoint.moc"

// A peer and an interface read from the router's attribute text into typed
// values, once: durations in both of RouterOS's forms, truths, address
// lists, endpoints and what a peer keeps of its client.

#include "peer_values.h"

#include <QTest>

class TestPeerValues : public QObject {
    Q_OBJECT

private slots:
    void durations_data();
    void durations();
    void duration_texts_data();
    void duration_texts();
    void truths_data();
    void truths();
    void typed_peer();
    void peer_without_client_fields();
    void typed_interface();
};

void TestPeerValues::durations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: not a duration
    QTest::newRow("seconds") << "35s" << qint64(35);
    QTest::newRow("every unit") << "1w2d3h4m5s" << qint64(604800 + 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
    QTest::newRow("milliseconds are not minutes") << "1m350ms" << qint64(60);
    QTest::newRow("under a second") << "350ms" << qint64(0);
    QTest::newRow("never") << "" << qint64(-1);
    QTest::newRow("a bare count of seconds") << "90" << qint64(90);
    QTest::newRow("a number without its unit") << "1m25" << qint64(-1);
    QTest::newRow("a unit without its number") << "s" << qint64(-1);
    QTest::newRow("a date") << "2024-05-01 10:00:00" << qint64(-1);
    QTest::newRow("the clock") << "00:01:05" << qint64(65);
    QTest::newRow("days before the clock") << "1d02:03:04" << qint64(86400 + 2 * 3600 + 3 * 60 + 4);
    QTest::newRow("the clock with a fraction") << "00:00:05.350" << qint64(5);
    QTest::newRow("a clock without its seconds") << "00:01" << qint64(-1);
    QTest::newRow("sixty minutes on the clock") << "00:60:00" << qint64(-1);
    QTest::newRow("something after the clock") << "00:01:05s" << qint64(-1);
    QTest::newRow("more digits than any age") << "99999999999999999999999s" << qint64(-1);
    QTest::newRow("more weeks than any age") << "1099511627776w" << qint64(-1);
    QTest::newRow("a bare count past any age") << "99999999999999999999999" << qint64(-1);
}

void TestPeerValues::durations()
{
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    const std::optional<qint64> parsed = duration_seconds(text);
    QCOMPARE(parsed.value_or(-1), seconds);
}

void TestPeerValues::duration_texts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(25) << "25s";
    QTest::newRow("minutes and seconds") << qint64(90) << "1m30s";
    QTest::newRow("a whole hour") << qint64(3600) << "1h";
    QTest::newRow("every unit") << qint64(604800 + 2 * 86400 + 3 * 3600 + 4 * 60 + 5) << "1w2d3h4m5s";
    QTest::newRow("none") << qint64(0) << "0s";
}

// As RouterOS prints a duration, and read back to the same seconds.
void TestPeerValues::duration_texts()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(duration_text(seconds), text);
    QCOMPARE(duration_seconds(text).value_or(-1), seconds);
}

void TestPeerValues::truths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("truth"); // -1: none
    QTest::newRow("yes, as sent") << "yes" << 1;
    QTest::newRow("true, as reported") << "true" << 1;
    QTest::newRow("no") << "no" << 0;
    QTest::newRow("false") << "false" << 0;
    QTest::newRow("nothing") << "" << -1;
    QTest::newRow("another word") << "Yes please" << -1;
}

void TestPeerValues::truths()
{
    QFETCH(QString, text);
    QFETCH(int, truth);
    const std::optional<bool> read = routeros_bool(text);
    QCOMPARE(read ? int(*read) : -1, truth);
    QCOMPARE(is_yes(text), truth == 1);
    if (read)
        QCOMPARE(routeros_bool(yes_no(*read)), read);
}

// Each text the router reports becomes a value of its kind; the lists keep
// their order and print as the router wrote them.
void TestPeerValues::typed_peer()
{
    const RouterRecord record{{".id", "*7"},
                              {"interface", "wg0"},
                              {"name", " kiosk "},
                              {"allowed-address", "10.8.0.4/32,fd00:8::4/128,192.168.50.0/24"},
                              {"public-key", "KEY="},
                              {"current-endpoint-address", "2001:db8::9"},
                              {"current-endpoint-port", "40001"},
                              {"endpoint-address", "kiosk.example.org"},
                              {"endpoint-port", "0"},
                              {"last-handshake", "1h5m3s"},
                              {"persistent-keepalive", "25s"},
                              {"preshared-key", "SECRET="},
                              {"disabled", "true"},
                              {"client-address", "10.8.0.4/24,fd00:8::4/64"},
                              {"client-dns", "10.8.0.1,fd00:8::1"},
                              {"client-endpoint", "wg.example.org"},
                              {"client-keepalive", "1m"},
                              {"rx", "1024"},
                              {"tx", "2048"}};
    const WgPeer peer = wg_peer(record);
    QCOMPARE(peer.id, QStringLiteral("*7"));
    QCOMPARE(peer.name, QStringLiteral("kiosk"));
    QCOMPARE(peer.allowed_address.text, record.value("allowed-address"));
    QCOMPARE(peer.allowed_address.entries.size(), 3);
    QCOMPARE(peer.allowed_address.entries.at(0).ipv4->prefix, 32);
    QCOMPARE(ipv6_text(peer.allowed_address.entries.at(1).ipv6->address), QStringLiteral("fd00:8::4"));
    QCOMPARE(peer.allowed_address.entries.at(2).ipv4->address, quint32(0xc0a83200));
    QCOMPARE(peer.allowed_address.entries.at(2).ipv4->prefix, 24);
    QCOMPARE(peer.endpoint, (Endpoint{"2001:db8::9", "40001"}));
    QCOMPARE(optional_endpoint_text(peer.endpoint), QStringLiteral("[2001:db8::9]:40001"));
    QCOMPARE(peer.configured_endpoint, (Endpoint{"kiosk.example.org", "0"}));
    QCOMPARE(peer.handshake_age.value_or(-1), 3903);
    QCOMPARE(peer.keepalive_seconds.value_or(-1), 25);
    QVERIFY(peer.has_preshared_key);
    QVERIFY(peer.disabled);
    QCOMPARE(peer.client_address.joined(", "), QStringLiteral("10.8.0.4/24, fd00:8::4/64"));
    QCOMPARE(peer.client_dns.entries.size(), 2);
    QVERIFY(peer.client_dns.entries.at(1).ipv6);
    QCOMPARE(peer.client_endpoint, (Endpoint{"wg.example.org", ""}));
    QCOMPARE(optional_endpoint_text(peer.client_endpoint), QStringLiteral("wg.example.org"));
    QCOMPARE(peer.client_keepalive.value_or(-1), 60);
    QCOMPARE(optional_duration_text(peer.client_keepalive), QStringLiteral("1m"));
    QCOMPARE(peer.rx, 1024);
    QCOMPARE(peer.tx, 2048);
}

// A router before 7.12, or a peer made without them: nothing of the client,
// and nothing made up for it.
void TestPeerValues::peer_without_client_fields()
{
    const WgPeer peer = wg_peer({{"id", "*2"}, {"allowed-addresses", "10.8.0.2/32"}, {"public key", "KEY="}});
    QCOMPARE(peer.id, QStringLiteral("*2"));
    QCOMPARE(peer.allowed_address.text, QStringLiteral("10.8.0.2/32"));
    QCOMPARE(peer.public_key, QStringLiteral("KEY="));
    QVERIFY(!peer.endpoint);
    QVERIFY(!peer.configured_endpoint);
    QVERIFY(!peer.handshake_age);
    QVERIFY(peer.client_address.isEmpty());
    QVERIFY(peer.client_dns.entries.isEmpty());
    QVERIFY(!peer.client_endpoint);
    QVERIFY(!peer.client_keepalive);
    QCOMPARE(optional_duration_text(peer.client_keepalive), QString());
    QVERIFY(!peer.disabled);
}

// Either spelling of an attribute, the usual port when none is reported,
// and the interface's state as truths.
void TestPeerValues::typed_interface()
{
    const WgInterface spelt = wg_interface({{"name", "wg0"}, {"public-key", "KEY="}, {"listen-port", "13231"},
                                            {"running", "true"}, {"disabled", "no"}});
    QCOMPARE(spelt.name, QStringLiteral("wg0"));
    QCOMPARE(spelt.public_key, QStringLiteral("KEY="));
    QCOMPARE(spelt.listen_port, QStringLiteral("13231"));
    QVERIFY(spelt.running);
    QVERIFY(!spelt.disabled);
    QVERIFY(spelt.address.isEmpty());
    const WgInterface spaced = wg_interface({{"name", "wg1"}, {"public key", "KEY="}, {"disabled", "yes"}});
    QCOMPARE(spaced.public_key, QStringLiteral("KEY="));
    QCOMPARE(spaced.listen_port, QStringLiteral("51820"));
    QVERIFY(!spaced.running);
    QVERIFY(spaced.disabled);
}

QTEST_APPLESS_MAIN(TestPeerValues)
#include "tst_peer_values.moc"

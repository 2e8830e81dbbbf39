/*
 * Tests the router peer operations against a simulated router, one fresh simulator per test. init
 * calls use_router, which starts a RouterSim holding the interfaces wg0 and wg1, connects to it
 * and clears what the simulator has recorded. Each test then seeds items, calls an operation
 * through api(), and checks the returned value together with the command words the simulator
 * received, which sent() narrows to one command's attribute words. Functions ending in _data fill
 * the rows that QtTest feeds, one at a time, to the function of the same name. Some tests call
 * use_router again with other RouterSim::Options, replacing the router in the middle of a test.
 */
#include "peer_as_read.h"
#include "peer_ops.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QHostAddress>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Menu paths the simulator keeps items under; command names are built from them by appending
// "/add", "/set", "/remove" or "/print".
const QString WG_INTERFACES = QStringLiteral("/interface/wireguard");
const QString WG_PEERS = QStringLiteral("/interface/wireguard/peers");
const QString IP_ADDRESSES = QStringLiteral("/ip/address");
const QString IP_CLOUD = QStringLiteral("/ip/cloud");
const QString IPV6_ADDRESSES = QStringLiteral("/ipv6/address");

// Four distinct key strings. The tests rely only on their being different from each other, so a
// peer holding one of them can be told apart from a peer holding another.
const QString KEY_A = QStringLiteral("YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE=");
const QString KEY_B = QStringLiteral("YmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmI=");
const QString KEY_C = QStringLiteral("Y2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2M=");
const QString KEY_D = QStringLiteral("ZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGRkZGQ=");

// What a client's configuration holds, as a peer on RouterOS 7.12 keeps it.
const AttributeList CLIENT_FIELDS = {
    {QStringLiteral("client-address"), QStringLiteral("10.0.0.2/24,fd00::2/64")},
    {QStringLiteral("client-dns"), QStringLiteral("10.0.0.1,fd00::1")},
    {QStringLiteral("client-endpoint"), QStringLiteral("vpn.example.org:13231")},
    {QStringLiteral("client-keepalive"), QStringLiteral("25")},
    {QStringLiteral("client-listen-port"), QStringLiteral("51820")},
};

// Builds a record by inserting each pair in turn, so items to seed and records to expect can be
// written inline.
RouterRecord record(std::initializer_list<std::pair<QString, QString>> attributes)
{
    RouterRecord r;
    for (const auto &a : attributes)
        r.insert(a.first, a.second);
    return r;
}

quint32 ipv4(const char *text) { return QHostAddress(QLatin1String(text)).toIPv4Address(); }

// One of the writes that can carry a peer's attributes, the `round`th time
// (0 or 1): on the peer `peer_id` or with the key `new_key`. Whether it went well.
using ClientFieldsWrite =
    std::function<bool(RouterApi &api, const QString &peer_id, const QString &new_key, int round)>;

} // namespace

// Registers the std::function type with Qt's meta-type system, so that QTest::addColumn and QFETCH
// can carry a write as a column value.
Q_DECLARE_METATYPE(ClientFieldsWrite)

class TestPeerOps : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before every test function and every data row, and cleanup after it, so no
    // row sees another row's router.
    void init();
    void cleanup();

    // Each slot ending in _data declares columns and rows; QtTest runs the slot of the same name
    // once per row and fetches the values with QFETCH.
    void status_merge_data();
    void status_merge();

    void finds_peer_by_key_data();
    void finds_peer_by_key();
    void lists_interfaces_in_order();
    void interface_names_compare_exactly_except_for_the_address();
    void address_pieces_give_ipv4_addresses();
    void public_address_data();
    void public_address();
    void add_returns_existing_key_without_adding();
    void add_sends_only_non_empty_attributes_data();
    void add_sends_only_non_empty_attributes();
    void refused_add_gives_no_value();
    void update_sends_fields_in_order();
    void update_with_no_fields_sends_nothing();
    void delete_reports_the_router_failure();
    void dead_connection_fails_every_operation();
    void interface_address_is_an_active_one_data();
    void interface_address_is_an_active_one();
    void lost_set_reply_compares_values_as_reported_data();
    void lost_set_reply_compares_values_as_reported();
    void key_changes_in_place_data();
    void key_changes_in_place();
    void router_without_peer_names_gets_the_name_in_the_comment();
    void interface_ipv6_address_data();
    void interface_ipv6_address();
    void interface_ipv6_address_without_ipv6_or_answer();
    void holds_client_fields_as_reported_data();
    void holds_client_fields_as_reported();
    void client_fields_data();
    void client_fields();
    void other_refusals_stay_refusals_data();
    void other_refusals_stay_refusals();
    void counts_peers_with_any_of_the_addresses_data();
    void counts_peers_with_any_of_the_addresses();

private:
    // Valid only after use_router has connected. After sim is reset, the connection object still
    // exists, but its calls fail.
    RouterApi &api() { return *connection.api; }
    // A new router with the interfaces wg0 (with a key) and wg1, and a connection to it.
    void use_router(const RouterSim::Options &options);
    // The attribute words of every command named `command` since the last clear.
    QList<QStringList> sent(const QString &command) const;

    // Held by unique_ptr so a test can destroy the router mid-test, making it go away, or replace
    // it through use_router.
    std::unique_ptr<RouterSim> sim;
    // Replaced each time use_router runs, and emptied in cleanup before the simulator is
    // destroyed.
    RouterConnection connection;
};

namespace {

// Every typed value of a peer, to tell two apart.
QString typed_values(const WgPeer &p)
{
    // An absent value prints as "-", so a missing number differs from a zero.
    const auto seconds = [](const std::optional<qint64> &value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    // Joins every typed field, so a single QCOMPARE shows two peers' fields side by side and fails
    // if any one differs. It covers the parsed endpoints, handshake age and keepalive seconds as
    // well as the raw texts.
    return QStringList{p.id, p.interface, p.name, p.comment, p.allowed_address.text, p.public_key,
                       optional_endpoint_text(p.endpoint), optional_endpoint_text(p.configured_endpoint),
                       p.last_handshake, seconds(p.handshake_age), p.keepalive, seconds(p.keepalive_seconds),
                       QString::number(p.has_preshared_key), QString::number(p.disabled), p.client_address.text,
                       p.client_dns.text, optional_endpoint_text(p.client_endpoint), seconds(p.client_keepalive),
                       QString::number(p.rx), QString::number(p.tx)}
        .join(QLatin1Char('|'));
}

} // namespace

// Each row holds a peer as a full read gave it, a later status read of the same peer, and the
// record a fresh full read would give now.
void TestPeerOps::status_merge_data()
{
    QTest::addColumn<RouterRecord>("held");   // as a full read listed it
    QTest::addColumn<RouterRecord>("status"); // as a status read lists it now
    QTest::addColumn<RouterRecord>("merged"); // what the router holds, as a full read would list it
    QTest::addColumn<bool>("changed");

    // A full read's peer, carrying the fields the status read leaves out as well as those it
    // reports.
    const RouterRecord full{{".id", "*7"},
                            {"interface", "wg0"},
                            {"name", "phone"},
                            {"comment", "at home"},
                            {"allowed-address", "10.0.0.2/32"},
                            {"public-key", KEY_A},
                            {"preshared-key", KEY_B},
                            {"endpoint-address", "198.51.100.1"},
                            {"endpoint-port", "51820"},
                            {"current-endpoint-address", "203.0.113.9"},
                            {"current-endpoint-port", "40000"},
                            {"last-handshake", "1m5s"},
                            {"persistent-keepalive", "25s"},
                            {"client-address", "10.0.0.2/24"},
                            {"client-dns", "10.0.0.1"},
                            {"rx", "100"},
                            {"tx", "200"},
                            {"disabled", "false"}};
    // The status read does not ask for interface, preshared-key, client-address or client-dns. The
    // merge must keep those four from the held peer instead of treating them as gone.
    RouterRecord status = full;
    for (const char *name : {"interface", "preshared-key", "client-address", "client-dns"})
        status.remove(name);
    // Same values throughout: the merge must report no change and leave the held record as it was.
    QTest::newRow("nothing new") << full << status << full << false;

    // Four reported values differ: rx goes from 100 to 5000, the handshake goes from 1m5s to 3s,
    // the current endpoint moves and the peer is now disabled. The expected record is the full one
    // with these overlaid.
    RouterRecord later = status;
    later.insert("rx", "5000");
    later.insert("last-handshake", "3s");
    later.insert("current-endpoint-address", "203.0.113.10");
    later.insert("disabled", "true");
    RouterRecord full_later = full;
    for (auto it = later.cbegin(); it != later.cend(); ++it)
        full_later.insert(it.key(), it.value());
    QTest::newRow("traffic, handshake, endpoint and state") << full << later << full_later << true;

    // A value the status read asks for but no longer receives is dropped from the merged peer.
    // Here the comment, the current endpoint and the handshake all disappear, while the four
    // fields the status read never asks for stay.
    RouterRecord gone = status;
    gone.remove("comment");
    gone.remove("current-endpoint-address");
    gone.remove("current-endpoint-port");
    gone.remove("last-handshake");
    RouterRecord full_gone = full;
    for (const char *name : {"comment", "current-endpoint-address", "current-endpoint-port", "last-handshake"})
        full_gone.remove(name);
    QTest::newRow("values no longer reported") << full << gone << full_gone << true;

    // An older RouterOS spells the address and the key otherwise; the status
    // read, asking for today's words, finds neither.
    RouterRecord older = full;
    // The held peer uses the older words "allowed-addresses" and "public key". The status read
    // carries neither of today's words, so the merge must keep the older ones and take only the
    // new tx of 900.
    older.remove("allowed-address");
    older.remove("public-key");
    older.insert("allowed-addresses", "10.0.0.2/32,fd00::2/128");
    older.insert("public key", KEY_C);
    RouterRecord older_status = status;
    older_status.remove("allowed-address");
    older_status.remove("public-key");
    older_status.insert("tx", "900");
    RouterRecord older_merged = older;
    older_merged.insert("tx", "900");
    QTest::newRow("address and key under their older words") << older << older_status << older_merged << true;

    // When the status read does report today's words, they are added beside the older ones, which
    // stay in the record. typed_values then checks that the typed address and key agree with what
    // wg_peer makes of that mixed record.
    RouterRecord renamed = status;
    renamed.insert("allowed-address", "10.0.0.3/32");
    renamed.insert("public-key", KEY_D);
    RouterRecord older_renamed = older;
    older_renamed.insert("allowed-address", "10.0.0.3/32");
    older_renamed.insert("public-key", KEY_D);
    QTest::newRow("today's words over the older") << older << renamed << older_renamed << true;
}

// A status read merged into a peer the window holds gives the peer a full
// read would: the values the status read has, the others kept.
void TestPeerOps::status_merge()
{
    QFETCH(RouterRecord, held);
    QFETCH(RouterRecord, status);
    QFETCH(RouterRecord, merged);
    QFETCH(bool, changed);

    // The peer is parsed from the held record and merged with the parsed status. It is then
    // checked three ways: whether anything changed, the record as_read gives back, and its typed
    // fields.
    WgPeer peer = wg_peer(held);
    QCOMPARE(take_peer_status(peer, wg_peer(status)), changed);
    QCOMPARE(as_read(peer), merged);
    QCOMPARE(typed_values(peer), typed_values(wg_peer(merged)));
}

// Default options: a router that keeps peer names, client fields and IPv6, as the later tests'
// overrides imply.
void TestPeerOps::init()
{
    use_router(RouterSim::Options());
}

// The connection is emptied first, so the connection to any previous simulator goes before that
// simulator is replaced. Next the router is started and wg0 is seeded with a key and a listen
// port, wg1 with a name only, and the connection is made. The recording is cleared last, so that
// words the connection sent while connecting or probing never show up in sent().
void TestPeerOps::use_router(const RouterSim::Options &options)
{
    connection = RouterConnection();
    sim = std::make_unique<RouterSim>(options);
    QVERIFY2(sim->start(), qPrintable(sim->error()));
    sim->add_item(WG_INTERFACES, record({{QStringLiteral("name"), QStringLiteral("wg0")},
                                         {QStringLiteral("public-key"), KEY_C},
                                         {QStringLiteral("listen-port"), QStringLiteral("13231")}}));
    sim->add_item(WG_INTERFACES, record({{QStringLiteral("name"), QStringLiteral("wg1")}}));
    // A failed connection throws RouterError; turning it into QFAIL reports the router's text as
    // the test failure instead of an uncaught exception.
    try {
        connection = connect_router(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(),
                                    sim->port(), false, false);
    } catch (const RouterError &e) {
        QFAIL(qPrintable(e.text()));
    }
    sim->clear_received();
}

// The connection goes before the simulator it talks to, the same order use_router keeps.
void TestPeerOps::cleanup()
{
    connection = RouterConnection();
    sim.reset();
}

// Collects one list per received sentence whose first word is the command. Each list keeps only
// the words starting with '=' (attributes and .id), dropping query words and anything else. An
// empty sentence has no word 0, and value(0) gives an empty string, so it is skipped rather than
// read past its end.
QList<QStringList> TestPeerOps::sent(const QString &command) const
{
    QList<QStringList> found;
    for (const QStringList &words : sim->received()) {
        if (words.value(0) != command)
            continue;
        QStringList attributes;
        for (const QString &w : words)
            if (w.startsWith(QLatin1Char('=')))
                attributes.append(w);
        found.append(attributes);
    }
    return found;
}

// Each row seeds one peer on wg0 and asks for a key. found says whether that peer must be the
// answer.
void TestPeerOps::finds_peer_by_key_data()
{
    QTest::addColumn<RouterRecord>("peer");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");

    QTest::newRow("first name") << record({{QStringLiteral("public-key"), KEY_A}}) << KEY_A << true;
    // The router is asked by "public-key", the name RouterOS 7 gives it:
    // only the peer it matches crosses the wire.
    QTest::newRow("only the second name")
        << record({{QStringLiteral("public key"), KEY_A}}) << KEY_A << false;
    // The peer's "public-key" is empty, and the key sits only under the older word. The router is
    // queried by "public-key", so nothing comes back.
    QTest::newRow("empty first name, the key under the second")
        << record({{QStringLiteral("public-key"), QString()}, {QStringLiteral("public key"), KEY_A}})
        << KEY_A << false;
    // Tabs and spaces around the asked key are expected to be trimmed before the query is sent.
    QTest::newRow("white space around the key asked for")
        << record({{QStringLiteral("public-key"), KEY_A}}) << QStringLiteral("\t") + KEY_A + QStringLiteral("  ")
        << true;
    QTest::newRow("another key") << record({{QStringLiteral("public-key"), KEY_B}}) << KEY_A
                                 << false;
    QTest::newRow("no key at all") << record({{QStringLiteral("name"), QStringLiteral("x")}})
                                   << KEY_A << false;
}

// The query is expected to search by key rather than by interface. The decoy on wg1 holds a
// different key, and the real peer is added second.
void TestPeerOps::finds_peer_by_key()
{
    QFETCH(RouterRecord, peer);
    QFETCH(QString, query);
    QFETCH(bool, found);

    // A decoy first, on another interface, so "the first peer" is not enough.
    sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg1")},
                                    {QStringLiteral("public-key"), KEY_C}}));
    peer.insert(QStringLiteral("interface"), QStringLiteral("wg0"));
    const QString id = sim->add_item(WG_PEERS, peer);

    // ok reports whether the read itself went through. The optional value is empty when no peer
    // matched, which is not a failure.
    const auto result = find_peer_by_pub(api(), query);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.value.has_value(), found);
    if (found)
        QCOMPARE(result.value->value(QStringLiteral(".id")), id);
}

// wg2 is added with spaced words, after the wg0 and wg1 that use_router seeded. The list must keep
// the router's order.
void TestPeerOps::lists_interfaces_in_order()
{
    sim->add_item(WG_INTERFACES, record({{QStringLiteral("name"), QStringLiteral("wg2")},
                                         {QStringLiteral("public key"), KEY_A},
                                         {QStringLiteral("listen port"), QStringLiteral("51821")}}));
    // The value is taken without checking ok; a failed read shows up as a wrong size.
    const QList<RouterRecord> interfaces = list_wg_interfaces(api()).value;
    QCOMPARE(interfaces.size(), 3);
    QCOMPARE(interfaces[0].value(QStringLiteral("name")), QStringLiteral("wg0"));
    QCOMPARE(interfaces[1].value(QStringLiteral("name")), QStringLiteral("wg1"));
    QCOMPARE(interfaces[2].value(QStringLiteral("name")), QStringLiteral("wg2"));
    // A router that spells the pair the other way is read the same way.
    QCOMPARE(record_value(interfaces[0], QStringLiteral("public-key"), QStringLiteral("public key")), KEY_C);
    QCOMPARE(record_value(interfaces[2], QStringLiteral("public-key"), QStringLiteral("public key")), KEY_A);
    QCOMPARE(record_value(interfaces[2], QStringLiteral("listen-port"), QStringLiteral("listen port")),
             QStringLiteral("51821"));
}

// The IPv4 table holds "wg0 " with a trailing space before the exact "wg0", an entry with no
// address, and one with an empty address. This separates the trimmed interface match used for
// addresses from the exact one used for peers.
void TestPeerOps::interface_names_compare_exactly_except_for_the_address()
{
    sim->add_item(IP_ADDRESSES, record({{QStringLiteral("interface"), QStringLiteral("ether1")},
                                        {QStringLiteral("address"), QStringLiteral("192.168.88.1/24")}}));
    sim->add_item(IP_ADDRESSES, record({{QStringLiteral("interface"), QStringLiteral("wg0 ")},
                                        {QStringLiteral("address"), QStringLiteral("10.0.0.1/24")}}));
    sim->add_item(IP_ADDRESSES, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                        {QStringLiteral("address"), QStringLiteral("10.9.9.1/24")}}));
    sim->add_item(IP_ADDRESSES, record({{QStringLiteral("interface"), QStringLiteral("wg1")}}));
    sim->add_item(IP_ADDRESSES, record({{QStringLiteral("interface"), QStringLiteral("wg2")},
                                        {QStringLiteral("address"), QString()}}));
    // Of the three peers, only this one names "wg0" exactly. The others name "wg0 " or no
    // interface at all.
    const QString exact = sim->add_item(
        WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                          {QStringLiteral("public-key"), KEY_A},
                          {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.2/32")}}));
    sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0 ")},
                                    {QStringLiteral("public-key"), KEY_B},
                                    {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.3/32")}}));
    sim->add_item(WG_PEERS, record({{QStringLiteral("public-key"), KEY_C},
                                    {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.4/32")}}));

    // The address: the first record whose trimmed interface matches.
    QCOMPARE(get_interface_address(api(), QStringLiteral("wg0")).value, std::optional<QString>(QStringLiteral("10.0.0.1/24")));
    QCOMPARE(get_interface_address(api(), QStringLiteral(" wg0\t")).value, std::optional<QString>(QStringLiteral("10.0.0.1/24")));
    // wg1's entry has no address and wg2's an empty one. Neither counts as an address, and wg9 has
    // no entry, so all three give an empty optional.
    QCOMPARE(get_interface_address(api(), QStringLiteral("wg1")).value, std::optional<QString>());
    QCOMPARE(get_interface_address(api(), QStringLiteral("wg2")).value, std::optional<QString>());
    QCOMPARE(get_interface_address(api(), QStringLiteral("wg9")).value, std::optional<QString>());

    // The peers: exact names only; a peer with no interface matches no name.
    const QList<RouterRecord> peers = list_peers(api(), QStringLiteral("wg0")).value;
    QCOMPARE(peers.size(), 1);
    QCOMPARE(peers[0].value(QStringLiteral(".id")), exact);
    // Asking for "wg0 " finds exactly the one peer stored under that spelling, so peer queries are
    // not trimmed.
    QCOMPARE(list_peers(api(), QStringLiteral("wg0 ")).value.size(), 1);
    QCOMPARE(get_existing_peer_ips(api(), QStringLiteral("wg0")).value.hosts, QSet<quint32>({ipv4("10.0.0.2")}));
    QCOMPARE(get_existing_peer_ips(api(), QStringLiteral("wg0 ")).value.hosts, QSet<quint32>({ipv4("10.0.0.3")}));
    QCOMPARE(get_existing_peer_ips(api(), QString()).value.hosts, QSet<quint32>());
}

void TestPeerOps::address_pieces_give_ipv4_addresses()
{
    // Allowed-address values the parser must sort into hosts, ranges and rejects. These include
    // IPv6 pieces, junk, empty pieces, stray spaces, a dotted mask, a prefix over 32, a leading
    // zero, a missing prefix, a short address, five octets and an octet over 255.
    const QStringList assigned = {
        QStringLiteral("10.0.0.5/32,fd00::5/128"),
        QStringLiteral("10.0.0.0/24"),
        QStringLiteral("not-an-address, 10.0.0.7 ,,"),
        QStringLiteral("10.0.0.8/255.255.255.0,10.0.0.9/33,010.0.0.10/32,10.0.0.11/"),
        QStringLiteral("10.0.0/24,1.2.3.4.5,300.0.0.1"),
    };
    for (const QString &value : assigned)
        sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                        {QStringLiteral("allowed-address"), value}}));
    sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                    {QStringLiteral("allowed-address"), QString()},
                                    {QStringLiteral("allowed-addresses"), QStringLiteral("10.0.0.12/32")}}));
    // The same kind of entry on wg1 must not count for wg0 by either route.
    sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg1")},
                                    {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.13/32")}}));

    // A /32 is one address; a wider entry takes its whole range, whatever
    // address it is written with. Only "allowed-address", RouterOS 7's name,
    // is asked for; a list already read is taken under either name.
    const UsedAddresses used = get_existing_peer_ips(api(), QStringLiteral("wg0")).value;
    QCOMPARE(used.hosts, (QSet<quint32>{ipv4("10.0.0.5"), ipv4("10.0.0.7")}));
    QCOMPARE(peer_ipv4_addresses(sim->items(WG_PEERS), QStringLiteral("wg0")).hosts,
             (QSet<quint32>{ipv4("10.0.0.5"), ipv4("10.0.0.7"), ipv4("10.0.0.12")}));
    QCOMPARE(used.ranges.size(), 2);
    for (const UsedAddresses::Range &range : used.ranges) {
        QCOMPARE(range.first, ipv4("10.0.0.0"));
        QCOMPARE(range.last, ipv4("10.0.0.255"));
    }
}

// Each row seeds the cloud items in order. An empty expected value means the read succeeds without
// a public address.
void TestPeerOps::public_address_data()
{
    QTest::addColumn<QList<RouterRecord>>("cloud");
    QTest::addColumn<QString>("expected"); // empty: no value

    QTest::newRow("no cloud item") << QList<RouterRecord>() << QString();
    // A cloud item with no public-address word gives no value; ddns-enabled is not consulted for
    // one.
    QTest::newRow("cloud off: no public address")
        << QList<RouterRecord>{record({{QStringLiteral("ddns-enabled"), QStringLiteral("false")}})}
        << QString();
    QTest::newRow("empty public address")
        << QList<RouterRecord>{record({{QStringLiteral("public-address"), QString()}})} << QString();
    QTest::newRow("first name")
        << QList<RouterRecord>{record({{QStringLiteral("public-address"), QStringLiteral("203.0.113.7")}})}
        << QStringLiteral("203.0.113.7");
    // An empty "public-address" is passed over for the older "public address".
    QTest::newRow("empty first name falls through")
        << QList<RouterRecord>{record({{QStringLiteral("public-address"), QString()},
                                       {QStringLiteral("public address"), QStringLiteral("203.0.113.8")}})}
        << QStringLiteral("203.0.113.8");
    // Only the first cloud item is read. It holds nothing, so the second item's address is
    // ignored.
    QTest::newRow("only the first item counts")
        << QList<RouterRecord>{record({}),
                               record({{QStringLiteral("public-address"), QStringLiteral("203.0.113.9")}})}
        << QString();
}

void TestPeerOps::public_address()
{
    QFETCH(QList<RouterRecord>, cloud);
    QFETCH(QString, expected);

    for (const RouterRecord &item : cloud)
        sim->add_item(IP_CLOUD, item);
    const auto address = get_router_public_address(api());
    QVERIFY(address.ok);
    // value_or and has_value are checked separately, so an empty string returned as a value would
    // still fail.
    QCOMPARE(address.value.value_or(QString()), expected);
    QCOMPARE(address.value.has_value(), !expected.isEmpty());
}

// A peer with the same key already exists, but on wg1 with another name and address.
void TestPeerOps::add_returns_existing_key_without_adding()
{
    const RouterRecord existing = record({{QStringLiteral("interface"), QStringLiteral("wg1")},
                                          {QStringLiteral("public-key"), KEY_A},
                                          {QStringLiteral("name"), QStringLiteral("old")},
                                          {QStringLiteral("allowed-address"), QStringLiteral("10.1.0.2/32")}});
    const QString id = sim->add_item(WG_PEERS, existing);

    // The key asked for carries a trailing space; the match is expected after trimming. The search
    // must cross interfaces, since the existing peer is on wg1 while wg0 is asked for.
    const auto result = add_peer_to_router(api(), QStringLiteral("wg0"), KEY_A + QLatin1Char(' '),
                                           QStringLiteral("10.0.0.2/32"), QStringLiteral("new"),
                                           QStringLiteral("comment"));
    // Found returns the existing record as stored, keeping its interface and name. The new name,
    // address and comment are not applied, and neither an add nor a set is sent.
    QCOMPARE(result.outcome, PeerWrite::Outcome::Found);
    QCOMPARE(result.record.value(QStringLiteral(".id")), id);
    QCOMPARE(result.record.value(QStringLiteral("interface")), QStringLiteral("wg1"));
    QCOMPARE(result.record.value(QStringLiteral("name")), QStringLiteral("old"));
    QVERIFY(sent(WG_PEERS + QStringLiteral("/add")).isEmpty());
    QVERIFY(sent(WG_PEERS + QStringLiteral("/set")).isEmpty());
    QCOMPARE(sim->items(WG_PEERS).size(), 1);
}

void TestPeerOps::add_sends_only_non_empty_attributes_data()
{
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QStringList>("words");

    // Interface and key always lead. The optional words follow in the order allowed-address,
    // comment, name, which differs from the order of the arguments.
    const QStringList head = {QStringLiteral("=interface=wg0"), QStringLiteral("=public-key=") + KEY_A};
    // A comment containing " | " is sent as given, without being split or escaped.
    QTest::newRow("everything, in order")
        << QStringLiteral("10.0.0.2/32") << QStringLiteral("phone") << QStringLiteral("c | tag")
        << head + QStringList{QStringLiteral("=allowed-address=10.0.0.2/32"),
                              QStringLiteral("=comment=c | tag"), QStringLiteral("=name=phone")};
    QTest::newRow("nothing optional") << QString() << QString() << QString() << head;
    QTest::newRow("only a name") << QString() << QStringLiteral("phone") << QString()
                                 << head + QStringList{QStringLiteral("=name=phone")};
    QTest::newRow("only a comment") << QString() << QString() << QStringLiteral("c")
                                    << head + QStringList{QStringLiteral("=comment=c")};
}

// The other peer holds a different key, so the lookup before the add must not treat it as the new
// peer.
void TestPeerOps::add_sends_only_non_empty_attributes()
{
    QFETCH(QString, allowed);
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QStringList, words);

    // A peer with another key on the same interface must not be mistaken for the new one.
    sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                    {QStringLiteral("public-key"), KEY_B}}));

    const auto result = add_peer_to_router(api(), QStringLiteral("wg0"), KEY_A, allowed, name, comment);
    // Exactly one add, with exactly the row's words. Empty optional values are left out rather
    // than sent as empty attributes.
    QCOMPARE(sent(WG_PEERS + QStringLiteral("/add")), QList<QStringList>{words});
    QCOMPARE(result.outcome, PeerWrite::Outcome::Added);
    QCOMPARE(result.record.value(QStringLiteral("public-key")), KEY_A);
    QCOMPARE(result.record.value(QStringLiteral("interface")), QStringLiteral("wg0"));
    // The returned record carries the id the router assigned, so the caller can address the new
    // peer without reading it back.
    QVERIFY(!result.record.value(QStringLiteral(".id")).isEmpty());
    QCOMPARE(sim->items(WG_PEERS).size(), 2);
}

void TestPeerOps::refused_add_gives_no_value()
{
    // The simulator answers the next add with this failure. The add's error must include the
    // router's own text.
    sim->refuse_next_add(QStringLiteral("failure: too many peers"));
    const PeerWrite refused = add_peer_to_router(api(), QStringLiteral("wg0"), KEY_A, QStringLiteral("10.0.0.2/32"));
    QCOMPARE(refused.outcome, PeerWrite::Outcome::Failed);
    QVERIFY2(refused.error.contains(QLatin1String("failure: too many peers")), qPrintable(refused.error));
    // An interface the router does not have is refused the same way.
    QVERIFY(!add_peer_to_router(api(), QStringLiteral("wg9"), KEY_A, QStringLiteral("10.0.0.2/32")).ok());
    // Both failed adds reached the router, once each. Neither failure led to another add.
    QCOMPARE(sent(WG_PEERS + QStringLiteral("/add")).size(), 2);
    QVERIFY(sim->items(WG_PEERS).isEmpty());
}

// A set sends .id first, then the fields in the order of the list.
void TestPeerOps::update_sends_fields_in_order()
{
    const QString id = sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                                      {QStringLiteral("public-key"), KEY_A},
                                                      {QStringLiteral("name"), QStringLiteral("old")}}));
    const AttributeList fields = {{QStringLiteral("name"), QStringLiteral("new")},
                                  {QStringLiteral("comment"), QStringLiteral("c")},
                                  {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.3/32")}};
    // The stored record shows the set applied, including the name changed from "old".
    QVERIFY(update_peer_on_router(api(), id, fields).ok);
    const QStringList words = {QStringLiteral("=.id=") + id, QStringLiteral("=name=new"),
                               QStringLiteral("=comment=c"),
                               QStringLiteral("=allowed-address=10.0.0.3/32")};
    QCOMPARE(sent(WG_PEERS + QStringLiteral("/set")), QList<QStringList>{words});
    const RouterRecord stored = sim->items(WG_PEERS).value(0);
    QCOMPARE(stored.value(QStringLiteral("name")), QStringLiteral("new"));
    QCOMPARE(stored.value(QStringLiteral("allowed-address")), QStringLiteral("10.0.0.3/32"));

    // A set on an id the router does not hold fails instead of succeeding silently.
    QVERIFY(!update_peer_on_router(api(), QStringLiteral("*FFFF"), fields).ok);
}

void TestPeerOps::update_with_no_fields_sends_nothing()
{
    const QString id = sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                                      {QStringLiteral("public-key"), KEY_A}}));
    // An empty field list fails before anything is sent. The recording stays empty, because
    // add_item seeds the simulator directly without a command.
    QVERIFY(!update_peer_on_router(api(), id, AttributeList()).ok);
    QVERIFY(sim->received().isEmpty());
}

void TestPeerOps::delete_reports_the_router_failure()
{
    const QString id = sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                                      {QStringLiteral("public-key"), KEY_A}}));
    // Deleting an unknown id fails with the router's "no such item" in the error, and the stored
    // peer stays.
    const RouterResult missing = delete_peer_on_router(api(), QStringLiteral("*FFFF"));
    QVERIFY(!missing.ok);
    QVERIFY2(missing.error.contains(QLatin1String("no such item")), qPrintable(missing.error));
    QCOMPARE(sim->items(WG_PEERS).size(), 1);

    const RouterResult removed = delete_peer_on_router(api(), id);
    QVERIFY2(removed.ok, qPrintable(removed.error));
    QVERIFY(sim->items(WG_PEERS).isEmpty());
}

// One read succeeds first, so the connection is known to work before the router goes away.
void TestPeerOps::dead_connection_fails_every_operation()
{
    sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                    {QStringLiteral("public-key"), KEY_A},
                                    {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.2/32")}}));
    QCOMPARE(list_peers(api(), QStringLiteral("wg0")).value.size(), 1);
    sim.reset(); // the router goes away: no reply, and nothing to reconnect to

    // Every operation must then report failure: reads, add, delete, update, lookup by key and the
    // used-address read.
    QVERIFY(!list_wg_interfaces(api()).ok);
    QVERIFY(!list_peers(api(), QStringLiteral("wg0")).ok);
    QVERIFY(!get_interface_address(api(), QStringLiteral("wg0")).ok);
    const RouterRead<std::optional<QString>> public_address = get_router_public_address(api());
    QVERIFY(!public_address.ok);
    // The test expects the failure to include "Connection refused" as its cause text, not just a
    // generic error.
    QVERIFY2(public_address.error.contains(QLatin1String("Connection refused")), qPrintable(public_address.error));
    QVERIFY(!add_peer_to_router(api(), QStringLiteral("wg0"), KEY_B, QStringLiteral("10.0.0.3/32")).ok());
    const RouterResult removed = delete_peer_on_router(api(), QStringLiteral("*1"));
    QVERIFY(!removed.ok);
    QVERIFY(!removed.error.isEmpty());
    QVERIFY(!update_peer_on_router(api(), QStringLiteral("*1"),
                                   {{QStringLiteral("name"), QStringLiteral("x")}}).ok);
    QVERIFY(!find_peer_by_pub(api(), KEY_A).ok);
    QVERIFY(!get_existing_peer_ips(api(), QStringLiteral("wg0")).ok);
}

void TestPeerOps::interface_address_is_an_active_one_data()
{
    // The flag set to true on the first address entry; an empty flag leaves the entry enabled and
    // valid.
    QTest::addColumn<QString>("first_flag");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the first enabled") << QString() << QStringLiteral("10.66.0.1/24");
    QTest::newRow("a disabled one passed over") << QStringLiteral("disabled") << QStringLiteral("172.16.9.1/28");
    QTest::newRow("an invalid one passed over") << QStringLiteral("invalid") << QStringLiteral("172.16.9.1/28");
}

void TestPeerOps::interface_address_is_an_active_one()
{
    QFETCH(QString, first_flag);
    QFETCH(QString, expected);
    RouterRecord first = record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                 {QStringLiteral("address"), QStringLiteral("10.66.0.1/24")},
                                 {QStringLiteral("disabled"), QStringLiteral("false")},
                                 {QStringLiteral("invalid"), QStringLiteral("false")}});
    // Flagging the first entry disabled or invalid must make the read pass over it to the second.
    // Unflagged, the first one wins.
    if (!first_flag.isEmpty())
        first.insert(first_flag, QStringLiteral("true"));
    sim->add_item(IP_ADDRESSES, first);
    sim->add_item(IP_ADDRESSES, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                        {QStringLiteral("address"), QStringLiteral("172.16.9.1/28")},
                                        {QStringLiteral("disabled"), QStringLiteral("false")},
                                        {QStringLiteral("invalid"), QStringLiteral("false")}}));
    QCOMPARE(get_interface_address(api(), QStringLiteral("wg0")).value, std::optional<QString>(expected));
}

// Values whose reported form may differ from the sent form: 25 against "25s", 90 against a minute
// and a half, yes against true, a reordered address list with spaces, and a comment with " | ".
void TestPeerOps::lost_set_reply_compares_values_as_reported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("keepalive in seconds") << QStringLiteral("persistent-keepalive") << QStringLiteral("25");
    QTest::newRow("keepalive over a minute") << QStringLiteral("persistent-keepalive") << QStringLiteral("90");
    QTest::newRow("yes for true") << QStringLiteral("disabled") << QStringLiteral("yes");
    QTest::newRow("an address list reformatted")
        << QStringLiteral("allowed-address") << QStringLiteral("10.0.0.9, 10.0.0.8/32");
    QTest::newRow("a comment as sent") << QStringLiteral("comment") << QStringLiteral("x | y");
}

void TestPeerOps::lost_set_reply_compares_values_as_reported()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QString id = sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                                       {QStringLiteral("public-key"), KEY_A}}));
    // Applied, then the connection closes before the reply.
    sim->drop_before_reply_to_next(WG_PEERS + QStringLiteral("/set"));
    // The set is applied, but its reply never arrives. The update must still succeed with exactly
    // one /set sent, by comparing the row's value with the router's reported form rather than
    // sending the set again.
    QVERIFY(update_peer_on_router(api(), id, {{name, value}}).ok);
    QCOMPARE(sent(WG_PEERS + QStringLiteral("/set")).size(), 1);
}

void TestPeerOps::key_changes_in_place_data()
{
    // Outcome is carried as an int column, since the enum is not registered as a meta-type.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("psk");
    QTest::addColumn<int>("outcome");
    QTest::newRow("answered, preshared key cleared") << QString() << QString() << int(KeyChange::Outcome::Changed);
    QTest::newRow("answered, a new preshared key") << QString() << KEY_B << int(KeyChange::Outcome::Changed);
    QTest::newRow("reply lost after it was applied")
        << QStringLiteral("lost") << QString() << int(KeyChange::Outcome::Changed);
    QTest::newRow("refused") << QStringLiteral("refused") << QString() << int(KeyChange::Outcome::Refused);
}

// The peer starts with key A, preshared key C, a two-entry address, a keepalive and traffic, so an
// in-place change can be told from a remove and re-add.
void TestPeerOps::key_changes_in_place()
{
    QFETCH(QString, fault);
    QFETCH(QString, psk);
    QFETCH(int, outcome);
    const QString id = sim->add_item(
        WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                          {QStringLiteral("public-key"), KEY_A},
                          {QStringLiteral("preshared-key"), KEY_C},
                          {QStringLiteral("name"), QStringLiteral("bob-phone")},
                          {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.4/32,192.168.50.0/24")},
                          {QStringLiteral("persistent-keepalive"), QStringLiteral("25s")},
                          {QStringLiteral("rx"), QStringLiteral("1234")}}));
    // Its own key the router refuses: another peer has it.
    if (fault == QLatin1String("refused"))
        sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg1")},
                                        {QStringLiteral("public-key"), KEY_B}}));
    if (fault == QLatin1String("lost"))
        sim->drop_before_reply_to_next(WG_PEERS + QStringLiteral("/set"));

    // Changing the key sends the new key and the preshared key, even an empty one, which clears
    // the peer's preshared key.
    const KeyChange changed = change_peer_key(api(), id, KEY_B, psk);
    QCOMPARE(int(changed.outcome), outcome);
    const QStringList set_words{QStringLiteral("=.id=") + id, QStringLiteral("=public-key=") + KEY_B,
                                QStringLiteral("=preshared-key=") + psk};
    QCOMPARE(sent(WG_PEERS + QStringLiteral("/set")), QList<QStringList>{set_words});
    // Neither a remove nor an add is allowed. The change happens in place, so the id, the
    // addresses and the rx counter survive every outcome.
    QVERIFY(sent(WG_PEERS + QStringLiteral("/remove")).isEmpty());
    QVERIFY(sent(WG_PEERS + QStringLiteral("/add")).isEmpty());
    // The changed peer was added first, so it is the first item even when the refusing decoy is
    // present.
    const RouterRecord peer = sim->items(WG_PEERS).first();
    QCOMPARE(peer.value(QStringLiteral(".id")), id); // never absent, never another item
    QCOMPARE(peer.value(QStringLiteral("allowed-address")), QStringLiteral("10.0.0.4/32,192.168.50.0/24"));
    QCOMPARE(peer.value(QStringLiteral("rx")), QStringLiteral("1234"));
    if (changed.outcome == KeyChange::Outcome::Changed) {
        QCOMPARE(peer.value(QStringLiteral("public-key")), KEY_B);
        QCOMPARE(peer.value(QStringLiteral("preshared-key")), psk);
        // On success, the returned peer equals the stored record, including the fields the set
        // left alone.
        QCOMPARE(changed.peer, peer);
    } else {
        QCOMPARE(peer.value(QStringLiteral("public-key")), KEY_A);
        QCOMPARE(peer.value(QStringLiteral("preshared-key")), KEY_C);
        QVERIFY(changed.error.contains(QStringLiteral("entry already exists")));
    }
}

void TestPeerOps::router_without_peer_names_gets_the_name_in_the_comment()
{
    // A router that refuses the name attribute on peers, with its own simulator separate from the
    // fixture's.
    RouterSim::Options options;
    options.peer_names = false;
    RouterSim old(options);
    QVERIFY(old.start());
    old.add_item(WG_INTERFACES, record({{QStringLiteral("name"), QStringLiteral("wg0")}}));
    // Declared after old, so it is destroyed first and the connection closes before its router.
    const RouterConnection router =
        connect_router(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(), old.port(), false, false);
    old.clear_received();

    // The first add carries a name and is refused for it. It is expected to be resent without the
    // name, with the name placed in front of the comment.
    const auto first = add_peer_to_router(*router.api, QStringLiteral("wg0"), KEY_A, QStringLiteral("10.0.0.2/32"),
                                          QStringLiteral("phone"), TAG_PREFIX + QStringLiteral(" 10.0.0.2"));
    QVERIFY(first.ok());
    // The connection now knows the router refuses names, so this add leaves the name out from the
    // first attempt.
    const NewPeerWrite second = add_new_peer(*router.api, QStringLiteral("wg0"), KEY_B, QStringLiteral("10.0.0.3/32"),
                                             QStringLiteral("tablet"), QStringLiteral("office"));
    QVERIFY(second.written.ok());

    QList<QStringList> adds;
    // The add sentences are reduced to their name word: the first has it, the retry and the later
    // add do not.
    for (const QStringList &words : old.received())
        if (words.value(0) == WG_PEERS + QStringLiteral("/add"))
            adds.append(words.filter(QStringLiteral("=name=")));
    // Refused once; the connection then leaves the name out from the start.
    QCOMPARE(adds, (QList<QStringList>{{QStringLiteral("=name=phone")}, {}, {}}));
    const QList<RouterRecord> peers = old.items(WG_PEERS);
    QCOMPARE(peers.size(), 2);
    QVERIFY(!peers[0].contains(QStringLiteral("name")));
    // The comment becomes name, " | ", then the given comment, and name_in_comment takes the name
    // back from the text before the separator.
    QCOMPARE(peers[0].value(QStringLiteral("comment")), QStringLiteral("phone | ") + TAG_PREFIX + QStringLiteral(" 10.0.0.2"));
    QCOMPARE(peers[1].value(QStringLiteral("comment")), QStringLiteral("tablet | office"));
    QCOMPARE(name_in_comment(peers[0].value(QStringLiteral("comment"))), QStringLiteral("phone"));
}

void TestPeerOps::interface_ipv6_address_data()
{
    QTest::addColumn<QList<RouterRecord>>("addresses");
    QTest::addColumn<QString>("expected"); // empty: none

    // Builds an IPv6 address entry with every flag false and the interface under both words. An
    // optional flag is then set to true.
    const auto on = [](const QString &iface, const QString &address, const QString &flag = QString()) {
        RouterRecord item = record({{QStringLiteral("interface"), iface},
                                    {QStringLiteral("actual-interface"), iface},
                                    {QStringLiteral("address"), address},
                                    {QStringLiteral("disabled"), QStringLiteral("false")},
                                    {QStringLiteral("invalid"), QStringLiteral("false")},
                                    {QStringLiteral("dynamic"), QStringLiteral("false")},
                                    {QStringLiteral("link-local"), QStringLiteral("false")}});
        if (!flag.isEmpty())
            item.insert(flag, QStringLiteral("true"));
        return item;
    };
    const QString wg0 = QStringLiteral("wg0");
    // Flagged link-local and dynamic.
    const RouterRecord link_local = [&] {
        RouterRecord item = on(wg0, QStringLiteral("fe80::8c3a:5eff:fe21:4d7b/64"), QStringLiteral("link-local"));
        item.insert(QStringLiteral("dynamic"), QStringLiteral("true"));
        return item;
    }();
    QTest::newRow("a global address after the link-local one")
        << QList<RouterRecord>{link_local, on(wg0, QStringLiteral("fd00:8::1/64"))} << QStringLiteral("fd00:8::1/64");
    QTest::newRow("only the link-local one") << QList<RouterRecord>{link_local} << QString();
    // fe80::1 and febf::1 lie in fe80::/10 without the link-local flag, and must be passed over by
    // their range. fec0::1 lies just past it and is taken.
    QTest::newRow("link-local by its range, not flagged")
        << QList<RouterRecord>{on(wg0, QStringLiteral("fe80::1/64")), on(wg0, QStringLiteral("febf::1/64")),
                               on(wg0, QStringLiteral("fec0::1/64"))}
        << QStringLiteral("fec0::1/64");
    QTest::newRow("a disabled one passed over")
        << QList<RouterRecord>{on(wg0, QStringLiteral("fd00:1::1/64"), QStringLiteral("disabled")),
                               on(wg0, QStringLiteral("fd00:2::1/64"))}
        << QStringLiteral("fd00:2::1/64");
    QTest::newRow("an invalid one passed over")
        << QList<RouterRecord>{on(wg0, QStringLiteral("fd00:1::1/64"), QStringLiteral("invalid")),
                               on(wg0, QStringLiteral("fd00:2::1/64"))}
        << QStringLiteral("fd00:2::1/64");
    QTest::newRow("an empty one passed over")
        << QList<RouterRecord>{on(wg0, QString()), on(wg0, QStringLiteral("2001:db8::1/64"))}
        << QStringLiteral("2001:db8::1/64");
    QTest::newRow("none at all") << QList<RouterRecord>{} << QString();
    // An entry on "wg0 " does not match "wg0". The router is queried for the exact name.
    QTest::newRow("only on another interface")
        << QList<RouterRecord>{on(QStringLiteral("wg1"), QStringLiteral("fd00:8::1/64")),
                               on(QStringLiteral("wg0 "), QStringLiteral("fd00:9::1/64"))}
        << QString();
    // Other interfaces and the link-local entry are skipped, and of the two usable wg0 entries the
    // first listed wins.
    QTest::newRow("several: the first in use")
        << QList<RouterRecord>{on(QStringLiteral("wg1"), QStringLiteral("fd00:7::1/64")), link_local,
                               on(wg0, QStringLiteral("fd00:8::1/64")), on(wg0, QStringLiteral("2001:db8::1/64"))}
        << QStringLiteral("fd00:8::1/64");
}

void TestPeerOps::interface_ipv6_address()
{
    QFETCH(QList<RouterRecord>, addresses);
    QFETCH(QString, expected);
    for (const RouterRecord &address : addresses)
        sim->add_item(IPV6_ADDRESSES, address);

    // The read succeeds even when nothing is found; an empty expected value means no address.
    const RouterRead<std::optional<QString>> read = get_interface_ipv6_address(api(), QStringLiteral("wg0"));
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.value.value_or(QString()), expected);
    QCOMPARE(read.value.has_value(), !expected.isEmpty());
    // One print, of that interface's addresses and what tells them apart only.
    QCOMPARE(sim->received().size(), 1);
    QCOMPARE(sim->received().first().mid(0, 3),
             (QStringList{IPV6_ADDRESSES + QStringLiteral("/print"), QStringLiteral("?interface=wg0"),
                          QStringLiteral("=.proplist=address,disabled,invalid,link-local")}));
}

// A router without IPv6 has none to read; a read that fails is a failure.
void TestPeerOps::interface_ipv6_address_without_ipv6_or_answer()
{
    // The simulated router has no IPv6 menu. The read must count that as success with no address,
    // not as a failure.
    RouterSim::Options options;
    options.ipv6 = false;
    use_router(options);
    const RouterRead<std::optional<QString>> none = get_interface_ipv6_address(api(), QStringLiteral("wg0"));
    QVERIFY2(none.ok, qPrintable(none.error));
    QVERIFY(!none.value);

    use_router(RouterSim::Options());
    sim->add_item(IPV6_ADDRESSES, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                          {QStringLiteral("address"), QStringLiteral("fd00:8::1/64")}}));
    // A fresh router fails the next IPv6 print with a fatal "out of memory". The read must fail,
    // carry that text, give no value and class the cause as a protocol failure.
    sim->fatal_next(QStringLiteral("out of memory"), IPV6_ADDRESSES + QStringLiteral("/print"));
    const RouterRead<std::optional<QString>> failed = get_interface_ipv6_address(api(), QStringLiteral("wg0"));
    QVERIFY(!failed.ok);
    QVERIFY(!failed.value);
    QVERIFY2(failed.error.contains(QLatin1String("out of memory")), qPrintable(failed.error));
    QCOMPARE(failed.reason.cause, FailureCause::Protocol);

    // With the router gone, the read fails as well.
    sim.reset();
    QVERIFY(!get_interface_ipv6_address(api(), QStringLiteral("wg0")).ok);
}

void TestPeerOps::holds_client_fields_as_reported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("held");

    // Each row is a value the router reports and a value to be sent. held says whether the router
    // already holds it, so the write can be skipped.
    const QString keepalive = QStringLiteral("client-keepalive");
    const QString address = QStringLiteral("client-address");
    const QString dns = QStringLiteral("client-dns");
    // Keepalive is compared in seconds: "25s" holds 25, "1m30s" holds 90, and "0s" holds the empty
    // value, which stands for none.
    QTest::newRow("client keepalive in seconds") << keepalive << QStringLiteral("25s") << QStringLiteral("25") << true;
    QTest::newRow("client keepalive over a minute") << keepalive << QStringLiteral("1m30s") << QStringLiteral("90") << true;
    QTest::newRow("client keepalive none is 0") << keepalive << QStringLiteral("0s") << QString() << true;
    QTest::newRow("another client keepalive") << keepalive << QStringLiteral("25s") << QStringLiteral("30") << false;
    // Client addresses are compared as a set of normalised addresses with prefix lengths. Order
    // and IPv6 spelling do not matter, but a different prefix or a missing address does.
    QTest::newRow("client addresses in another order and spelling")
        << address << QStringLiteral("10.8.0.5/24,fd00:8::5/64") << QStringLiteral(" FD00:8:0::5/64, 10.8.0.5/24")
        << true;
    // A missing prefix length counts as /32 for IPv4 and /128 for IPv6.
    QTest::newRow("a client address without its prefix length")
        << address << QStringLiteral("10.8.0.5/32,fd00:8::5/128") << QStringLiteral("fd00:8::5,10.8.0.5") << true;
    QTest::newRow("another client prefix length")
        << address << QStringLiteral("10.8.0.5/24,fd00:8::5/64") << QStringLiteral("10.8.0.5/32,fd00:8::5/64")
        << false;
    QTest::newRow("a client address less") << address << QStringLiteral("10.8.0.5/24,fd00:8::5/64")
                                           << QStringLiteral("10.8.0.5/24") << false;
    // DNS servers allow other spacing and spelling but not another order, since the first server
    // differs.
    QTest::newRow("client servers with spaces and another spelling")
        << dns << QStringLiteral("10.8.0.1,fd00:8::1") << QStringLiteral("10.8.0.1, FD00:8:0:0::1") << true;
    QTest::newRow("client servers in another order: another first server")
        << dns << QStringLiteral("10.8.0.1,fd00:8::1") << QStringLiteral("fd00:8::1,10.8.0.1") << false;
    QTest::newRow("an IPv6 allowed address in another spelling")
        << QStringLiteral("allowed-address") << QStringLiteral("fd00:8::5/128") << QStringLiteral("FD00:8:0::5") << true;
}

void TestPeerOps::holds_client_fields_as_reported()
{
    QFETCH(QString, name);
    QFETCH(QString, reported);
    QFETCH(QString, value);
    QFETCH(bool, held);
    // The router's record holds only the one field, reported as given.
    QCOMPARE(holds_already(record({{name, reported}}), name, value), held);
}

// Every write that can carry a peer's attributes: on RouterOS 7.12 and later
// the client's fields are stored as sent; on an earlier RouterOS 7 the first
// write carrying them is refused, sent again without them and applied, and
// the connection's later writes leave them out from the start.
void TestPeerOps::client_fields_data()
{
    // Whether the simulated router stores the client fields; false stands for a router that
    // refuses them.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<ClientFieldsWrite>("write");
    QTest::addColumn<bool>("client_fields_only"); // nothing else for the router to change

    const auto address = [](int round) { return QStringLiteral("10.0.0.%1/32").arg(round + 2); };
    const QList<QPair<QString, ClientFieldsWrite>> writes = {
        {QStringLiteral("a new peer"),
         [=](RouterApi &api, const QString &, const QString &key, int round) {
             return add_new_peer(api, QStringLiteral("wg0"), key, address(round), QStringLiteral("phone"),
                                 QStringLiteral("c"), CLIENT_FIELDS)
                 .written.ok();
         }},
        {QStringLiteral("a peer unless its key is there"),
         [=](RouterApi &api, const QString &, const QString &key, int round) {
             return add_peer_to_router(api, QStringLiteral("wg0"), key, address(round), QStringLiteral("phone"),
                                       QStringLiteral("c"), CLIENT_FIELDS)
                        .outcome
                    == PeerWrite::Outcome::Added;
         }},
        {QStringLiteral("a removed peer put back"),
         [=](RouterApi &api, const QString &, const QString &key, int round) {
             RouterRecord removed = record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                            {QStringLiteral("public-key"), key},
                                            {QStringLiteral("allowed-address"), address(round)}});
             for (const auto &field : CLIENT_FIELDS)
                 removed.insert(field.first, field.second);
             return restore_peer(api, removed).outcome == PeerWrite::Outcome::Added;
         }},
        {QStringLiteral("a change"),
         [](RouterApi &api, const QString &id, const QString &, int) {
             return update_peer_on_router(api, id,
                                          AttributeList{{QStringLiteral("comment"), QStringLiteral("moved")}}
                                              + CLIENT_FIELDS)
                 .ok;
         }},
        {QStringLiteral("a new key"),
         [](RouterApi &api, const QString &id, const QString &key, int) {
             return change_peer_key(api, id, key, QString(), CLIENT_FIELDS).outcome == KeyChange::Outcome::Changed;
         }},
    };
    // Every write is run against both kinds of router, plus a change that carries the client
    // fields and nothing else.
    for (const bool kept : {true, false}) {
        const QString router = kept ? QStringLiteral("7.12: ") : QStringLiteral("before 7.12: ");
        for (const auto &write : writes)
            QTest::newRow(qPrintable(router + write.first)) << kept << write.second << false;
        QTest::newRow(qPrintable(router + QStringLiteral("a change of the client's fields only")))
            << kept
            << ClientFieldsWrite([](RouterApi &api, const QString &id, const QString &, int) {
                   return update_peer_on_router(api, id, CLIENT_FIELDS).ok;
               })
            << true;
    }
}

void TestPeerOps::client_fields()
{
    QFETCH(bool, kept);
    QFETCH(ClientFieldsWrite, write);
    QFETCH(bool, client_fields_only);

    RouterSim::Options options;
    options.client_fields = kept;
    use_router(options);
    // Two existing peers, one per round, for the writes that address an id.
    const QStringList ids = {
        sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                        {QStringLiteral("public-key"), KEY_A}})),
        sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                        {QStringLiteral("public-key"), KEY_B}})),
    };
    // New keys differ from the existing ones, so the add that checks for the key first still adds.
    const QStringList new_keys = {KEY_C, KEY_D};
    sim->clear_received();

    // Two rounds show whether the connection remembers a refusal: the second write must not carry
    // the fields again.
    for (int round = 0; round < 2; ++round)
        QVERIFY2(write(api(), ids[round], new_keys[round], round), qPrintable(QStringLiteral("round %1").arg(round)));

    // The writes of the peers, each as its client fields' words.
    QList<QStringList> writes;
    // Every add or set, reduced to its client-field words; a resend without the fields adds an
    // empty list.
    for (const QStringList &words : sim->received())
        if (words.value(0) == WG_PEERS + QStringLiteral("/add") || words.value(0) == WG_PEERS + QStringLiteral("/set"))
            writes.append(words.filter(QRegularExpression(QStringLiteral("^=client-"))));
    QStringList all_words;
    for (const auto &field : CLIENT_FIELDS)
        all_words << QLatin1Char('=') + field.first + QLatin1Char('=') + field.second;
    // Keeping router: two writes with every word. Refusing router: one write with every word, a
    // resend without them and a second round without them. A write of client fields only is
    // refused once and then has nothing left to send, so only one write appears.
    const QList<QStringList> expected = kept ? QList<QStringList>{all_words, all_words}
                                        : client_fields_only ? QList<QStringList>{all_words} // refused; nothing left after
                                                             : QList<QStringList>{all_words, {}, {}};
    QCOMPARE(writes, expected);
    // The refusal is recorded on the connection exactly when the router refused.
    QCOMPARE(api().connection().client_fields_refused(), !kept);

    int holding = 0;
    for (const RouterRecord &peer : sim->items(WG_PEERS)) {
        if (!peer.contains(QStringLiteral("client-keepalive")))
            continue;
        ++holding;
        // The keepalive is sent as "25" and stored as "25s" by the router.
        QCOMPARE(peer.value(QStringLiteral("client-keepalive")), QStringLiteral("25s"));
        QCOMPARE(peer.value(QStringLiteral("client-address")), QStringLiteral("10.0.0.2/24,fd00::2/64"));
        QCOMPARE(peer.value(QStringLiteral("client-dns")), QStringLiteral("10.0.0.1,fd00::1"));
    }
    QCOMPARE(holding, kept ? 2 : 0);
    // What else the writes carried, the router has.
    if (!client_fields_only) {
        int written = 0;
        for (const RouterRecord &peer : sim->items(WG_PEERS))
            written += peer.value(QStringLiteral("comment")) == QLatin1String("moved") || new_keys.contains(peer.value(QStringLiteral("public-key")));
        QCOMPARE(written, 2);
    }
}

// A refusal that is not of the client's fields (nor of a new peer's name) is
// the write's failure, on any router.
void TestPeerOps::other_refusals_stay_refusals_data()
{
    // For each router kind, a refusal is set up either on the add of a new peer or on a set, with
    // the fields that write carries.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("on_add");
    QTest::addColumn<AttributeList>("fields");

    const AttributeList comment{{QStringLiteral("comment"), QStringLiteral("x")}};
    for (const bool kept : {true, false}) {
        const QString router = kept ? QStringLiteral("7.12: ") : QStringLiteral("before 7.12: ");
        QTest::newRow(qPrintable(router + "an add refused for another reason"))
            << kept << QStringLiteral("failure: too many peers") << true << CLIENT_FIELDS;
        // The refusal names an unknown parameter that is not a client field, so it must not count
        // as a refusal of the client fields.
        QTest::newRow(qPrintable(router + "an add refused another unknown parameter"))
            << kept << QStringLiteral("unknown parameter comment") << true << CLIENT_FIELDS;
        QTest::newRow(qPrintable(router + "a set refused for another reason"))
            << kept << QStringLiteral("failure: peer is busy") << false << comment + CLIENT_FIELDS;
        // The set carries no client field, so a refusal naming one is still this write's failure.
        QTest::newRow(qPrintable(router + "a set refused a client field it did not carry"))
            << kept << QStringLiteral("unknown parameter client-dns") << false << comment;
        // A set refused for the name is left to the caller, unlike an add, which is retried
        // without the name.
        QTest::newRow(qPrintable(router + "a set refused the name: the caller's to word"))
            << kept << QStringLiteral("unknown parameter name") << false
            << AttributeList{{QStringLiteral("name"), QStringLiteral("phone")}};
    }
}

void TestPeerOps::other_refusals_stay_refusals()
{
    QFETCH(bool, kept);
    QFETCH(QString, refusal);
    QFETCH(bool, on_add);
    QFETCH(AttributeList, fields);

    RouterSim::Options options;
    options.client_fields = kept;
    use_router(options);
    const QString id = sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), QStringLiteral("wg0")},
                                                       {QStringLiteral("public-key"), KEY_A}}));
    const QList<RouterRecord> before = sim->items(WG_PEERS);
    QString error;
    if (on_add) {
        sim->refuse_next_add(refusal);
        const NewPeerWrite added =
            add_new_peer(api(), QStringLiteral("wg0"), KEY_B, QStringLiteral("10.0.0.3/32"), QString(), QString(), fields);
        QCOMPARE(added.failure, NewPeerWrite::Failure::NotApplied);
        error = added.written.error;
    } else {
        sim->refuse_next_set(refusal);
        const RouterResult updated = update_peer_on_router(api(), id, fields);
        QVERIFY(!updated.ok);
        error = updated.error;
    }
    QVERIFY2(error.contains(refusal), qPrintable(error));
    // Only the refused write was sent; no retry followed.
    QCOMPARE(sim->received().size(), 1); // not sent again
    QCOMPARE(sim->items(WG_PEERS), before);
    // Neither refusal flag is set, so later writes on this connection still send names and client
    // fields.
    QVERIFY(!api().connection().client_fields_refused());
    QVERIFY(!api().connection().peer_names_refused());
}

void TestPeerOps::counts_peers_with_any_of_the_addresses_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("count");

    // Each row is the allowed-address values to ask about and the number of wg0 peers whose value
    // equals one of them.
    QTest::newRow("one address, as it was counted before") << QStringList{"10.0.0.5/32"} << 1;
    QTest::newRow("a dual-stack client's three forms")
        << QStringList{"10.0.0.5/32", "fd00::5/128", "10.0.0.5/32,fd00::5/128"} << 3;
    QTest::newRow("one of two") << QStringList{"fd00::5/128", "10.0.0.7/32"} << 1;
    QTest::newRow("none of two") << QStringList{"10.0.0.7/32", "10.0.0.8/32"} << 0;
    QTest::newRow("the same one twice") << QStringList{"10.0.0.6/32", "10.0.0.6/32"} << 2;
    // An empty list gives 0 without sending any print.
    QTest::newRow("nothing to count: nothing asked") << QStringList{} << 0;
}

void TestPeerOps::counts_peers_with_any_of_the_addresses()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, count);

    // Gives each peer a distinct public key ("1", "2", …), since peers are told apart by key.
    int key = 0;
    const auto peer = [&](const QString &iface, const QString &allowed) {
        sim->add_item(WG_PEERS, record({{QStringLiteral("interface"), iface},
                                        {QStringLiteral("public-key"), QString::number(++key)},
                                        {QStringLiteral("allowed-address"), allowed}}));
    };
    for (const char *allowed : {"10.0.0.5/32", "fd00::5/128", "10.0.0.5/32,fd00::5/128", "10.0.0.6/32",
                                "10.0.0.6/32", "10.0.0.5/32,10.0.0.6/32"})
        peer(QStringLiteral("wg0"), QLatin1String(allowed));
    // Peers on wg1 with the same addresses must not be counted.
    peer(QStringLiteral("wg1"), QStringLiteral("10.0.0.5/32"));
    peer(QStringLiteral("wg1"), QStringLiteral("fd00::5/128"));

    const RouterRead<int> counted = count_peers_with_address(api(), QStringLiteral("wg0"), addresses);
    QVERIFY2(counted.ok, qPrintable(counted.error));
    QCOMPARE(counted.value, count);
    const QList<QStringList> prints = sim->received();
    QCOMPARE(prints.size(), addresses.isEmpty() ? 0 : 1);
    // The one-address overload must send the same first four words: a print filtered on the
    // interface and the address, asking only for a count.
    if (addresses.size() == 1) {
        QCOMPARE(count_peers_with_address(api(), QStringLiteral("wg0"), addresses.first()).value, count);
        QCOMPARE(sim->received().at(1).mid(0, 4), prints.first().mid(0, 4));
        QCOMPARE(prints.first().mid(0, 4),
                 (QStringList{WG_PEERS + QStringLiteral("/print"), QStringLiteral("?interface=wg0"),
                              QStringLiteral("?allowed-address=10.0.0.5/32"), QStringLiteral("=count-only=")}));
    }
    // For three values, each one after the first is followed by "?#|", which in the API query
    // stack ORs it with what came before. The print then matches any of them.
    if (addresses.size() == 3)
        QCOMPARE(prints.first().mid(0, 7),
                 (QStringList{WG_PEERS + QStringLiteral("/print"), QStringLiteral("?interface=wg0"),
                              QStringLiteral("?allowed-address=10.0.0.5/32"), QStringLiteral("?allowed-address=fd00::5/128"),
                              QStringLiteral("?#|"), QStringLiteral("?allowed-address=10.0.0.5/32,fd00::5/128"),
                              QStringLiteral("?#|")}));
}

// Runs the tests with a QCoreApplication, without a GUI. The moc output is included because the
// test class is declared in this file.
QTEST_GUILESS_MAIN(TestPeerOps)
#include "tst_peer_ops.moc"

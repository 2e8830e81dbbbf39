/*
 * Tests the address helpers: checking IPv4 interface text, picking the lowest free client host in
 * an IPv4 or IPv6 subnet, pairing both families for a dual-stack interface, rewriting a peer's
 * addresses for the router and for the client's own interface, and keeping an address tag and a
 * name in a peer's comment. Each test slot reads the rows of its `_data` twin through QFETCH, so a
 * new case needs only a new row. Taken addresses arrive either as a set of IPv4 hosts held as
 * numbers or as a UsedAddresses object fed allowed-address text. Expected comments are built with
 * `tagged`, so they follow TAG_PREFIX whatever its text.
 */
#include "address.h"
#include "optional_text.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Packs four octets into the big-endian number the used-address sets hold, e.g. ip(10, 0, 0, 2) is
// 0x0A000002; octets are taken as given, so callers pass values from 0 to 255.
constexpr quint32 ip(quint32 a, quint32 b, quint32 c, quint32 d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Builds a tag as the comment helpers write it, the prefix, one space, then the address, so
// expected comments change with TAG_PREFIX instead of spelling it out.
QString tagged(const QString &address)
{
    return TAG_PREFIX + QLatin1Char(' ') + address;
}

} // namespace

// QtTest pairs each slot with the slot of the same name ending in `_data` and runs it once per row
// of that table; the last slot has no table and loops on its own.
class TestAddress : public QObject {
    Q_OBJECT

private slots:
    void allocation_data();
    void allocation();
    void allocation_passes_routed_ranges_data();
    void allocation_passes_routed_ranges();
    void ipv6_allocation_data();
    void ipv6_allocation();
    void both_families_data();
    void both_families();
    void router_allowed_address_data();
    void router_allowed_address();
    void client_interface_address_data();
    void client_interface_address();
    void comment_data();
    void comment();
    void name_kept_in_the_comment_data();
    void name_kept_in_the_comment();
    void bad_input_gives_empty_results();
};

void TestAddress::allocation_data()
{
    QTest::addColumn<QString>("iface");
    QTest::addColumn<QSet<quint32>>("used");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");

    // An empty set: only the router's own address is taken in these rows.
    const QSet<quint32> none;
    // Rows list the interface text, the taken hosts, whether the interface text is valid IPv4, and
    // the expected host with the subnet's prefix, or "" when no host is free.
    QTest::newRow("first host after the router") << "10.0.0.1/24" << none << true << "10.0.0.2/24";
    QTest::newRow("used hosts are skipped")
        << "10.0.0.1/24" << QSet<quint32>{ip(10, 0, 0, 2), ip(10, 0, 0, 3)} << true
        << "10.0.0.4/24";
    // The search starts at the subnet's first host, not at the router, so router .5 leaves .1 free
    // and .1 wins.
    QTest::newRow("lowest host below the router wins") << "10.0.0.5/24" << none << true
                                                       << "10.0.0.1/24";
    QTest::newRow("host bits do not move the subnet") << "10.0.0.77/24" << none << true
                                                      << "10.0.0.1/24";
    QTest::newRow("/30 gives its free host") << "192.168.50.1/30" << none << true
                                             << "192.168.50.2/30";
    // A /30 holds hosts .1 and .2 between its network and broadcast addresses; the router has .1
    // and the set has .2, so nothing is left.
    QTest::newRow("/30 full") << "192.168.50.1/30" << QSet<quint32>{ip(192, 168, 50, 2)} << true
                              << "";
    // A /31 has no network or broadcast address, so whichever of its two addresses the router
    // holds, the other is given.
    QTest::newRow("/31 from its lower address") << "10.0.0.0/31" << none << true << "10.0.0.1/31";
    QTest::newRow("/31 from its upper address") << "10.0.0.1/31" << none << true << "10.0.0.0/31";
    QTest::newRow("/32 has only the router") << "10.0.0.1/32" << none << true << "";
    QTest::newRow("no mask means /32") << "10.0.0.1" << none << true << "";
    QTest::newRow("dotted netmask") << "10.0.0.1/255.255.255.0" << none << true << "10.0.0.2/24";
    QTest::newRow("host mask") << "10.0.0.1/0.0.0.255" << none << true << "10.0.0.2/24";
    QTest::newRow("netmask 0.0.0.0 is /0, not a host mask")
        << "10.0.0.1/0.0.0.0" << none << true << "0.0.0.1/0";
    QTest::newRow("netmask of all ones is /32") << "10.0.0.1/255.255.255.255" << none << true
                                                << "";
    QTest::newRow("/0 starts above 0.0.0.0") << "0.0.0.1/0" << none << true << "0.0.0.2/0";
    QTest::newRow("/0 from the top address") << "255.255.255.255/0" << none << true
                                             << "0.0.0.1/0";
    QTest::newRow("/8 walk crosses octet borders")
        << "10.0.0.1/8" << QSet<quint32>{ip(10, 0, 0, 2), ip(10, 0, 0, 3)} << true << "10.0.0.4/8";
    QTest::newRow("other subnets' addresses change nothing")
        << "10.0.0.1/24" << QSet<quint32>{ip(10, 0, 1, 2), ip(192, 168, 0, 2), ip(10, 0, 0, 0)}
        << true << "10.0.0.2/24";
    // A /29 has hosts .1 to .6; with .1 as the router and .2 to .6 taken, no host is free.
    QTest::newRow("full /29") << "10.0.0.1/29"
                              << QSet<quint32>{ip(10, 0, 0, 2), ip(10, 0, 0, 3), ip(10, 0, 0, 4),
                                               ip(10, 0, 0, 5), ip(10, 0, 0, 6)}
                              << true << "";
    QSet<quint32> million;
    million.reserve(1000000);
    for (quint32 host = 1; host <= 1000000; ++host)
        million.insert(ip(10, 0, 0, 0) + host);
    QTest::newRow("/8 with its first million hosts used")
        << "10.0.0.1/8" << million << true << "10.15.66.65/8";

    // Every row from here is invalid, and each must give an empty result rather than a guess.
    QTest::newRow("IPv6 interface") << "fd00::1/64" << none << false << "";
    QTest::newRow("prefix above 32") << "10.0.0.1/33" << none << false << "";
    QTest::newRow("negative prefix") << "10.0.0.1/-1" << none << false << "";
    QTest::newRow("leading zero in an octet") << "10.0.0.01/24" << none << false << "";
    QTest::newRow("leading zero in the prefix") << "10.0.0.1/024" << none << false << "";
    QTest::newRow("leading zero in a netmask octet")
        << "10.0.0.1/255.255.255.00" << none << false << "";
    QTest::newRow("octet above 255") << "10.0.0.256/24" << none << false << "";
    QTest::newRow("three octets") << "10.0.1/24" << none << false << "";
    QTest::newRow("five octets") << "10.0.0.1.1/24" << none << false << "";
    QTest::newRow("empty octet") << "10..0.1/24" << none << false << "";
    QTest::newRow("empty mask") << "10.0.0.1/" << none << false << "";
    QTest::newRow("two masks") << "10.0.0.1/24/24" << none << false << "";
    QTest::newRow("non-contiguous mask") << "10.0.0.1/255.0.255.0" << none << false << "";
    QTest::newRow("space before") << " 10.0.0.1/24" << none << false << "";
    QTest::newRow("space after") << "10.0.0.1/24 " << none << false << "";
    QTest::newRow("space inside") << "10.0.0.1 /24" << none << false << "";
    // U+0661 is a digit in Unicode, but only ASCII digits may form an octet.
    QTest::newRow("digits of another script")
        << QStringLiteral("10.0.0.\u0661/24") << none << false << "";
    QTest::newRow("empty text") << "" << none << false << "";
    QTest::newRow("null text") << QString() << none << false << "";
    // Four mebi-characters of '1' check that text this long is turned down without a result.
    QTest::newRow("huge text") << QString(4 * 1024 * 1024, QLatin1Char('1')) << none << false
                               << "";
}

void TestAddress::allocation()
{
    QFETCH(QString, iface);
    QFETCH(QSet<quint32>, used);
    QFETCH(bool, valid);
    QFETCH(QString, expected);

    // Checks the validity column against the same text the allocator gets, so an empty result can
    // be told apart from a full subnet.
    QCOMPARE(is_ipv4_interface_address(iface), valid);
    const QString address = allocate_client_address(iface, used);
    QCOMPARE(address, expected);
    // Whatever comes back must itself pass as an IPv4 interface address, so it can be stored and
    // read again.
    QVERIFY(address.isEmpty() || is_ipv4_interface_address(address));
}

void TestAddress::allocation_passes_routed_ranges_data()
{
    QTest::addColumn<QStringList>("routed"); // allowed-address entries of the interface's peers
    QTest::addColumn<QString>("expected");
    QTest::newRow("a site's /29 inside the subnet")
        << QStringList{"10.8.0.2/32", "10.8.0.3/32", "10.8.0.4/32", "10.8.0.5/32", "10.8.0.6/32", "10.8.0.7/32",
                       "10.8.0.8/29"}
        << "10.8.0.16/24";
    QTest::newRow("a range written with a host address") << QStringList{"10.8.0.3/30"} << "10.8.0.4/24";
    QTest::newRow("a range at the start") << QStringList{"10.8.0.0/28"} << "10.8.0.16/24";
    // The ranges cover .0 to .32 without a gap, so the walk ends at .33.
    QTest::newRow("back-to-back ranges") << QStringList{"10.8.0.0/28", "10.8.0.16/28", "10.8.0.32/32"}
                                         << "10.8.0.33/24";
    QTest::newRow("the whole subnet routed") << QStringList{"10.8.0.0/24"} << "";
    QTest::newRow("a default route takes everything") << QStringList{"0.0.0.0/0"} << "";
    QTest::newRow("a range elsewhere") << QStringList{"192.168.50.0/24"} << "10.8.0.2/24";
}

void TestAddress::allocation_passes_routed_ranges()
{
    QFETCH(QStringList, routed);
    QFETCH(QString, expected);
    UsedAddresses used;
    for (const QString &entry : routed)
        used.add(*parse_ipv4_interface(entry));
    QCOMPARE(allocate_client_address(QStringLiteral("10.8.0.1/24"), used), expected);
}

void TestAddress::ipv6_allocation_data()
{
    QTest::addColumn<QString>("iface");
    QTest::addColumn<QString>("used"); // allowed-address entries of the interface's peers
    QTest::addColumn<QString>("expected");

    QTest::newRow("first host after the router") << "fd00:8::1/64" << "" << "fd00:8::2/64";
    // The prefix's all-zero address is passed over, so with the router at ::64 the first host is
    // ::1.
    QTest::newRow("the prefix's first address is passed over") << "fd00:8::64/64" << "" << "fd00:8::1/64";
    // The result is written in the short lower-case form, whatever spelling the interface used.
    QTest::newRow("spelled long and in capitals") << "FD00:0008:0:0::1/64" << "" << "fd00:8::2/64";
    QTest::newRow("used hosts are skipped") << "fd00:8::1/64" << "fd00:8::2/128,fd00:8::3/128" << "fd00:8::4/64";
    // fd00:8::/124 covers ::0 to ::f, so the first free host is ::10, written in hex.
    QTest::newRow("a routed range is passed over") << "fd00:8::1/64" << "fd00:8::/124" << "fd00:8::10/64";
    QTest::newRow("other prefixes change nothing") << "fd00:8::1/64" << "fd00:9::2/128,2001:db8::/32"
                                                   << "fd00:8::2/64";
    QTest::newRow("the whole prefix routed") << "fd00:8::1/64" << "fd00:8::/64" << "";
    QTest::newRow("a wider route takes everything") << "fd00:8::1/64" << "::/0" << "";
    // The two /65 halves cover the whole /64 up to its last address, so the walk finds nothing.
    QTest::newRow("ranges up to the last address") << "fd00:8::1/64" << "fd00:8::/65,fd00:8:0:0:8000::/65" << "";
    QTest::newRow("a full /126") << "fd00:8::1/126" << "fd00:8::2/128,fd00:8::3/128" << "";
    // IPv6 has no broadcast address, so a /126 can give its last address, ::3.
    QTest::newRow("the last address of a /126") << "fd00:8::1/126" << "fd00:8::2/128" << "fd00:8::3/126";
    // As with an IPv4 /31, a /127 gives the address the router does not hold.
    QTest::newRow("/127") << "fd00:8::/127" << "" << "fd00:8::1/127";
    QTest::newRow("/128 has only the router") << "fd00:8::1/128" << "" << "";
    QTest::newRow("::/0") << "::1/0" << "" << "::2/0";
    QTest::newRow("IPv4 entries change nothing") << "fd00:8::1/64" << "10.8.0.2/32,0.0.0.0/0" << "fd00:8::2/64";
    QTest::newRow("prefix above 128") << "fd00:8::1/129" << "" << "";
    // An address with a zone is turned down, so no host is given.
    QTest::newRow("a zone") << "fe80::1%ether1/64" << "" << "";
    QTest::newRow("an IPv4 interface") << "10.8.0.1/24" << "" << "";
    QTest::newRow("space inside") << "fd00:8:: 1/64" << "" << "";
}

void TestAddress::ipv6_allocation()
{
    QFETCH(QString, iface);
    QFETCH(QString, used);
    QFETCH(QString, expected);
    UsedAddresses taken;
    // `add_list` takes the comma-separated allowed-address text, of both families, as the router
    // holds it.
    taken.add_list(used);
    QCOMPARE(allocate_client_ipv6_address(iface, taken), expected);
}

void TestAddress::both_families_data()
{
    QTest::addColumn<QString>("iface");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("ipv4");
    QTest::addColumn<QString>("ipv6");

    QTest::newRow("IPv4 only") << "10.8.0.1/24" << "10.8.0.2/32" << "10.8.0.3/24" << "";
    // Interface entries are split on commas, with or without a space after them.
    QTest::newRow("dual stack") << "10.8.0.1/24, fd00:8::1/64" << "10.8.0.2/32,fd00:8::2/128"
                                << "10.8.0.3/24" << "fd00:8::3/64";
    QTest::newRow("IPv6 first in the list") << "fd00:8::1/64,10.8.0.1/24" << "" << "10.8.0.2/24" << "fd00:8::2/64";
    QTest::newRow("IPv6 only") << "fd00:8::1/64" << "fd00:8::2/128" << "" << "fd00:8::3/64";
    QTest::newRow("a full IPv6 prefix") << "10.8.0.1/24, fd00:8::1/127" << "fd00:8::/127" << "10.8.0.2/24" << "";
    QTest::newRow("a full IPv4 subnet") << "10.8.0.1/30, fd00:8::1/64" << "10.8.0.2/32" << "" << "fd00:8::2/64";
    QTest::newRow("the IPv6 host takes the IPv4 one's number")
        << "10.8.0.1/24, fd00:8::1/64" << "10.8.0.2/32,10.8.0.3/32,10.8.0.4/32" << "10.8.0.5/24" << "fd00:8::5/64";
    QTest::newRow("the number is written as IPv6 writes numbers")
        << "10.8.0.1/16, fd00:8::1/64" << "10.8.0.0/24" << "10.8.1.0/16" << "fd00:8::100/64";
    // From here on the reused number is not free in the IPv6 prefix, and the IPv6 host falls back
    // to the lowest free one.
    QTest::newRow("the number held by a peer's IPv6 host: the lowest free")
        << "10.8.0.1/24, fd00:8::1/64" << "10.8.0.2/32,10.8.0.3/32,10.8.0.4/32,fd00:8::5/128" << "10.8.0.5/24"
        << "fd00:8::2/64";
    QTest::newRow("the number inside a routed IPv6 range: the lowest free")
        << "10.8.0.1/24, fd00:8::1/64" << "10.8.0.2/32,10.8.0.3/32,10.8.0.4/32,fd00:8::/125" << "10.8.0.5/24"
        << "fd00:8::8/64";
    QTest::newRow("the number is the router's IPv6 address: the lowest free")
        << "10.8.0.1/24, fd00:8::5/64" << "10.8.0.2/32,10.8.0.3/32,10.8.0.4/32" << "10.8.0.5/24" << "fd00:8::1/64";
    // Host 256 does not fit in a /120, which holds numbers 0 to 255, so the IPv6 host falls back
    // to ::2.
    QTest::newRow("the number beyond a small IPv6 prefix: the lowest free")
        << "10.8.0.1/16, fd00:8::1/120" << "10.8.0.0/24" << "10.8.1.0/16" << "fd00:8::2/120";
    // The ranges cover .0 to .253, so the IPv4 host is .254; 254 is 0xfe and still fits the /120,
    // so the IPv6 host is ::fe.
    QTest::newRow("the last number a small IPv6 prefix holds")
        << "10.8.0.1/24, fd00:8::1/120" << "10.8.0.0/25,10.8.0.128/26,10.8.0.192/27,10.8.0.224/28,10.8.0.240/29,"
                                           "10.8.0.248/30,10.8.0.252/31"
        << "10.8.0.254/24" << "fd00:8::fe/120";
    // Number 0 would be the IPv6 prefix's own address, so the IPv6 host falls back to the lowest
    // free host, ::2.
    QTest::newRow("number 0, a /31's lower host, is the prefix's own: the lowest free")
        << "10.0.0.1/31, fd00:8::1/64" << "" << "10.0.0.0/31" << "fd00:8::2/64";
    QTest::newRow("no address") << "" << "" << "" << "";
}

// A dual-stack interface gives each client a host of each family; the
// faces and the router read them from one text.
void TestAddress::both_families()
{
    QFETCH(QString, iface);
    QFETCH(QString, used);
    QFETCH(QString, ipv4);
    QFETCH(QString, ipv6);
    UsedAddresses taken;
    taken.add_list(used);
    // Both hosts are taken from the one interface text and the same taken set.
    const IpAddresses allocated = allocate_client_addresses(iface, taken);
    QCOMPARE(allocated.ipv4, ipv4);
    QCOMPARE(allocated.ipv6, ipv6);
    // Parsing the combined text again must give the same text, so the pair can be stored as one
    // string and read back.
    QCOMPARE(ip_addresses(allocated.text()).text(), allocated.text());
    // The chosen hosts must not already be taken.
    QVERIFY(!taken.holds_any(allocated));
    if (!allocated.isEmpty()) {
        // Once the router form of the new addresses is added, both hosts count as taken, so the
        // next client gets different ones.
        taken.add_list(::router_allowed_address(allocated.text()));
        QVERIFY(taken.holds_any(allocated));
    }
}

void TestAddress::router_allowed_address_data()
{
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("written");

    // A host inside its subnet becomes a lone /32, so no two peers' routes cover each other.
    QTest::newRow("host with the subnet's prefix: the host alone") << "10.8.0.5/24" << "10.8.0.5/32";
    QTest::newRow("host with a dotted netmask") << "10.8.0.5/255.255.255.0" << "10.8.0.5/32";
    QTest::newRow("host of a /31") << "10.0.0.1/31" << "10.0.0.1/32";
    QTest::newRow("host under /0") << "1.2.3.4/0" << "1.2.3.4/32";
    QTest::newRow("network: as written") << "10.8.0.0/24" << "10.8.0.0/24";
    // The lower address of a /31 is its network address, so it is kept as a range.
    QTest::newRow("lower address of a /31 names its network") << "10.0.0.0/31" << "10.0.0.0/31";
    QTest::newRow("/32: as written") << "10.8.0.5/32" << "10.8.0.5/32";
    // Text without a prefix, or text that is not an address, passes through unchanged.
    QTest::newRow("no prefix: as written") << "10.8.0.5" << "10.8.0.5";
    QTest::newRow("IPv6 host with the prefix's length: the host alone") << "fd00::5/64" << "fd00::5/128";
    QTest::newRow("IPv6 host spelled long") << "FD00:0:0::0005/64" << "fd00::5/128";
    QTest::newRow("IPv6 network: as written") << "fd00:8::/64" << "fd00:8::/64";
    QTest::newRow("IPv6 /128: as written") << "fd00::5/128" << "fd00::5/128";
    QTest::newRow("not an address: as written") << "abc/24" << "abc/24";
    QTest::newRow("empty") << "" << "";
    // Each entry is rewritten on its own; an entry kept as written keeps the space before it, a
    // rewritten one loses it.
    QTest::newRow("each entry on its own")
        << "10.8.0.5/24,fd00::5/64, 192.168.7.0/24, 10.9.0.9/16"
        << "10.8.0.5/32,fd00::5/128, 192.168.7.0/24,10.9.0.9/32";
}

// What the router is given as a peer's allowed-address: no client's routes
// may overlap another's, so a host never takes its whole subnet.
void TestAddress::router_allowed_address()
{
    QFETCH(QString, addresses);
    QFETCH(QString, written);
    QCOMPARE(::router_allowed_address(addresses), written);
}

void TestAddress::client_interface_address_data()
{
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("iface");
    QTest::addColumn<QString>("shown");

    // A /32 host inside the interface's subnet gets the subnet's prefix back.
    QTest::newRow("host inside the subnet") << "10.8.0.5/32" << "10.8.0.1/24" << "10.8.0.5/24";
    QTest::newRow("host without prefix inside the subnet") << "10.8.0.5" << "10.8.0.1/24"
                                                           << "10.8.0.5/24";
    // What lies outside the subnet is a network the peer routes, not its address.
    QTest::newRow("host outside the subnet") << "10.9.0.5/32" << "10.8.0.1/24" << "";
    QTest::newRow("already with a prefix") << "10.8.0.5/24" << "10.8.0.1/24" << "10.8.0.5/24";
    // When the interface itself is a /32 the host keeps /32.
    QTest::newRow("interface of a single address") << "10.8.0.5/32" << "10.8.0.5/32"
                                                   << "10.8.0.5/32";
    // With no interface address of the host's family there is no prefix to give, so the entry
    // stays as written.
    QTest::newRow("no interface address") << "10.8.0.5/32" << "" << "10.8.0.5/32";
    QTest::newRow("IPv6 interface address") << "10.8.0.5/32" << "fd00::1/64" << "10.8.0.5/32";
    // The /16 lies outside the subnet and is dropped; fd00::5 has no IPv6 interface, so it stays
    // /128; the kept entries are joined with ", ".
    QTest::newRow("each entry on its own")
        << "10.8.0.5/32,fd00::5/128, 10.9.0.0/16" << "10.8.0.1/24"
        << "10.8.0.5/24, fd00::5/128";
    QTest::newRow("dual stack") << "10.8.0.5/32,fd00:8::5/128" << "10.8.0.1/24, fd00:8::1/64"
                                << "10.8.0.5/24, fd00:8::5/64";
    QTest::newRow("IPv6 only") << "fd00:8::5/128" << "fd00:8::1/64" << "fd00:8::5/64";
    // Routed ranges of either family are left out, so only the client's own hosts remain.
    QTest::newRow("a routed IPv6 range stays the router's")
        << "fd00:8::5/128,2001:db8:50::/48" << "10.8.0.1/24, fd00:8::1/64" << "fd00:8::5/64";
    QTest::newRow("a branch's LAN stays the router's") << "10.8.0.4/32,192.168.50.0/24" << "10.8.0.1/24"
                                                       << "10.8.0.4/24";
    QTest::newRow("a range wider than the subnet") << "10.8.0.4/32,10.0.0.0/8" << "10.8.0.1/24"
                                                   << "10.8.0.4/24";
}

// The client's own interface address: a host the router holds as /32 gets
// the prefix of the interface's subnet back.
void TestAddress::client_interface_address()
{
    QFETCH(QString, addresses);
    QFETCH(QString, iface);
    QFETCH(QString, shown);
    QCOMPARE(::client_interface_address(addresses, iface), shown);
}

void TestAddress::comment_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> none;
    // The tag follows the base after " | ".
    QTest::newRow("tag added") << "Laptop" << "10.0.0.2/24"
                               << std::optional<QString>("Laptop | " + tagged("10.0.0.2"));
    // A tag already at the end is replaced, not added a second time.
    QTest::newRow("old tag replaced")
        << "Laptop | " + tagged("10.0.0.2") << "10.0.0.7/24"
        << std::optional<QString>("Laptop | " + tagged("10.0.0.7"));
    QTest::newRow("empty base, both families without their prefixes")
        << "" << "10.0.0.2/32, fd00::2/128" << std::optional<QString>(tagged("10.0.0.2, fd00::2"));
    // Only the first entry of each family is tagged, IPv4 before IPv6, without its prefix; routed
    // ranges are left out.
    QTest::newRow("the first of each family, IPv4 first")
        << "" << "fd00::2/64,10.0.0.2/24,192.168.50.0/24,fd00:50::/48"
        << std::optional<QString>(tagged("10.0.0.2, fd00::2"));
    QTest::newRow("IPv6 alone") << "Laptop" << "fd00::2/64"
                                << std::optional<QString>("Laptop | " + tagged("fd00::2"));
    QTest::newRow("null base") << QString() << "10.0.0.2/32"
                               << std::optional<QString>(tagged("10.0.0.2"));
    QTest::newRow("Cyrillic base")
        << QStringLiteral("Генериран от Peerloom") << "10.0.0.2/24"
        << std::optional<QString>(QStringLiteral("Генериран от Peerloom | ") + tagged("10.0.0.2"));
    // An empty address gives no tag, but the base is still returned.
    QTest::newRow("no address keeps the base") << "Laptop" << "" << std::optional<QString>("Laptop");
    // With no base and no address the result holds no value, rather than an empty string.
    QTest::newRow("nothing gives no value") << "" << "" << none;
    QTest::newRow("null and null give no value") << QString() << QString() << none;
    QTest::newRow("old tag removed, none added")
        << "Laptop | " + tagged("10.0.0.2") << "" << std::optional<QString>("Laptop");
    // The tag in these two rows is written in lower and in upper case, and in both it is found and
    // replaced.
    QTest::newRow("lower-case tag") << QStringLiteral("клиентско устройство с ip: 1.2.3.4")
                                    << "10.0.0.3/24" << std::optional<QString>(tagged("10.0.0.3"));
    QTest::newRow("upper-case tag")
        << QStringLiteral("Laptop | КЛИЕНТСКО УСТРОЙСТВО С IP: 1.2.3.4") << "10.0.0.3/24"
        << std::optional<QString>("Laptop | " + tagged("10.0.0.3"));
    // Only a tag at the end is replaced; one earlier in the text is left in place.
    QTest::newRow("tag not at the end stays")
        << tagged("10.0.0.2") + " | Laptop" << "10.0.0.3/24"
        << std::optional<QString>(tagged("10.0.0.2") + " | Laptop | " + tagged("10.0.0.3"));
    // The old tag is cut from its prefix on, so "x" after the last '|' is kept and a fresh " | "
    // joins the new tag.
    QTest::newRow("text between the last '|' and the tag stays")
        << "A | x " + TAG_PREFIX + " 1" << "10.0.0.9/24"
        << std::optional<QString>("A | x | " + tagged("10.0.0.9"));
    // Removing a tag also removes the separator and the white space around it, Unicode white space
    // included.
    QTest::newRow("white space around the '|' goes with the tag")
        << "A   |  " + tagged("10.0.0.2") << "" << std::optional<QString>("A");
    QTest::newRow("Unicode white space around the '|' goes with the tag")
        << QStringLiteral("A\u00a0\t|\u2003") + tagged("10.0.0.2") << ""
        << std::optional<QString>("A");
    QTest::newRow("only the last tag is replaced")
        << "A | " + tagged("1") + " | " + tagged("2") << "10.0.0.4/24"
        << std::optional<QString>("A | " + tagged("1") + " | " + tagged("10.0.0.4"));
    // When removing the tag leaves nothing, the result holds no value.
    QTest::newRow("'|' and a tag alone give no value") << "| " + tagged("10.0.0.2") << "" << none;
    // The tag is found even without a '|' before it or a space after its prefix.
    QTest::newRow("no '|' and no space after the colon")
        << "Laptop " + TAG_PREFIX + "1" << "10.0.0.5"
        << std::optional<QString>("Laptop | " + tagged("10.0.0.5"));
    // Only the '|' at each end of the base is removed; inner text is kept, so the join adds a
    // second '|'.
    QTest::newRow("only the ends are cleaned of '|'")
        << "| Laptop |" << "10.0.0.2" << std::optional<QString>("Laptop | | " + tagged("10.0.0.2"));
    QTest::newRow("other white space at the ends stays after the join")
        << "|\tLaptop" << "10.0.0.2" << std::optional<QString>("\tLaptop | " + tagged("10.0.0.2"));
    // When the first entry has no address before its prefix, no tag is added.
    QTest::newRow("prefix only gives no tag") << "Laptop" << "/24"
                                              << std::optional<QString>("Laptop");
    QTest::newRow("empty first entry gives no tag") << "" << ",10.0.0.2" << none;
    // The first entry is trimmed and cut at its '/', giving 10.0.0.2.
    QTest::newRow("spaces inside the address") << "" << " 10.0.0.2 / 24 , x"
                                               << std::optional<QString>(tagged("10.0.0.2"));
    // The address text is not checked, so a non-address first entry is still tagged.
    QTest::newRow("not an address still tagged") << "" << "abc"
                                                 << std::optional<QString>(tagged("abc"));
    QTest::newRow("base trimmed of Unicode white space")
        << QStringLiteral("\u00a0 Laptop\u2003") << "10.0.0.2"
        << std::optional<QString>("Laptop | " + tagged("10.0.0.2"));
}

void TestAddress::comment()
{
    QFETCH(QString, base);
    QFETCH(QString, address);
    QFETCH(std::optional<QString>, expected);

    // The optional wrapper lets a "no value" result be told apart from an empty string.
    QCOMPARE(compose_comment(base, address), expected);
}

void TestAddress::name_kept_in_the_comment_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("read_back");
    // Rows are built around one tag so the name can be seen before or without it.
    const QString tag = TAG_PREFIX + QStringLiteral(" 10.8.0.2");
    // The columns are the name, the stored comment, the comment with the name added, and the name
    // read back.
    QTest::newRow("no comment of the user's") << "phone" << tag << "phone | " + tag << "phone";
    QTest::newRow("the user's comment after it") << "phone" << "office | " + tag << "phone | office | " + tag
                                                 << "phone";
    QTest::newRow("no name") << "" << tag << tag << "";
    // With no tag in the comment, the leading text is not read as a name.
    QTest::newRow("a name alone") << "phone" << "" << "phone" << "";
}

// A router whose peers have no name keeps it in the comment, where a batch
// run again finds it.
void TestAddress::name_kept_in_the_comment()
{
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QString, kept);
    QFETCH(QString, read_back);
    // The name goes in front, separated by " | ".
    QCOMPARE(comment_with_name(name, comment), kept);
    // Reading the name back from the written comment must give the name again.
    QCOMPARE(name_in_comment(kept), read_back);
    // What is left for the user's comment: all of it when no name was read.
    QCOMPARE(comment_after_name(kept), read_back.isEmpty() ? kept : comment);
}

void TestAddress::bad_input_gives_empty_results()
{
    // Each character is a random 16-bit code unit, lone surrogates included, so the text need not
    // be valid UTF-16.
    const auto random_text = [](int length) {
        // Uninitialized skips filling the string, since the loop writes every character.
        QString text(length, Qt::Uninitialized);
        for (QChar &ch : text)
            ch = QChar(ushort(QRandomGenerator::global()->bounded(0x10000)));
        return text;
    };
    // 500 random texts of 0 to 63 characters; none may pass as IPv4 or give an address.
    for (int i = 0; i < 500; ++i) {
        const QString text = random_text(QRandomGenerator::global()->bounded(0, 64));
        QVERIFY(!is_ipv4_interface_address(text));
        QCOMPARE(allocate_client_address(text, QSet<quint32>()), QString());
        // The random text is both base and address; a comment may be absent, but it must never be
        // present and empty.
        const std::optional<QString> comment = compose_comment(text, text);
        QVERIFY(!comment || !comment->isEmpty());
    }
    // Megabytes of text, one with a tag at its end.
    const QString huge = random_text(4 * 1024 * 1024).remove(QLatin1Char('|'));
    const std::optional<QString> comment = compose_comment(huge + tagged("1"), "10.0.0.2/24");
    QVERIFY(comment);
    QVERIFY(comment->endsWith(tagged("10.0.0.2")));
    // Counted regardless of case, the prefix must appear just once: the old tag went and the new
    // one came.
    QCOMPARE(comment->count(TAG_PREFIX, Qt::CaseInsensitive), 1);
}

// Only the test object is created, no QCoreApplication, since these tests need no event loop.
QTEST_APPLESS_MAIN(TestAddress)
#include "tst_address.moc"

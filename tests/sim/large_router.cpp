/*
 * Builds a large router content in a RouterSim that comes out the same on every run: many
 * WireGuard interfaces with their addresses, a few site peers on each interface after the first,
 * and thousands of client peers on wg00. Each key is derived from the SHA-256 of a text label, so
 * a test can rebuild any peer's private and public key from its number. Derived public keys are
 * cached. All peers are collected first, then shuffled with a fixed-seed mt19937 and added in that
 * order, so the simulator's .ids and print order repeat across runs and platforms.
 */
#include "large_router.h"

#include "address.h"
#include "keys.h"
#include "router_sim.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>

#include <random>
#include <utility>

namespace {

const QString interfaces_path = QStringLiteral("/interface/wireguard");
const QString peers_path = QStringLiteral("/interface/wireguard/peers");
const QString addresses_path = QStringLiteral("/ip/address");
const QString cloud_path = QStringLiteral("/ip/cloud");

// Every generated peer's comment is this prefix followed by its own address; large_peer may put a
// device prefix before it.
const QString tag = QStringLiteral("Клиентско устройство с IP: ");

// A private key made from a label: the same label, the same key.
QString private_key(const QString &label)
{
    // The 32 digest bytes in Base64 give a 44-character key text, and the same label always gives
    // the same text.
    return QString::fromLatin1(
        QCryptographicHash::hash(label.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

// Remembered: deriving thousands of keys is most of a load, and a test loads
// the same router for every case. Loads run on one thread at a time.
QString public_key(const QString &label)
{
    // The cache lives for the whole process and is never cleared. A failed derivation is cached
    // too, as an empty key.
    static QHash<QString, QString> known;
    auto it = known.constFind(label);
    if (it == known.constEnd())
        it = known.insert(label, wg_pub_from_priv_b64(private_key(label)).value_or(QString()));
    return *it;
}

constexpr quint32 big_first = (10u << 24) | (20u << 16) | 2u; // 10.20.0.2

// What a router reports of a peer besides what the program writes.
void add_router_attributes(RouterRecord &peer, int n)
{
    peer.insert(QStringLiteral("disabled"), QStringLiteral("false"));
    peer.insert(QStringLiteral("persistent-keepalive"), QStringLiteral("25s"));
    // The counters scale with n so that peers report different traffic: n = 3 gives rx 4011 and tx
    // 21993.
    peer.insert(QStringLiteral("rx"), QString::number(n * 1337));
    peer.insert(QStringLiteral("tx"), QString::number(n * 7331));
}

RouterRecord site_peer(int iface, int k)
{
    // wg03 gives "03", so peer k = 0 of interface 3 is site03-a at 10.21.3.2. From k = 26 on, the
    // suffix is the number, as in site03-26.
    const QString name = large_iface_name(iface).mid(2);
    const QString address = QStringLiteral("10.21.%1.%2").arg(iface).arg(2 + k);
    const QString suffix = k < 26 ? QString(QChar(u'a' + k)) : QString::number(k);
    RouterRecord peer{{QStringLiteral("interface"), large_iface_name(iface)},
                      {QStringLiteral("name"), QStringLiteral("site%1-%2").arg(name, suffix)},
                      {QStringLiteral("comment"), tag + address},
                      {QStringLiteral("public-key"),
                       public_key(QStringLiteral("site %1 %2").arg(iface).arg(k))},
                      {QStringLiteral("allowed-address"), address + QStringLiteral("/32")}};
    // iface * 2 + k only seeds the traffic counters; interface 3, peer 1 gives 7.
    add_router_attributes(peer, iface * 2 + k);
    return peer;
}

QString peer_key_label(int n)
{
    return QStringLiteral("client %1").arg(n);
}

} // namespace

QString large_iface_name(int i)
{
    // Padded to two digits: 5 gives wg05, and 100 or more keeps all its digits.
    return QStringLiteral("wg%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString large_peer_private_key(int n)
{
    return private_key(peer_key_label(n));
}

RouterRecord large_peer(int n, int peers)
{
    const QString address = ipv4_text(big_first + quint32(n));
    QString allowed = address + QStringLiteral("/32");
    // This holds for n = 7, 1007, 2007 and so on, with n written in hex: 1007 gives fd20::3ef/128.
    if (n % 1000 == 7)
        allowed += QStringLiteral(",fd20::%1/128").arg(n, 0, 16);
    if (n == peers / 2)
        allowed += QStringLiteral(",%1/32").arg(ipv4_text(big_first + quint32(peers)));
    // Indexed by n % 3, so the peers with n % 3 == 2 have no device prefix.
    static const QString devices[] = {QStringLiteral("Телефон | "), QStringLiteral("Лаптоп | "),
                                      QString()};
    RouterRecord peer{{QStringLiteral("interface"), large::big_iface},
                      {QStringLiteral("name"), QStringLiteral("client-%1").arg(n, 4, 10, QLatin1Char('0'))},
                      {QStringLiteral("comment"), devices[n % 3] + tag + address},
                      {QStringLiteral("public-key"), public_key(peer_key_label(n))},
                      {QStringLiteral("allowed-address"), allowed}};
    add_router_attributes(peer, n);
    return peer;
}

void load_large_router(RouterSim &sim, int interfaces, int peers, int site_peers)
{
    // Only these four menus are emptied; anything else in the simulator stays.
    for (const QString &path : {interfaces_path, peers_path, addresses_path, cloud_path})
        sim.clear_items(path);

    sim.add_item(addresses_path, {{QStringLiteral("address"), QStringLiteral("192.168.88.1/24")},
                                  {QStringLiteral("interface"), QStringLiteral("bridge")}});
    QList<RouterRecord> all_peers;
    for (int i = 0; i < interfaces; ++i) {
        sim.add_item(interfaces_path,
                     {{QStringLiteral("name"), large_iface_name(i)},
                      {QStringLiteral("listen-port"), QString::number(13231 + i)},
                      {QStringLiteral("mtu"), QStringLiteral("1420")},
                      {QStringLiteral("public-key"), public_key(QStringLiteral("interface %1").arg(i))},
                      {QStringLiteral("running"), QStringLiteral("true")},
                      {QStringLiteral("disabled"), QStringLiteral("false")}});
        sim.add_item(addresses_path,
                     {{QStringLiteral("address"),
                       i == 0 ? large::big_iface_addr : QStringLiteral("10.21.%1.1/24").arg(i)},
                      {QStringLiteral("interface"), large_iface_name(i)}});
        // wg00 gets no site peers; its peers are the large ones added after the loop.
        for (int k = 0; i > 0 && k < site_peers; ++k)
            all_peers << site_peer(i, k);
    }
    for (int n = 0; n < peers; ++n)
        all_peers << large_peer(n, peers);
    sim.add_item(cloud_path, {{QStringLiteral("ddns-enabled"), QStringLiteral("true")},
                             {QStringLiteral("public-address"), QStringLiteral("203.0.113.20")}});

    // Fisher-Yates on mt19937's own output: the standard fixes that sequence,
    // unlike the distributions', so every platform lists the same order.
    std::mt19937 random(20);
    // Swaps from the end downward: position i takes a partner in 0..i drawn from the generator
    // seeded with 20, so the order never changes.
    for (int i = int(all_peers.size()) - 1; i > 0; --i)
        std::swap(all_peers[i], all_peers[int(random() % quint32(i + 1))]);
    // The peers are stored after the shuffle, so their .ids follow the shuffled order and not the
    // peer numbers.
    for (const RouterRecord &peer : std::as_const(all_peers))
        sim.add_item(peers_path, peer);
}

// The router client against the simulator over loopback: reading a large peer
// list and one add round trip.
//
// The simulator runs in a child process forked before any thread exists, so
// this process's peak RSS is the client's alone: the growth of ru_maxrss over
// the reads is what one read of 10,000 peers costs the client at its peak.

#include "bench_support.h"
#include "peer_ops.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int big_peer_count = 10000;
const QString wg_interfaces = QStringLiteral("/interface/wireguard");
const QString wg_peers = QStringLiteral("/interface/wireguard/peers");
const QString iface = QStringLiteral("wg0");

// A 44-character key text, different for every n.
QString key(int n)
{
    QByteArray raw(32, '\x5a');
    for (int i = 0; i < 4; ++i)
        raw[i] = char((n >> (8 * i)) & 0xff);
    return QString::fromLatin1(raw.toBase64());
}

// A peer as RouterOS 7 prints it, with the attributes a router reports.
RouterRecord router_peer(int n)
{
    const QString address = QStringLiteral("10.%1.%2.%3/32").arg(n >> 16).arg((n >> 8) & 0xff).arg(n & 0xff);
    return {{QStringLiteral("interface"), iface},
            {QStringLiteral("name"), QStringLiteral("peer%1").arg(n)},
            {QStringLiteral("comment"), QStringLiteral("Телефон | Клиентско устройство с IP: ") + address},
            {QStringLiteral("public-key"), key(n)},
            {QStringLiteral("allowed-address"), address},
            {QStringLiteral("endpoint-address"), QString()},
            {QStringLiteral("endpoint-port"), QStringLiteral("0")},
            {QStringLiteral("current-endpoint-address"), QStringLiteral("198.51.100.%1").arg(n % 250)},
            {QStringLiteral("current-endpoint-port"), QStringLiteral("%1").arg(40000 + n % 20000)},
            {QStringLiteral("last-handshake"), QStringLiteral("1m%1s").arg(n % 60)},
            {QStringLiteral("rx"), QStringLiteral("%1").arg(n * 1337)},
            {QStringLiteral("tx"), QStringLiteral("%1").arg(n * 7331)},
            {QStringLiteral("persistent-keepalive"), QStringLiteral("25s")},
            {QStringLiteral("disabled"), QStringLiteral("false")},
            {QStringLiteral("dynamic"), QStringLiteral("false")}};
}

// The routers' content: both have the interface, the first (big) one also its
// large peer list and the second (small) one nothing more.
void load_routers(RouterSim &sim, int index)
{
    sim.add_item(wg_interfaces, {{QStringLiteral("name"), iface}, {QStringLiteral("public-key"), key(-1)}});
    if (index == 0) {
        for (int n = 0; n < big_peer_count; ++n)
            sim.add_item(wg_peers, router_peer(n));
    }
}

RouterConnection big_router;
RouterConnection small_router;
long baseline_rss_kib = 0;

void BM_read_10000_peers(benchmark::State &state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<RouterRecord> peers = list_peers(*big_router.api, iface).value;
        count = peers.size();
        benchmark::DoNotOptimize(count);
    }
    if (count != big_peer_count)
        state.SkipWithError("the read did not return every peer");
    state.counters["peers"] = double(count);
    state.counters["peak_rss_growth_MiB"] = double(peak_rss_kib() - baseline_rss_kib) / 1024.0;
}
BENCHMARK(BM_read_10000_peers)->Unit(benchmark::kMillisecond);

// One /add and its !done; the peer is removed again outside the timing so
// every add meets the same router.
void BM_add_round_trip(benchmark::State &state)
{
    RouterApi &api = *small_router.api;
    const AttributeList attrs = {{QStringLiteral("interface"), iface},
                                 {QStringLiteral("public-key"), key(0)},
                                 {QStringLiteral("allowed-address"), QStringLiteral("10.0.0.2/32")},
                                 {QStringLiteral("comment"), QStringLiteral("Клиентско устройство с IP: 10.0.0.2/32")},
                                 {QStringLiteral("name"), QStringLiteral("phone")}};
    try {
        for (auto _ : state) {
            const QString id = api.add(wg_peers, attrs);
            state.PauseTiming();
            api.remove(wg_peers, id);
            state.ResumeTiming();
        }
    } catch (const RouterError &error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_add_round_trip)->Unit(benchmark::kMicrosecond);

// The whole operation the window runs: read, add, read again.
void BM_add_peer_to_router(benchmark::State &state)
{
    RouterApi &api = *small_router.api;
    for (auto _ : state) {
        const auto peer = add_peer_to_router(api, iface, key(0), QStringLiteral("10.0.0.2/32"),
                                             QStringLiteral("phone"), QStringLiteral("c"));
        state.PauseTiming();
        const bool removed = peer.ok() && delete_peer_on_router(api, peer.record.value(QStringLiteral(".id"))).ok;
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("the add or the clean-up failed");
            break;
        }
    }
}
BENCHMARK(BM_add_peer_to_router)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    const SimulatorChild routers("bench_router", argc, argv, 2, load_routers);
    int status = 1;
    if (!routers.ports().isEmpty()) {
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        try {
            big_router = connect_router(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(),
                                        routers.ports()[0], false, false);
            small_router = connect_router(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(),
                                          routers.ports()[1], false, false);
            baseline_rss_kib = peak_rss_kib();
            benchmark::RunSpecifiedBenchmarks();
            status = 0;
        } catch (const RouterError &error) {
            std::fprintf(stderr, "bench_router: %s\n", error.what());
        }
        benchmark::Shutdown();
        big_router = RouterConnection();
        small_router = RouterConnection();
    }
    return status;
}

// The router client against the simulator over loopback: reading a large peer
// list and one add round trip.
//
// The simulator runs in a child process forked before any thread exists, so
// this process's peak RSS is the client's alone: the growth of ru_maxrss over
// the reads is what one read of 10,000 peers costs the client at its peak.

#include "peer_ops.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The child: two routers, one with a large peer list and one nearly empty,
// until the parent closes the lifeline (or dies).
int run_routers(int argc, char **argv, int port_fd, int lifeline_fd)
{
    QCoreApplication app(argc, argv);
    RouterSim big;
    RouterSim small;
    for (RouterSim *sim : {&big, &small})
        sim->add_item(wg_interfaces, {{QStringLiteral("name"), iface}, {QStringLiteral("public-key"), key(-1)}});
    for (int n = 0; n < big_peer_count; ++n)
        big.add_item(wg_peers, router_peer(n));
    quint16 ports[2] = {0, 0};
    if (big.start() && small.start()) {
        ports[0] = big.port();
        ports[1] = small.port();
    } else {
        std::fprintf(stderr, "bench_router: simulator: %s%s\n", qPrintable(big.error()), qPrintable(small.error()));
    }
    const bool sent = write(port_fd, ports, sizeof ports) == ssize_t(sizeof ports);
    close(port_fd);
    for (char byte; sent;) {
        const ssize_t got = read(lifeline_fd, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    return 0;
}

RouterConnection big_router;
RouterConnection small_router;
long baseline_rss_kib = 0;

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_read_10000_peers(benchmark::State &state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<RouterRecord> peers = list_peers(*big_router.api, iface);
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
        const bool removed = peer && delete_peer_on_router(api, peer->value(QStringLiteral(".id"))).ok;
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
    int port_pipe[2];
    int lifeline[2];
    if (pipe(port_pipe) != 0 || pipe(lifeline) != 0) {
        std::perror("bench_router: pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_router: fork");
        return 1;
    }
    if (child == 0) {
        close(port_pipe[0]);
        close(lifeline[1]);
        return run_routers(argc, argv, port_pipe[1], lifeline[0]);
    }
    close(port_pipe[1]);
    close(lifeline[0]);

    int status = 1;
    quint16 ports[2] = {0, 0};
    const bool got_ports = read(port_pipe[0], ports, sizeof ports) == ssize_t(sizeof ports) && ports[0] && ports[1];
    close(port_pipe[0]);
    if (got_ports) {
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        try {
            big_router = connect_router(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(),
                                        ports[0], false, false);
            small_router = connect_router(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(),
                                          ports[1], false, false);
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
    close(lifeline[1]);
    waitpid(child, nullptr, 0);
    return status;
}

// Many clients at once: peerloom-cli's batch of 1,000 clients against making
// clients one at a time with the window's generate button, both on a router
// whose interface already has 5,000 peers (tests/sim/large_router.h), each
// run on a fresh router. Reports the time and how many times each read the
// whole peer list (a /interface/wireguard/peers/print without query words):
// the batch reads it a constant number of times, the window on every click.
//
// The batch is the real executable, started as a user starts it. The window
// runs fewer clients than the batch (window_clients): at its pace a thousand
// would take many minutes per repetition; compare the time per client.
// The simulator runs in this process, so its received commands can be counted.
//
// Then what one client costs the router on a router of 20 interfaces with 250
// peers each: the bytes the router's API sends for one generate press and for
// one peerloom-cli add-client, with the peer prints each asks for.

#include "box_closer.h"
#include "cli_run.h"
#include "large_router.h"
#include "main_window.h"
#include "router_sim.h"
#include "routeros_client.h"
#include "window_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int interface_count = 20;
constexpr int peer_count = 5000;
constexpr int batch_clients = 1000;
constexpr int window_clients = 50;

constexpr int even_peers = 250; // on each interface of the router a single client is made on

int full_peer_reads(const RouterSim &sim)
{
    return sim.peer_prints().full;
}

std::unique_ptr<RouterSim> large_router(int peers = peer_count, int site_peers = 2)
{
    auto sim = std::make_unique<RouterSim>();
    load_large_router(*sim, interface_count, peers, site_peers);
    if (!sim->start())
        return nullptr;
    return sim;
}

// A window connected to `sim` and refreshed; null (with the error) when it cannot connect.
std::unique_ptr<MainWindow> connected_window(const RouterSim &sim, QString *error)
{
    auto window = std::make_unique<MainWindow>();
    try {
        StoredConnection router; // admin without a password
        router.host = QStringLiteral("127.0.0.1");
        router.port = sim.port();
        router.ssl_verify = false;
        parts(*window).router_link->open(QString(), router);
    } catch (const RouterError &e) {
        *error = e.text();
        return nullptr;
    }
    window->on_refresh_all();
    return window;
}

void report_bytes(benchmark::State &state, const RouterSim &sim)
{
    const RouterSim::PeerPrints prints = sim.peer_prints();
    state.counters["router_bytes"] = double(sim.bytes_sent());
    state.counters["peer_prints"] = prints.all;
    state.counters["full_peer_reads"] = prints.full;
}

void report(benchmark::State &state, int clients, int reads)
{
    state.counters["clients"] = clients;
    state.counters["full_peer_reads"] = reads;
    state.counters["s_per_client"] =
        benchmark::Counter(clients, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_cli_batch_1000(benchmark::State &state)
{
    int reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<RouterSim> sim = large_router();
        const QTemporaryDir work;
        QFile names(QDir(work.path()).filePath(QStringLiteral("names.txt")));
        if (!sim || !names.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no router or no names file");
            break;
        }
        for (int i = 0; i < batch_clients; ++i)
            names.write(QStringLiteral("batch-%1\n").arg(i, 4, 10, QLatin1Char('0')).toUtf8());
        names.close();
        QProcess cli;
        state.ResumeTiming();
        start_cli(cli, work, sim->port(),
                  {QStringLiteral("batch"), QStringLiteral("--iface"), large::big_iface, QStringLiteral("--names"),
                   QStringLiteral("names.txt"), QStringLiteral("--out-dir"), QStringLiteral("out")});
        cli.waitForFinished(-1);
        state.PauseTiming();
        const int written = QDir(QDir(work.path()).filePath(QStringLiteral("out"))).entryList(QDir::Files).size();
        reads = full_peer_reads(*sim);
        state.ResumeTiming();
        if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0 || written != batch_clients) {
            state.SkipWithError(qPrintable(QStringLiteral("the batch failed: %1")
                                               .arg(QString::fromUtf8(cli.readAllStandardError()))));
            break;
        }
    }
    report(state, batch_clients, reads);
}
BENCHMARK(BM_cli_batch_1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A press of the generate button per client, each with its own name, on a
// window connected and refreshed before the timing starts.
void BM_window_generate(benchmark::State &state)
{
    int reads = 0;
    BoxCloser closer;
    qApp->installEventFilter(&closer);
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<RouterSim> sim = large_router();
        QString error = QStringLiteral("no router");
        auto window = sim ? connected_window(*sim, &error) : nullptr;
        if (!window) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        sim->clear_received();
        state.ResumeTiming();
        for (int i = 0; i < window_clients; ++i) {
            parts(*window).peer_name->setText(QStringLiteral("window-%1").arg(i));
            window->on_generate();
            // Kept, as a user keeps each client, so the next press may replace it unasked.
            state.PauseTiming();
            parts(*window).copy_btn->click();
            state.ResumeTiming();
        }
        state.PauseTiming();
        reads = full_peer_reads(*sim);
        const int added = int(sim->items(QStringLiteral("/interface/wireguard/peers")).size())
                          - (peer_count + 2 * (interface_count - 1));
        window.reset();
        state.ResumeTiming();
        if (added != window_clients) {
            state.SkipWithError("the window did not register every client");
            break;
        }
    }
    qApp->removeEventFilter(&closer);
    report(state, window_clients, reads);
}
BENCHMARK(BM_window_generate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One press of the generate button on the first interface of a router with
// 20 interfaces of 250 peers each, the window connected and refreshed first.
void BM_window_generate_one_bytes(benchmark::State &state)
{
    BoxCloser closer;
    qApp->installEventFilter(&closer);
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<RouterSim> sim = large_router(even_peers, even_peers);
        QString error = QStringLiteral("no router");
        auto window = sim ? connected_window(*sim, &error) : nullptr;
        if (!window) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        parts(*window).peer_name->setText(QStringLiteral("window-one"));
        sim->clear_received();
        state.ResumeTiming();
        window->on_generate();
        state.PauseTiming();
        report_bytes(state, *sim);
        window.reset();
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&closer);
}
BENCHMARK(BM_window_generate_one_bytes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One peerloom-cli add-client on the same router: its whole run, login included.
void BM_cli_add_client_bytes(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<RouterSim> sim = large_router(even_peers, even_peers);
        const QTemporaryDir work;
        if (!sim) {
            state.SkipWithError("no router");
            break;
        }
        QProcess cli;
        state.ResumeTiming();
        start_cli(cli, work, sim->port(),
                  {QStringLiteral("add-client"), QStringLiteral("--iface"), large::big_iface, QStringLiteral("--name"),
                   QStringLiteral("cli-one"), QStringLiteral("--out"), QStringLiteral("cli-one.conf")});
        cli.waitForFinished(-1);
        state.PauseTiming();
        report_bytes(state, *sim);
        state.ResumeTiming();
        if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("add-client failed: %1")
                                               .arg(QString::fromUtf8(cli.readAllStandardError()))));
            break;
        }
    }
}
BENCHMARK(BM_cli_add_client_bytes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    drop_size_hint_warnings();
    QApplication app(argc, argv);
    const QTemporaryDir settings_dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

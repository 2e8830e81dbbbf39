// The window against a large router: 20 interfaces, 5,000 peers on the first
// (tests/sim/large_router.h). Times a refresh and a whole generation run, and
// reports the window's peak resident memory.
//
// The simulator runs in a child process forked before any thread exists, so
// this process's ru_maxrss is the window's alone. Settings go to a temporary
// folder, and the "Готово" box of a generation run is answered as soon as it
// shows, so a run costs what the window does and no waiting for a click.

#include "bench_support.h"
#include "box_closer.h"
#include "window_connection.h"
#include "large_router.h"
#include "main_window.h"
#include "window_parts.h"
#include "peer_ops.h"
#include "router_sim.h"
#include "routeros_client.h"

#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int interface_count = 20;
constexpr int peer_count = 5000;

const QString registered_text =
    QStringLiteral("Създадох ключове и конфигурация. Peer създаден/наличен в MikroTik.");

// The simulator child's one router.
void load_router(RouterSim &sim, int)
{
    load_large_router(sim, interface_count, peer_count);
}

MainWindow *window = nullptr;
BoxCloser *boxes = nullptr;
long connected_rss_kib = 0; // peak before the first refresh: the window built and connected

void report_memory(benchmark::State &state)
{
    const long peak = peak_rss_kib();
    state.counters["peak_rss_MiB"] = double(peak) / 1024.0;
    state.counters["growth_MiB"] = double(peak - connected_rss_kib) / 1024.0;
}

void BM_refresh_all(benchmark::State &state)
{
    for (auto _ : state)
        window->on_refresh_all();
    if (parts(*window).iface_combo->count() != interface_count
        || parts(*window).peer_model->rowCount() != peer_count)
        state.SkipWithError("the refresh did not list every interface and peer");
    report_memory(state);
}
BENCHMARK(BM_refresh_all)->Unit(benchmark::kMillisecond);

// One press of the generate button: keys, endpoint, allocation, registration,
// the list reloaded and the new entry chosen, the configuration and its QR.
// The new peer is removed again outside the timing, so every run meets the
// same 5,000 peers.
void BM_generate(benchmark::State &state)
{
    window->on_refresh_all();
    for (auto _ : state) {
        window->on_generate();
        state.PauseTiming();
        const QString id = parts(*window).current_peer.value(QStringLiteral(".id"));
        const bool removed = boxes->last_text == registered_text && !id.isEmpty()
                             && parts(*window).router_work->run(QString(), [&] {
                                    return delete_peer_on_router(*parts(*window).api, id).ok;
                                });
        // Kept, as a user keeps it, so the next press may replace it unasked.
        parts(*window).copy_btn->click();
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("the run did not register a peer, or its removal failed");
            break;
        }
    }
    report_memory(state);
}
BENCHMARK(BM_generate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const SimulatorChild router("bench_window", argc, argv, 1, load_router);
    int status = 1;
    if (!router.ports().isEmpty()) {
        drop_size_hint_warnings();
        QApplication app(argc, argv);
        const QTemporaryDir settings_dir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        benchmark::Initialize(&argc, argv);
        BoxCloser closer;
        app.installEventFilter(&closer);
        boxes = &closer;
        auto main_window = std::make_unique<MainWindow>();
        window = main_window.get();
        // Shown as a user has it, so a run also lays out and paints; the first
        // paint is done before the memory baseline.
        window->show();
        QApplication::processEvents();
        if (connect_window(*window, router.ports()[0], "bench_window")) {
            connected_rss_kib = peak_rss_kib();
            benchmark::RunSpecifiedBenchmarks();
            status = 0;
        }
        benchmark::Shutdown();
        main_window.reset();
    }
    return status;
}

// The window's peer table against one interface with 10,000 peers
// (tests/sim/large_router.h), the window shown as a user has it:
//   BM_table_fill        the table filled and painted from a read already made;
//   BM_filter_keystroke  one key typed into the filter (or erased), painted;
//   BM_status_read       a status read on the router thread: the print asked,
//                        its reply received, decoded and read into typed peers;
//   BM_status_merge      the client's part of a refresh: a status read in which
//                        every peer's traffic changed merged into the table, painted.
// Each runs with the table in the router's order (0) and sorted by the bytes
// received (1), where every change also moves rows.

#include "bench_support.h"
#include "box_closer.h"
#include "window_connection.h"
#include "large_router.h"
#include "main_window.h"
#include "peer_attributes.h"
#include "peer_ops.h"
#include "peer_table_model.h"
#include "router_view.h"
#include "router_sim.h"
#include "window_parts.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int peer_count = 10000;

void load_router(RouterSim &sim, int)
{
    load_large_router(sim, 1, peer_count);
}

MainWindow *window = nullptr;

// One read of every peer, as the window's fill reads them.
QList<WgPeer> all_peers()
{
    const auto read = parts(*window).router_work->run(
        QString(), [&] { return browse_peers(*parts(*window).api, large::big_iface); });
    return read.value;
}

QList<RouterRecord> status_records()
{
    const auto read = parts(*window).router_work->run(
        QString(), [&] { return list_peer_status(*parts(*window).api, large::big_iface); });
    return read.value;
}

QList<WgPeer> status_read()
{
    const auto read = parts(*window).router_work->run(
        QString(), [&] { return browse_peer_status(*parts(*window).api, large::big_iface); });
    return read.value;
}

// What a user sees change: the table's rows painted now.
void paint_table()
{
    QWidget *viewport = parts(*window).peer_table->viewport();
    viewport->repaint();
}

void sort_as(benchmark::State &state)
{
    parts(*window).peer_table->sortByColumn(state.range(0) ? int(PeerTableModel::Received) : -1,
                                            Qt::DescendingOrder);
}

void BM_table_fill(benchmark::State &state)
{
    const QList<WgPeer> peers = all_peers();
    sort_as(state);
    for (auto _ : state) {
        state.PauseTiming();
        parts(*window).peer_model->set_peers({});
        QApplication::processEvents();
        state.ResumeTiming();
        parts(*window).peer_model->set_peers(peers);
        paint_table();
    }
    if (parts(*window).peer_table->model()->rowCount() != peer_count)
        state.SkipWithError("the table does not hold every peer");
}
BENCHMARK(BM_table_fill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every other keystroke types "7" into the empty filter (10,000 rows narrow
// to those that show a 7); the next erases it (every row comes back).
void BM_filter_keystroke(benchmark::State &state)
{
    parts(*window).peer_model->set_peers(all_peers());
    sort_as(state);
    QLineEdit *filter = parts(*window).peer_filter_input;
    filter->clear();
    paint_table();
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            filter->backspace();
        else
            filter->insert(QStringLiteral("7"));
        typed = !typed;
        paint_table();
    }
    filter->clear();
}
BENCHMARK(BM_filter_keystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_status_read(benchmark::State &state)
{
    qint64 items = 0;
    for (auto _ : state)
        items = status_read().size();
    if (items != peer_count)
        state.SkipWithError("the status read does not hold every peer");
}
BENCHMARK(BM_status_read)->Unit(benchmark::kMillisecond);

// Two reads that differ in every peer's traffic, merged in turn.
void BM_status_merge(benchmark::State &state)
{
    parts(*window).peer_model->set_peers(all_peers());
    sort_as(state);
    QList<RouterRecord> changed = status_records();
    const QList<WgPeer> first = wg_peer_list(changed);
    for (int i = 0; i < changed.size(); ++i) {
        changed[i].insert(peer_attr::rx, QString::number(qint64(1) << (i % 40)));
        changed[i].insert(peer_attr::tx, QString::number(i * 977));
    }
    const QList<WgPeer> second = wg_peer_list(changed);
    paint_table();
    bool other = false;
    for (auto _ : state) {
        parts(*window).peer_model->merge_status(other ? second : first);
        other = !other;
        paint_table();
    }
    if (parts(*window).peer_model->rowCount() != peer_count)
        state.SkipWithError("the merge lost or added rows");
}
BENCHMARK(BM_status_merge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const SimulatorChild router("bench_peer_table", argc, argv, 1, load_router);
    int status = 1;
    if (!router.ports().isEmpty()) {
        drop_size_hint_warnings();
        QApplication app(argc, argv);
        const QTemporaryDir settings_dir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        benchmark::Initialize(&argc, argv);
        auto main_window = std::make_unique<MainWindow>();
        window = main_window.get();
        parts(*window).status_timer->stop(); // the benchmarks refresh when they say
        window->show();
        QApplication::processEvents();
        if (connect_window(*window, router.ports()[0], "bench_peer_table")) {
            benchmark::RunSpecifiedBenchmarks();
            status = 0;
        }
        benchmark::Shutdown();
        main_window.reset();
    }
    return status;
}

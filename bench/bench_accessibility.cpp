// The window as a screen reader's user has it: Qt's AT-SPI bridge on, with a
// listener registered for its events (accessibility_session.h), on a router
// whose interface wg00 has 10,000 peers beside wg01 with two
// (tests/sim/large_router.h):
//   BM_a11y_choose_interface  wg00 chosen after wg01: its peers read, the
//                             table filled and painted (goal: 2 s);
//   BM_a11y_filter_keystroke  one key typed into the filter (or erased) as the
//                             keyboard sends it, through the bridge's key
//                             listeners, to the table painted (goal: 100 ms);
//   BM_a11y_generate          one press of the generate button to its final box,
//                             against one peerloom-cli add-client on the same
//                             router: cli_ms is the command's whole run, ratio
//                             the window's time over it (goal: at most 2).
// Each reports a11y_events, the events of this process the listener heard
// meanwhile. The program starts its own session (D-Bus, an X server, the
// accessibility bus and its registry) and says on stderr how it found the
// bridge on; it fails when the bridge is not on.

#include "accessibility_session.h"
#include "bench_support.h"
#include "box_closer.h"
#include "cli_run.h"
#include "large_router.h"
#include "main_window.h"
#include "peer_ops.h"
#include "router_sim.h"
#include "window_connection.h"
#include "window_parts.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int interface_count = 2;
constexpr int peer_count = 10000;
constexpr int big_index = 0;   // wg00
constexpr int small_index = 1; // wg01

const QString registered_text =
    QStringLiteral("Създадох ключове и конфигурация. Peer създаден/наличен в MikroTik.");

void load_router(RouterSim &sim, int)
{
    load_large_router(sim, interface_count, peer_count);
}

MainWindow *window = nullptr;
ScreenReader *reader = nullptr;
BoxCloser *boxes = nullptr;
quint16 router_port = 0;

double seconds_since(std::chrono::steady_clock::time_point start,
                     std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now())
{
    return std::chrono::duration<double>(end - start).count();
}

// What a user sees change: the table's rows painted now.
void paint_table(QWidget *viewport)
{
    viewport->repaint();
}

// Counts the events heard from `state`'s first run to its end; false (the
// run skipped) when the bridge is off.
class HeardEvents {
public:
    explicit HeardEvents(benchmark::State &state) : state(state), before(reader->settled_events())
    {
        if (!QAccessible::isActive())
            state.SkipWithError("the accessibility bridge is off");
    }
    ~HeardEvents() { state.counters["a11y_events"] = reader->settled_events() - before; }

    HeardEvents(const HeardEvents &) = delete;
    HeardEvents &operator=(const HeardEvents &) = delete;

private:
    benchmark::State &state;
    const int before;
};

void BM_a11y_choose_interface(benchmark::State &state)
{
    const HeardEvents heard(state);
    QComboBox *interfaces = parts(*window).iface_combo;
    QWidget *viewport = parts(*window).peer_table->viewport();
    for (auto _ : state) {
        state.PauseTiming();
        interfaces->setCurrentIndex(small_index);
        QApplication::processEvents();
        state.ResumeTiming();
        interfaces->setCurrentIndex(big_index);
        QApplication::processEvents();
        paint_table(viewport);
    }
    if (parts(*window).peer_model->rowCount() != peer_count)
        state.SkipWithError("the table does not hold every peer");
}
BENCHMARK(BM_a11y_choose_interface)->Unit(benchmark::kMillisecond)->UseRealTime();

enum class Typed { Failed, AtOnce, Held };

// A key as the keyboard sends it: the bridge holds it until its listeners
// (the registry's) have seen it, then gives it back to the field.
Typed type_key(QLineEdit *field, Qt::Key key)
{
    const QString before = field->text();
    QEventLoop changed;
    const auto connection = QObject::connect(field, &QLineEdit::textChanged, &changed, &QEventLoop::quit);
    QTimer::singleShot(5000, &changed, &QEventLoop::quit);
    QTest::keyClick(field, key);
    const bool at_once = field->text() != before;
    if (!at_once)
        changed.exec();
    QObject::disconnect(connection);
    if (field->text() == before)
        return Typed::Failed;
    return at_once ? Typed::AtOnce : Typed::Held;
}

// Every other keystroke types "7" into the empty filter (10,000 rows narrow
// to those that show a 7); the next erases it (every row comes back).
void BM_a11y_filter_keystroke(benchmark::State &state)
{
    const HeardEvents heard(state);
    QLineEdit *filter = parts(*window).peer_filter_input;
    QWidget *viewport = parts(*window).peer_table->viewport();
    const PeerFilterModel *shown = parts(*window).peer_filter;
    filter->clear();
    QApplication::processEvents();
    paint_table(viewport);
    bool typed = false;
    int held = 0;
    for (auto _ : state) {
        const Typed result = type_key(filter, typed ? Qt::Key_Backspace : Qt::Key_7);
        if (result == Typed::Failed) {
            state.SkipWithError("the keystroke did not reach the filter");
            break;
        }
        held += result == Typed::Held;
        typed = !typed;
        paint_table(viewport);
        if ((shown->rowCount() == peer_count) == typed) {
            state.SkipWithError("the filter did not narrow the table, or it did not come back");
            break;
        }
    }
    // The share of keystrokes the bridge held for its key listeners: all when it is on.
    state.counters["keys_held"] = benchmark::Counter(held, benchmark::Counter::kAvgIterations);
    filter->clear();
}
BENCHMARK(BM_a11y_filter_keystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Takes the peer called `name` off the router again, so every run meets the same peers.
bool remove_peer_named(const QString &name)
{
    const MainWindowParts window_parts(*window);
    return window_parts.router_work->run(QString(), [&] {
        const RouterRead<QList<RouterRecord>> peers =
            list_peer_names_and_addresses(*window_parts.api, large::big_iface);
        for (const RouterRecord &peer : peers.value)
            if (peer.value(QStringLiteral("name")) == name)
                return delete_peer_on_router(*window_parts.api, peer.value(QStringLiteral(".id"))).ok;
        return false;
    });
}

// One peerloom-cli add-client run, login included, in seconds; negative when it failed.
double cli_add_client(const QString &name)
{
    const QTemporaryDir work;
    QProcess cli;
    const auto start = std::chrono::steady_clock::now();
    start_cli(cli, work, router_port,
              {QStringLiteral("add-client"), QStringLiteral("--iface"), large::big_iface, QStringLiteral("--name"),
               name, QStringLiteral("--out"), name + QStringLiteral(".conf")});
    cli.waitForFinished(-1);
    const double seconds = seconds_since(start);
    return cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0 ? seconds : -1.0;
}

void BM_a11y_generate(benchmark::State &state)
{
    const HeardEvents heard(state);
    parts(*window).iface_combo->setCurrentIndex(big_index);
    double window_seconds = 0;
    double cli_seconds = 0;
    int run = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("a11y-window-%1").arg(run);
        parts(*window).peer_name->setText(name);
        boxes->last_text.clear();
        const auto press = std::chrono::steady_clock::now();
        parts(*window).gen_btn->click();
        const double seconds = seconds_since(press, boxes->last_shown);
        state.SetIterationTime(seconds);
        window_seconds += seconds;
        if (boxes->last_text != registered_text || !remove_peer_named(name)) {
            state.SkipWithError(qPrintable(QStringLiteral("the window did not register its client: ")
                                           + boxes->last_text));
            break;
        }
        // Kept, as a user keeps it, so the next press may replace it.
        parts(*window).copy_btn->click();

        const QString cli_name = QStringLiteral("a11y-cli-%1").arg(run++);
        const double cli = cli_add_client(cli_name);
        if (cli < 0 || !remove_peer_named(cli_name)) {
            state.SkipWithError("peerloom-cli add-client failed");
            break;
        }
        cli_seconds += cli;
    }
    if (run > 0) {
        state.counters["cli_ms"] = cli_seconds * 1000.0 / run;
        state.counters["ratio"] = window_seconds / cli_seconds;
    }
}
BENCHMARK(BM_a11y_generate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> session = run_in_accessibility_session(argc, argv))
        return *session;
    const SimulatorChild router("bench_accessibility", argc, argv, 1, load_router);
    if (router.ports().isEmpty())
        return 1;
    router_port = router.ports()[0];
    ask_for_accessibility_bridge();
    QApplication app(argc, argv);
    const QTemporaryDir settings_dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
    benchmark::Initialize(&argc, argv);

    ScreenReader screen_reader;
    if (!screen_reader.ready()) {
        std::fprintf(stderr, "bench_accessibility: %s\n", qPrintable(screen_reader.error()));
        return 1;
    }
    reader = &screen_reader;
    BoxCloser closer;
    app.installEventFilter(&closer);
    boxes = &closer;
    auto main_window = std::make_unique<MainWindow>();
    window = main_window.get();
    parts(*window).status_timer->stop(); // the benchmarks refresh when they say
    window->show();
    QApplication::processEvents();
    // Text typed into the filter while the table is still empty.
    QLineEdit *filter = parts(*window).peer_filter_input;
    if (!screen_reader.hears([filter] { filter->setText(filter->text().isEmpty() ? QStringLiteral("x") : QString()); })) {
        std::fprintf(stderr, "bench_accessibility: the listener hears no event of this window\n");
        return 1;
    }
    filter->clear();
    std::fprintf(stderr, "bench_accessibility: %s\n", qPrintable(screen_reader.proof()));

    int status = 1;
    if (connect_window(*window, router_port, "bench_accessibility")) {
        window->on_refresh_all();
        benchmark::RunSpecifiedBenchmarks();
        status = 0;
    }
    benchmark::Shutdown();
    main_window.reset();
    return status;
}

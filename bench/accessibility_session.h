#pragma once

// The window as a screen reader's user runs it, for the benchmarks: Qt's
// AT-SPI bridge on (the xcb platform, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) in a
// private desktop session of its own (a D-Bus session bus, an X server, the
// accessibility bus with the AT-SPI registry), and a listener on that bus
// registered for every object, window and focus event, as a screen reader
// registers, so the bridge sends all it would send to one.

#include <QAtomicInt>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

class QDBusMessage;

// Runs this program again inside a private session (dbus-run-session around
// xvfb-run, a throw-away XDG_RUNTIME_DIR for the accessibility bus's socket)
// and gives its exit status; nothing when this process is the one inside.
std::optional<int> run_in_accessibility_session(int argc, char **argv);

// Before the QApplication: the platform that carries the bridge, and the
// bridge on whether or not the desktop says a screen reader runs.
void ask_for_accessibility_bridge();

// Counts the events the bridge of one application sends to the bus.
class EventCounter : public QObject {
    Q_OBJECT

public:
    QString sender; // the application's name on the accessibility bus
    QAtomicInt heard;

public slots:
    void hear(const QDBusMessage &message);
};

// Made after the QApplication: starts the accessibility bus, waits for the
// bridge and the registry, finds this process among the registry's
// applications and registers for its events. ready() is false, with error(),
// when any of it fails.
class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();

    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    bool ready() const { return error_.isEmpty(); }
    const QString &error() const { return error_; }
    // How the bridge was found on, in a line.
    const QString &proof() const { return proof_; }

    // Repeats `provoke` until an event of this process reaches the listener
    // (the registration travels through the registry first); false after 10 s.
    bool hears(const std::function<void()> &provoke);
    // The events heard so far, once none has come for a moment (they travel
    // through the bus after the window sent them).
    int settled_events();

private:
    void fail(const QString &error);
    bool find_this_application();
    void register_events();

    QString error_;
    QString proof_;
    QDBusConnection bus{QString()};
    QThread listener_thread;
    EventCounter *counter = nullptr; // lives on listener_thread: a screen reader reads in its own process
};

// Runs the event loop until `done` holds or `timeout_ms` passes; whether it held.
bool spin_until(const std::function<bool()> &done, int timeout_ms);

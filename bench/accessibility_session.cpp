#include "accessibility_session.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char inside_marker[] = "PEERLOOM_BENCH_ACCESSIBILITY_SESSION";

const QString registry_service = QStringLiteral("org.a11y.atspi.Registry");
const QString registry_path = QStringLiteral("/org/a11y/atspi/registry");
const QString desktop_path = QStringLiteral("/org/a11y/atspi/accessible/root");

// What a screen reader registers for; each also covers its kinds ("Object:"
// is every object event: children, states, text, selection, table changes).
const char *const event_kinds[] = {"Object:", "Window:", "Focus:"};
const char *const event_interfaces[] = {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window",
                                        "org.a11y.atspi.Event.Focus"};

QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

// The (bus name, path) pairs of an a(so) reply.
QList<QPair<QString, QString>> object_references(const QDBusMessage &reply)
{
    QList<QPair<QString, QString>> references;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return references;
    const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString name;
        QDBusObjectPath path;
        array.beginStructure();
        array >> name >> path;
        array.endStructure();
        references.append({name, path.path()});
    }
    array.endArray();
    return references;
}

} // namespace

std::optional<int> run_in_accessibility_session(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(inside_marker))
        return std::nullopt;
    char runtime[] = "/tmp/peerloom-a11y-XXXXXX";
    if (!mkdtemp(runtime)) {
        std::perror("mkdtemp");
        return 1;
    }
    const QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().toLocal8Bit();
    std::vector<const char *> command = {"dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1920x1200x24",
                                         self.constData()};
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        setenv(inside_marker, "1", 1);
        // The accessibility bus's socket goes here, away from any other session's.
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        execvp(command[0], const_cast<char *const *>(command.data()));
        std::perror("dbus-run-session");
        _exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    QDir(QString::fromLocal8Bit(runtime)).removeRecursively();
    if (!waited) {
        std::perror("fork");
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void ask_for_accessibility_bridge()
{
    // Offscreen has no bridge; xcb's is the one a Linux desktop user gets.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Without a window manager every message box's focus request is refused
    // with an X error line, which would bury the results.
    qputenv("QT_LOGGING_RULES", "qt.qpa.xcb.warning=false");
}

bool spin_until(const std::function<bool()> &done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void EventCounter::hear(const QDBusMessage &message)
{
    if (message.service() == sender)
        heard.fetchAndAddRelaxed(1);
}

ScreenReader::ScreenReader()
{
    // The bridge is made when first asked for; it then waits for the bus.
    QAccessible::isActive();
    // Starting the bus as a desktop session does (at-spi-bus-launcher, by D-Bus activation).
    const QDBusMessage address = call(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"),
                                      QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                                      QStringLiteral("GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().value(0).toString().isEmpty()) {
        fail(QStringLiteral("no accessibility bus (is at-spi2-core installed?): %1").arg(address.errorMessage()));
        return;
    }
    if (!spin_until([] { return QAccessible::isActive(); }, 10000)) {
        fail(QStringLiteral("the accessibility bridge did not come on"));
        return;
    }
    bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(),
                                        QStringLiteral("peerloom-bench-screen-reader"));
    if (!bus.isConnected()) {
        fail(QStringLiteral("cannot reach the accessibility bus: %1").arg(bus.lastError().message()));
        return;
    }
    if (!find_this_application())
        return;
    register_events();
}

ScreenReader::~ScreenReader()
{
    listener_thread.quit();
    listener_thread.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("peerloom-bench-screen-reader"));
    delete counter;
}

void ScreenReader::fail(const QString &error)
{
    error_ = error;
}

// The registry lists the applications a screen reader can walk into: this
// process must be among them, by its connection's process id.
bool ScreenReader::find_this_application()
{
    const auto pid = quint32(QCoreApplication::applicationPid());
    QString application;
    const bool listed = spin_until(
        [&] {
            if (!bus.interface()->isServiceRegistered(registry_service))
                return false;
            const auto children = object_references(call(bus, registry_service, desktop_path,
                                                         QStringLiteral("org.a11y.atspi.Accessible"),
                                                         QStringLiteral("GetChildren")));
            for (const auto &child : children)
                if (bus.interface()->servicePid(child.first).value() == pid)
                    application = child.first;
            return !application.isEmpty();
        },
        10000);
    if (!listed) {
        fail(bus.interface()->isServiceRegistered(registry_service)
                 ? QStringLiteral("the AT-SPI registry does not list this process")
                 : QStringLiteral("no AT-SPI registry on the accessibility bus"));
        return false;
    }
    counter = new EventCounter;
    counter->sender = application;
    proof_ = QStringLiteral("QAccessible::isActive() true; %1 on the accessibility bus lists this process (pid %2) "
                            "as %3")
                 .arg(registry_service)
                 .arg(pid)
                 .arg(application);
    return true;
}

void ScreenReader::register_events()
{
    counter->moveToThread(&listener_thread);
    listener_thread.start();
    for (const char *interface : event_interfaces)
        bus.connect(QString(), QString(), QLatin1String(interface), QString(), counter,
                    SLOT(hear(QDBusMessage)));
    for (const char *kind : event_kinds) {
        const QDBusMessage registered =
            call(bus, registry_service, registry_path, registry_service, QStringLiteral("RegisterEvent"),
                 {QLatin1String(kind), QStringList(), QString()});
        if (registered.type() != QDBusMessage::ReplyMessage) {
            fail(QStringLiteral("the registry refused the listener for %1: %2")
                     .arg(QLatin1String(kind), registered.errorMessage()));
            return;
        }
    }
}

bool ScreenReader::hears(const std::function<void()> &provoke)
{
    const bool heard = spin_until(
        [&] {
            provoke();
            return spin_until([&] { return counter->heard.loadRelaxed() > 0; }, 100);
        },
        10000);
    if (heard)
        proof_ += QStringLiteral("; a listener registered for its events hears them");
    return heard;
}

int ScreenReader::settled_events()
{
    int seen = -1;
    spin_until(
        [&] {
            const int now = counter->heard.loadRelaxed();
            const bool settled = now == seen;
            seen = now;
            if (!settled)
                QThread::msleep(50);
            return settled;
        },
        3000);
    return seen;
}

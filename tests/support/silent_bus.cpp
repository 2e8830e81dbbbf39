#include "silent_bus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>

namespace {

// No service directories: nothing can be started on it.
const char bus_config[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

} // namespace

QString start_dbus_daemon(QProcess &bus, const QString &config, QString *address)
{
    bus.start(QStringLiteral("dbus-daemon"),
              {config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted())
        return QStringLiteral("dbus-daemon: ") + bus.errorString();
    while (!bus.canReadLine())
        if (!bus.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon printed no address");
    *address = QString::fromUtf8(bus.readLine()).trimmed();
    return QString();
}

SilentBus::SilentBus() = default;

SilentBus::~SilentBus()
{
    // The bus's thread hands the service its calls while the connection holds
    // it, and the connection is told of the service's end only while it is
    // open: so no new call reaches the service, the calls on their way are
    // taken, the service goes, and the connection closes last.
    if (!connection_name.isEmpty()) {
        QDBusConnection connection(connection_name);
        connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
    service_thread.quit();
    service_thread.wait();
    service.reset();
    if (!connection_name.isEmpty())
        QDBusConnection::disconnectFromBus(connection_name);
    bus.kill();
    bus.waitForFinished();
}

QString SilentBus::start()
{
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(QString::fromLatin1(bus_config).arg(dir.path()).toUtf8()) < 0)
        return QStringLiteral("bus.conf: ") + config.errorString();
    config.close();
    return start_dbus_daemon(bus, QStringLiteral("--config-file=") + config.fileName(), &bus_address);
}

QString SilentBus::play_silent_secret_service()
{
    connection_name = QStringLiteral("silent-secrets-") + dir.path();
    QDBusConnection connection = QDBusConnection::connectToBus(bus_address, connection_name);
    if (!connection.isConnected())
        return QStringLiteral("cannot connect to the bus: ") + connection.lastError().message();
    if (!connection.registerVirtualObject(QStringLiteral("/"), service.get(), QDBusConnection::SubPath)
        || !connection.registerService(QStringLiteral("org.freedesktop.secrets")))
        return QStringLiteral("cannot play the Secret Service: ") + connection.lastError().message();
    // Moved after it is registered, so what the bus attaches to it moves too.
    service->moveToThread(&service_thread);
    service_thread.start();
    return QString();
}

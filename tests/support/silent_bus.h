#pragma once

// A D-Bus session bus of the test's own on which no service can be started,
// so the credential store finds no Secret Service there; on demand it plays
// a Secret Service that takes every call and answers none, as a locked
// keyring whose prompt nobody answers does, and counts the calls.

#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

// Starts `bus` as a dbus-daemon with `config` (its --config-file, or
// "--session") and sets `address` to the address it prints. Empty text when
// it is up, else why not.
QString start_dbus_daemon(QProcess &bus, const QString &config, QString *address);

class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    SilentBus(const SilentBus &) = delete;
    SilentBus &operator=(const SilentBus &) = delete;

    // Empty text when the bus is up, else why not.
    QString start();
    QString address() const { return bus_address; }
    // Empty text when the silent Secret Service is on the bus, else why not.
    QString play_silent_secret_service();
    // The calls the silent Secret Service has taken. It takes them on a
    // thread of its own, so they count while the test waits on a process.
    int calls() const { return service->calls; }

private:
    class Service : public QDBusVirtualObject {
    public:
        QString introspect(const QString &) const override { return QString(); }
        bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
        {
            ++calls;
            return true;
        }
        std::atomic<int> calls{0};
    };

    QTemporaryDir dir;
    QProcess bus;
    QString bus_address;
    QString connection_name;
    // Deleted before the connection closes (see the destructor).
    std::unique_ptr<Service> service = std::make_unique<Service>();
    QThread service_thread;
};

// Starts the window as the program does, waits until it is shown and painted,
// then prints the wall-clock time (ns since the epoch) and the resident memory
// (KiB) and exits. scripts/bench.sh subtracts the time it launched the process.

#include "main_window.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

long resident_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    QTimer::singleShot(0, &app, [&window] {
        window.repaint();
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::printf("%lld %ld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    resident_kib());
        QCoreApplication::quit();
    });
    return app.exec();
}

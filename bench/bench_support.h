#pragma once

// What the benchmarks that talk to a simulated router share: the routers in a
// child process, and this process's peak memory.

#include <QVector>

#include <functional>

#include <sys/types.h>

class RouterSim;

// This process's peak resident set size (ru_maxrss), in KiB.
long peak_rss_kib();

// Simulated routers in a child process forked before any thread exists, so
// this process's ru_maxrss is its own alone. The child serves until this
// object is destroyed (or this process dies).
class SimulatorChild {
public:
    // `name` prefixes the error lines. In the child, `count` routers are each
    // filled by `load` (with their index) and then started.
    SimulatorChild(const char *name, int argc, char **argv, int count,
                   const std::function<void(RouterSim &, int)> &load);
    ~SimulatorChild();

    SimulatorChild(const SimulatorChild &) = delete;
    SimulatorChild &operator=(const SimulatorChild &) = delete;

    // The routers' ports in order; empty when the child could not be made or
    // a router did not start (said on stderr).
    const QVector<quint16> &ports() const { return ports_; }

private:
    pid_t child_ = -1;
    int lifeline_ = -1;
    QVector<quint16> ports_;
};

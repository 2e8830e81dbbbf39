#include "bench_support.h"

#include "router_sim.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

namespace {

// The child: the routers until the parent closes the lifeline (or dies). A
// router that did not start sends the port 0.
int run_routers(const char *name, int argc, char **argv, int count,
                const std::function<void(RouterSim &, int)> &load, int port_fd, int lifeline_fd)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<RouterSim>> sims;
    std::vector<quint16> ports;
    for (int index = 0; index < count; ++index) {
        sims.push_back(std::make_unique<RouterSim>());
        RouterSim &sim = *sims.back();
        load(sim, index);
        if (sim.start()) {
            ports.push_back(sim.port());
        } else {
            std::fprintf(stderr, "%s: simulator: %s\n", name, qPrintable(sim.error()));
            ports.push_back(0);
        }
    }
    const auto size = ssize_t(ports.size() * sizeof(quint16));
    const bool sent = write(port_fd, ports.data(), size_t(size)) == size;
    close(port_fd);
    for (char byte; sent;) {
        const ssize_t got = read(lifeline_fd, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    return 0;
}

} // namespace

SimulatorChild::SimulatorChild(const char *name, int argc, char **argv, int count,
                               const std::function<void(RouterSim &, int)> &load)
{
    int port_pipe[2];
    int lifeline[2];
    if (pipe(port_pipe) != 0 || pipe(lifeline) != 0) {
        std::fprintf(stderr, "%s: pipe: %s\n", name, std::strerror(errno));
        return;
    }
    child_ = fork();
    if (child_ < 0) {
        std::fprintf(stderr, "%s: fork: %s\n", name, std::strerror(errno));
        return;
    }
    if (child_ == 0) {
        close(port_pipe[0]);
        close(lifeline[1]);
        std::exit(run_routers(name, argc, argv, count, load, port_pipe[1], lifeline[0]));
    }
    close(port_pipe[1]);
    close(lifeline[0]);
    lifeline_ = lifeline[1];

    QVector<quint16> ports(count, 0);
    const auto size = ssize_t(count * sizeof(quint16));
    const bool got_ports = read(port_pipe[0], ports.data(), size_t(size)) == size
                           && !ports.contains(quint16(0));
    close(port_pipe[0]);
    if (got_ports)
        ports_ = ports;
}

SimulatorChild::~SimulatorChild()
{
    if (child_ <= 0)
        return;
    close(lifeline_);
    waitpid(child_, nullptr, 0);
}

#include "router_link.h"

#include "entry_labels.h"
#include "router_view.h"
#include "router_work.h"
#include "stored_settings.h"

#include <QWidget>

namespace {

// What a client's endpoint gets while no interface is chosen.
const QString no_interface_port = QStringLiteral("51820");

} // namespace

RouterLink::RouterLink(QWidget *window)
    : QObject(window), router_work(new RouterWork(window)), port(no_interface_port)
{
    // Its own child, so it is gone only after the destructor below closed
    // the connection on its thread.
    router_work->setParent(this);
}

RouterLink::~RouterLink()
{
    close();
}

void RouterLink::open(const QString &waiting_for, const StoredConnection &router, const QString &pin)
{
    const RouterConnection connection = router_work->run(waiting_for, [&] {
        return connect_router(router.host, router.user, router.password, router.port, router.tls,
                              router.ssl_verify, router_timeouts, pin);
    });
    router_api = connection.api;
    api_pool = connection.api_pool;
}

void RouterLink::close()
{
    router_work->finish([this] {
        router_api.reset();
        api_pool.reset();
    });
}

void RouterLink::choose_interface(const WgInterface &iface)
{
    name = iface.name;
    public_key = iface.public_key;
    port = iface.listen_port;
}

void RouterLink::clear_interface()
{
    name.clear();
    public_key.clear();
    port = no_interface_port;
}

void RouterLink::read_peer_status(std::function<void(const RouterRead<QList<WgPeer>> &)> done)
{
    if (!router_api || name.isEmpty() || status_in_flight)
        return;
    status_in_flight = true;
    const quint64 generation = peers_generation;
    router_work->post([api = router_api, iface = name] { return browse_peer_status(*api, iface); },
                      [this, generation, done = std::move(done)](const RouterRead<QList<WgPeer>> &read) {
                          status_in_flight = false;
                          // For an earlier list (another interface, a reload,
                          // another connection): dropped.
                          if (generation == peers_generation)
                              done(read);
                      });
}

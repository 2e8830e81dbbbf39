#pragma once

#include "peer_ops.h"
#include "router_record.h"
#include "routeros_client.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class RouterWork;
struct StoredConnection;

// The window's connection to one router: the connection itself, the worker
// thread it lives on, its time-outs, the interface chosen on it and the count
// of the peer lists read through it. It shows nothing; the window asks it.
class RouterLink : public QObject {
    Q_OBJECT

public:
    explicit RouterLink(QWidget *window);
    // Closes the connection on its thread.
    ~RouterLink() override;

    // Connects to `router` on the worker within the time-outs, `waiting_for`
    // shown meanwhile; throws what connecting throws, and then keeps the
    // connection it had. `pin`: the fingerprint of the router certificate trusted.
    void open(const QString &waiting_for, const StoredConnection &router, const QString &pin = QString());
    // Ends the connection on the thread that made it.
    void close();
    // Connected exactly when set.
    const std::shared_ptr<RouterApi> &api() const { return router_api; }
    ApiPool *pool() const { return api_pool.get(); }
    RouterWork &work() const { return *router_work; }
    // Tests shorten the connection's bounds.
    const Timeouts &timeouts() const { return router_timeouts; }
    void set_timeouts(const Timeouts &timeouts) { router_timeouts = timeouts; }

    // The interface chosen: its name, key and port from `iface`.
    void choose_interface(const WgInterface &iface);
    // None chosen: no name or key, and the port of a client without an interface.
    void clear_interface();
    const QString &interface_name() const { return name; }
    const QString &server_pub() const { return public_key; }
    const QString &server_port() const { return port; }
    // The chosen interface's address ("10.8.0.1/24"); empty while unknown.
    const QString &interface_address() const { return address; }
    void set_interface_address(const QString &iface_address) { address = iface_address; }

    // The peer table is filled anew (or the connection is another): a status
    // read sent before answers for an earlier list.
    void new_peer_list() { ++peers_generation; }
    // Reads the status of the chosen interface's peers on the worker without
    // a wait: `done` gets it on the window's thread, unless the peer table
    // was filled anew meanwhile. One read at a time; none without a
    // connection or an interface.
    void read_peer_status(std::function<void(const RouterRead<QList<WgPeer>> &)> done);

private:
    RouterWork *router_work; // the connection lives on its thread
    std::shared_ptr<RouterApi> router_api;
    std::shared_ptr<ApiPool> api_pool;
    Timeouts router_timeouts;
    QString name;
    QString public_key;
    QString port;
    QString address;
    quint64 peers_generation = 0;
    bool status_in_flight = false;
};

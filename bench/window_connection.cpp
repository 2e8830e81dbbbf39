#include "window_connection.h"

#include "main_window.h"
#include "routeros_client.h"
#include "window_parts.h"

#include <cstdio>

bool connect_window(MainWindow &window, quint16 port, const char *name)
{
    try {
        StoredConnection router; // admin without a password
        router.host = QStringLiteral("127.0.0.1");
        router.port = port;
        router.ssl_verify = false;
        parts(window).router_link->open(QString(), router);
        return true;
    } catch (const RouterError &error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return false;
    }
}

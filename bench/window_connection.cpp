#include "window_connection.h"

#include "main_window.h"
#include "routeros_client.h"
#include "window_parts.h"

#include <cstdio>

bool connect_window(MainWindow &window, quint16 port, const char *name)
{
    try {
        const RouterConnection connection = parts(window).router_work->run(QString(), [&] {
            return connect_router(QStringLiteral("127.0.0.1"), QStringLiteral("admin"), QString(), port, false,
                                  false);
        });
        parts(window).api = connection.api;
        parts(window).api_pool = connection.api_pool;
        return true;
    } catch (const RouterError &error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return false;
    }
}

#include "configuration.h"

#include "client_config.h"
#include "peer_ops.h"

QString client_endpoint(RouterApi *api, const QString &host, const QString &port)
{
    QString endpoint_host = host;
    if (api) {
        if (const auto public_address = get_router_public_address(*api))
            endpoint_host = *public_address;
    }
    return endpoint_host + QLatin1Char(':') + port;
}

QString client_configuration(const QString &private_key, const QString &address,
                             const QString &server_pub, const QString &endpoint,
                             const ConfigOptions &options)
{
    const QString allowed_ips =
        options.allowed_ips.isEmpty() ? QStringLiteral("0.0.0.0/0, ::/0") : options.allowed_ips;
    return build_client_config(private_key, address, server_pub, endpoint, options.dns,
                               allowed_ips, options.preshared_key, options.keepalive);
}

#include "configuration.h"

#include "client_config.h"
#include "input_checks.h"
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

QString client_endpoint(RouterApi *api, const QString &host, const QString &port, const QString &wanted)
{
    QString error; // the callers check `wanted` before anything is sent
    if (wanted.isEmpty())
        return client_endpoint(api, host, port);
    const std::optional<Endpoint> endpoint = parse_endpoint(wanted, &error);
    return endpoint ? endpoint_text(*endpoint, port) : client_endpoint(api, host, port);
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

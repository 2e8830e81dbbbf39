#include "configuration.h"

#include "client_config.h"
#include "input_checks.h"
#include "peer_ops.h"

ClientEndpoint client_endpoint(RouterApi *api, const QString &host, const QString &port)
{
    ClientEndpoint endpoint{endpoint_text({host, QString()}, port), QString()};
    if (!api)
        return endpoint;
    const RouterRead<std::optional<QString>> public_address = get_router_public_address(*api);
    if (!public_address.ok)
        endpoint.read_error = failure_in_english(public_address.error, public_address.reason);
    else if (public_address.value)
        endpoint.text = endpoint_text({*public_address.value, QString()}, port);
    return endpoint;
}

ClientEndpoint client_endpoint(RouterApi *api, const QString &host, const QString &port, const QString &wanted)
{
    QString error; // the callers check `wanted` before anything is sent
    if (wanted.isEmpty())
        return client_endpoint(api, host, port);
    const std::optional<Endpoint> endpoint = parse_endpoint(wanted, &error);
    return endpoint ? ClientEndpoint{endpoint_text(*endpoint, port), QString()} : client_endpoint(api, host, port);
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

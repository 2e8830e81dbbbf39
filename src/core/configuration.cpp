#include "configuration.h"

#include "client_config.h"
#include "input_checks.h"
#include "address.h"
#include "peer_ops.h"
#include "peer_writes.h"
#include "router_view.h"

#include <QStringList>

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

QStringList dns_servers(const ConfigOptions &options)
{
    QStringList servers;
    for (const QString &raw : options.dns.split(QLatin1Char(','))) {
        const QString server = raw.trimmed();
        if (!server.isEmpty())
            servers.append(server);
    }
    return servers;
}

QString client_configuration(const QString &private_key, const QString &address,
                             const QString &server_pub, const QString &endpoint,
                             const ConfigOptions &options)
{
    const QString allowed_ips =
        options.allowed_ips.isEmpty() ? QStringLiteral("0.0.0.0/0, ::/0") : options.allowed_ips;
    return build_client_config(private_key, address, server_pub, endpoint,
                               dns_servers(options).join(QStringLiteral(", ")),
                               allowed_ips, options.preshared_key, options.keepalive);
}

ClientFields client_fields(const ConfigOptions &options, const QString &endpoint)
{
    return {QString(), dns_servers(options), endpoint, options.keepalive};
}

ClientDefaults client_defaults(const WgPeer &peer, const QString &iface_addr, const ConfigOptions &given,
                               const QString &given_endpoint)
{
    const IpNetworks &own = peer.client_address.isEmpty() ? peer.allowed_address : peer.client_address;
    ClientDefaults defaults{client_interface_address(own.text, iface_addr), given,
                            given_endpoint.isEmpty() ? optional_endpoint_text(peer.client_endpoint) : given_endpoint};
    if (defaults.options.dns.isEmpty())
        defaults.options.dns = peer.client_dns.joined(QStringLiteral(", "));
    if (defaults.options.keepalive == 0)
        defaults.options.keepalive = static_cast<int>(peer.client_keepalive.value_or(0));
    return defaults;
}

#include "address.h"
#include "command_line.h"
#include "commands.h"
#include "generate.h"
#include "output.h"
#include "router_access.h"

namespace {

const QString DEFAULT_COMMENT = QStringLiteral("Генериран от Peerloom");

} // namespace

int add_client_command(const QStringList &args)
{
    CommandLine line(
        QStringLiteral("add-client"),
        QStringLiteral("--iface NAME --name N [options] [router options]"),
        QStringLiteral(
            "Makes one client as the window does: a new key pair, the next free address of the "
            "interface's subnet, the peer on the router (its comment tagged with the address), "
            "and the client's configuration, written to --out (mode 0600, replaced whole) or "
            "standard output. When the router does not take the peer, the reason goes to standard "
            "error, the exit status is 2 and no configuration is written."));
    add_router_options(line);
    line.add({QStringLiteral("iface"), QStringLiteral("The interface."), QStringLiteral("name")});
    line.add({QStringLiteral("name"), QStringLiteral("The peer's name."), QStringLiteral("name")});
    line.add({QStringLiteral("comment"),
              QStringLiteral("The peer's comment (default \"%1\").").arg(DEFAULT_COMMENT),
              QStringLiteral("text"), DEFAULT_COMMENT});
    add_config_options(line, true);
    add_output_options(line);
    if (const auto status = line.parse(args))
        return *status;
    const auto iface_name = line.required(QStringLiteral("iface"));
    const auto name = line.required(QStringLiteral("name"));
    if (!iface_name || !name)
        return exit_status::usage;
    const std::optional<ConfigOptions> options = config_options(line);
    if (!options)
        return exit_status::usage;

    int status = exit_status::ok;
    const std::optional<RouterSession> router = open_router(line, &status);
    if (!router)
        return status;
    const std::optional<WgInterface> iface = chosen_interface(router->api(), *iface_name, &status);
    if (!iface)
        return status;
    if (!is_ipv4_interface_address(iface->address))
        return fail(exit_status::router,
                    QStringLiteral("the interface %1 has no IPv4 address to give the client one from").arg(iface->name));

    GenerateRequest request;
    request.iface_name = iface->name;
    request.iface_addr = iface->address;
    request.server_pub = iface->public_key;
    request.server_port = iface->listen_port;
    request.host = router->host;
    request.name = *name;
    request.comment = line.value(QStringLiteral("comment")).trimmed();
    request.preshared_key = line.isSet(QStringLiteral("psk"));
    request.options = *options;
    const GeneratedClient client = generate_client(router->connection.api.get(), request);
    if (!client.failure.isEmpty())
        return fail(exit_status::router, QStringLiteral("no keys: ") + client.failure);
    if (client.registration == GeneratedClient::Registration::Failed)
        return fail(exit_status::router, QStringLiteral("the peer %1 was not added: %2").arg(*name, client.error));
    if (client.registration != GeneratedClient::Registration::Registered)
        return fail(exit_status::router,
                    QStringLiteral("the router did not take the peer %1: %2")
                        .arg(*name, client.error.isEmpty() ? QStringLiteral("no reason given") : client.error));
    print_err(QStringLiteral("Added %1 on %2: address %3, public key %4\n")
                  .arg(*name, iface->name, client.address, client.keys.pub_b64));
    return write_configuration(line, client.configuration);
}

#include "address.h"
#include "command_line.h"
#include "commands.h"
#include "generate.h"
#include "output.h"
#include "peer_choice.h"
#include "router_access.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString DEFAULT_COMMENT = QStringLiteral("Генериран от Peerloom");

// A peer on the router whose configuration is lost serves nobody: it goes
// again. The failure said, with the exit status for a local file.
int take_back(RouterApi &api, const GeneratedClient &client, const QString &name, const QString &error)
{
    const RouterResult removed = remove_peer(api, client.peer);
    return fail(exit_status::file,
                QStringLiteral("the configuration of %1 could not be written: %2\n%3")
                    .arg(name, error,
                         removed.ok ? QStringLiteral("Its peer was taken off the router again.")
                                    : QStringLiteral("Its peer could not be taken off the router (%1): remove "
                                                     "it, its key is lost.")
                                          .arg(failure_text(removed))));
}

} // namespace

int add_client_command(const QStringList &args)
{
    CommandLine line(
        QStringLiteral("add-client"),
        QStringLiteral("--iface NAME --name N [options] [router options]"),
        QStringLiteral(
            "Makes one client as the window does: a new key pair, the next free address of the "
            "interface's subnet, the peer on the router (its comment tagged with the address), "
            "and the client's configuration, written to --out (mode 0600, never over a file that "
            "is there) or standard output. A name that a peer of the interface has already (on a "
            "router whose peers have no name: first in its comment) is refused. When the router does not take the peer, the reason goes to standard "
            "error, the exit status is 2 and no configuration is written. When the configuration "
            "cannot be written, the peer is taken off the router again and the exit status is 4."));
    add_router_options(line);
    line.add({QStringLiteral("iface"), QStringLiteral("The interface."), QStringLiteral("name")});
    line.add({QStringLiteral("name"), QStringLiteral("The peer's name."), QStringLiteral("name")});
    line.add({QStringLiteral("comment"),
              QStringLiteral("The peer's comment (default \"%1\").").arg(DEFAULT_COMMENT),
              QStringLiteral("text"), DEFAULT_COMMENT});
    add_config_options(line, true);
    add_endpoint_option(line);
    add_output_options(line, true);
    add_dry_run_option(line);
    if (const auto status = line.parse(args))
        return *status;
    const auto iface_name = line.required(QStringLiteral("iface"));
    const auto name = line.required(QStringLiteral("name"));
    if (!iface_name || !name)
        return exit_status::usage;
    const QString comment = line.value(QStringLiteral("comment")).trimmed();
    if (!plain_value(line, QStringLiteral("name"), *name) || !plain_value(line, QStringLiteral("comment"), comment))
        return exit_status::usage;
    const std::optional<ConfigOptions> options = config_options(line);
    const std::optional<QString> endpoint = options ? endpoint_option(line) : std::nullopt;
    if (!endpoint)
        return exit_status::usage;
    if (const auto status = check_output(line, false))
        return *status;

    int status = exit_status::ok;
    const std::optional<InterfaceSession> session = open_interface(line, *iface_name, &status);
    if (!session)
        return status;
    const RouterSession &router = session->router;
    RouterApi &api = router.api();
    const WgInterface &iface = session->iface;
    if (ip_addresses(iface.address).isEmpty())
        return fail(exit_status::router,
                    QStringLiteral("the interface %1 has no IPv4 or IPv6 address to give the client one from")
                        .arg(iface.name));

    GenerateRequest request;
    request.iface_name = iface.name;
    request.iface_addr = iface.address;
    request.server_pub = iface.public_key;
    request.server_port = iface.listen_port;
    request.host = router.host;
    request.endpoint = *endpoint;
    request.name = *name;
    request.comment = comment;
    request.preshared_key = line.isSet(QStringLiteral("psk"));
    request.options = *options;
    request.dry_run = is_dry_run(line);
    GeneratedClient client = generate_client(router.connection.api.get(), request);
    if (!client.failure.isEmpty())
        return fail(exit_status::router, QStringLiteral("no keys: ") + client.failure);
    if (client.registration == GeneratedClient::Registration::Refused)
        return fail(exit_status::usage,
                    refusal_text(client.refusal, iface.name)
                        + QStringLiteral(": choose another name, or give that peer new keys with rekey"),
                    refusal_code(client.refusal));
    if (client.registration == GeneratedClient::Registration::Failed)
        return router_fail(QStringLiteral("the peer %1 was not added: %2").arg(*name, failure_text(client)),
                           client.reason);
    const QJsonObject summary{{QStringLiteral("interface"), iface.name},
                              {QStringLiteral("name"), *name},
                              {QStringLiteral("address"), client.address},
                              {QStringLiteral("public_key"), client.keys.pub_b64}};
    if (client.registration == GeneratedClient::Registration::Planned) {
        // The keys of a dry run open nothing: no configuration is shown.
        warn_endpoint(client.endpoint_error, client.endpoint);
        print_err(QStringLiteral("Dry run, nothing was sent: %1 would be added on %2 with the address %3\n")
                      .arg(*name, iface.name, client.address));
        if (line.isSet(QStringLiteral("json")))
            print_json(QJsonDocument(done_json(QStringLiteral("add-client"), true, true, {}, client.plan, summary)));
        else
            print_out(plan_text(client.plan));
        return exit_status::ok;
    }
    if (client.registration == GeneratedClient::Registration::NotAdded) {
        // Its reply may have been lost on the way: the router's list tells,
        // by the key no other peer can have.
        const RouterResult found = look_up_added_client(api, client);
        if (found.ok && client.registration != GeneratedClient::Registration::Registered)
            return router_fail(QStringLiteral("the router did not take the peer %1: %2")
                                   .arg(*name, client.error.isEmpty() ? QStringLiteral("no reason given")
                                                                      : failure_text(client)),
                               client.reason);
        if (!found.ok) {
            // It may be there: its key must not be lost with the answer.
            const QString error = write_configuration(line, client.configuration);
            return router_fail(
                        QStringLiteral("the peer %1 may have been added: %2\nWhether it was could not be read (%3). "
                                       "%4; if the router has no peer with the public key %5, it opens nothing.")
                            .arg(*name, failure_text(client), failure_text(found),
                                 error.isEmpty() ? QStringLiteral("Its configuration was written all the same")
                                                 : QStringLiteral("Its configuration could not be written either: ") + error,
                                 client.keys.pub_b64),
                client.reason);
        }
    }
    warn_endpoint(client.endpoint_error, client.endpoint);
    print_err(QStringLiteral("Added %1 on %2: address %3, public key %4\n")
                  .arg(*name, iface.name, client.address, client.keys.pub_b64));
    const QString error = write_configuration(
        line, client.configuration, done_json(QStringLiteral("add-client"), true, false, {listed_peer(client.peer)}, {}, summary));
    if (!error.isEmpty())
        return take_back(api, client, *name, error);
    return show_qr(line, client.configuration);
}

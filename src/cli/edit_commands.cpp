#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "peer_edit.h"
#include "router_access.h"

#include <QJsonDocument>

namespace {

// Brings the peer --iface and --peer name to `edit`: nothing is sent for
// what it holds already. `done` words the change for people, with the peer
// and the interface. The status to end with.
int apply(const CommandLine &line, const QString &action, const PeerFields &edit, const QString &done)
{
    const auto iface = line.required(QStringLiteral("iface"));
    const auto wanted = iface ? one_peer(line) : std::nullopt;
    if (!iface || !wanted)
        return exit_status::usage;
    int status = exit_status::ok;
    const std::optional<InterfaceSession> session = open_interface(line, *iface, &status);
    if (!session)
        return status;
    RouterApi &api = session->router.api();
    const std::optional<PeerChoice> peer = chosen_peer(api, *iface, *wanted, &status);
    if (!peer)
        return status;
    const bool dry = is_dry_run(line);
    // Nothing is sent for a name or an address the rules refuse. What the
    // router made of the change (a keepalive of "25" lists as "25s") is shown
    // as `peers` shows it; what was sent, when the peer cannot be read again.
    const PeerChange changed = change_peer(api, *peer, edit, session->iface, dry);
    if (changed.outcome == PeerChange::Outcome::Refused)
        return fail(exit_status::usage, refusal_text(changed.refusal, *iface), refusal_code(changed.refusal));
    if (changed.outcome == PeerChange::Outcome::Failed)
        return router_fail(QStringLiteral("the peer %1 was not changed: %2")
                               .arg(described_peer(peer->peer), failure_text(changed)),
                           changed.reason);
    const bool unchanged = changed.outcome == PeerChange::Outcome::Unchanged;
    if (line.isSet(QStringLiteral("json")))
        print_json(QJsonDocument(done_json(action, !unchanged, dry, {changed.peer}, changed.plan,
                                           {{QStringLiteral("interface"), *iface}})));
    else if (dry)
        print_out(plan_text(changed.plan));
    if (unchanged)
        print_err(QStringLiteral("%1 on %2 is unchanged: it holds these values already\n")
                      .arg(described_peer(changed.peer), *iface));
    else
        print_err((dry ? QStringLiteral("Dry run, nothing was sent: ") : QString())
                  + done.arg(described_peer(changed.peer), *iface) + QLatin1Char('\n'));
    return exit_status::ok;
}

// The options of set besides its own.
void add_edit_options(CommandLine &line)
{
    add_peer_options(line, false);
    add_dry_run_option(line);
    line.add({QStringLiteral("json"),
              QStringLiteral("Print {action, changed, dry_run, interface, peers: [the peer as the router holds "
                             "it after], plan (with --dry-run)} as JSON; a failure as {error, message, status}.")});
}

} // namespace

int set_command(const QStringList &args)
{
    CommandLine line(
        QStringLiteral("set"),
        QStringLiteral("--iface NAME --peer NAME|KEY [--name N] [--comment C] [--address A] [--routes NETWORKS] "
                       "[--endpoint HOST[:PORT]] [--keepalive S] [router options]"),
        QStringLiteral(
            "Changes a peer in place, as the window's save does: the same peer, the same key, so its "
            "client keeps working. Only the options given change. The address is the client's own: "
            "it is set as the router routes it (a host address alone), the networks the peer routes "
            "stay (--routes sets them on purpose), and the comment's address tag follows it. "
            "A name that another peer of the "
            "interface has is refused, and so is a name over 100 characters, a comment over 1000, a "
            "name holding '|' where names are kept first in the comment, an address of a family the "
            "interface has no address of or with another prefix than its subnet's or a host's, an "
            "address outside the interface's subnet, its "
            "network or broadcast address, the router's own, or one another peer has or routes. "
            "On a router whose peers have no name, the name is kept first in the comment. An empty "
            "--endpoint clears it, --keepalive 0 turns keepalive off. Values the peer holds already are "
            "not sent; when it holds them all, nothing is sent, the peer is \"unchanged\" and the exit "
            "status is 0."));
    add_edit_options(line);
    line.add({QStringLiteral("name"), QStringLiteral("The peer's new name."), QStringLiteral("name")});
    line.add({QStringLiteral("comment"), QStringLiteral("The peer's new comment (the address tag is added to it)."),
              QStringLiteral("text")});
    line.add({QStringLiteral("address"),
              QStringLiteral("The client's new address, one of each family at most, e.g. 10.8.0.9/24 or "
                             "10.8.0.9/24,fd00:8::9/64."),
              QStringLiteral("address")});
    line.add({QStringLiteral("routes"),
              QStringLiteral("The networks the peer routes beside the client's own address, comma-separated, "
                             "e.g. 192.168.50.0/24: they replace the ones it routes, \"\" removes them all. "
                             "Checked as addresses are: none may overlap what another peer has or routes."),
              QStringLiteral("networks")});
    line.add({QStringLiteral("endpoint"),
              QStringLiteral("Where the router reaches the client (for a client that listens), HOST[:PORT], "
                             "an IPv6 address in brackets before a port ([2001:db8::7]:51820), as peers "
                             "shows it. Without a port, the interface's listen port."),
              QStringLiteral("host[:port]")});
    line.add({QStringLiteral("keepalive"), QStringLiteral("Keepalive from the router in seconds, 0-65535."),
              QStringLiteral("seconds")});
    if (const auto status = line.parse(args))
        return *status;

    PeerFields edit;
    for (const QString &option : {QStringLiteral("name"), QStringLiteral("comment")}) {
        if (!line.isSet(option))
            continue;
        const QString value = line.value(option).trimmed();
        if (!plain_value(line, option, value))
            return exit_status::usage;
        (option == QLatin1String("name") ? edit.name : edit.comment) = value;
    }
    if (edit.name && edit.name->isEmpty())
        return line.usage_error(QStringLiteral("--name must not be empty"));
    if (line.isSet(QStringLiteral("address"))) {
        const QString address = line.value(QStringLiteral("address")).trimmed();
        const QString error = check_networks(address);
        if (!error.isEmpty())
            return line.usage_error(QStringLiteral("--address: ") + error);
        edit.address = address;
    }
    if (line.isSet(QStringLiteral("routes"))) {
        const QString routes = line.value(QStringLiteral("routes")).trimmed();
        const QString error = routes.isEmpty() ? QString() : check_networks(routes);
        if (!error.isEmpty())
            return line.usage_error(QStringLiteral("--routes: ") + error);
        edit.routes = routes;
    }
    if (line.isSet(QStringLiteral("endpoint"))) {
        const QString text = line.value(QStringLiteral("endpoint")).trimmed();
        QString error;
        const std::optional<Endpoint> endpoint = text.isEmpty() ? Endpoint() : parse_endpoint(text, &error);
        if (!endpoint)
            return line.usage_error(QStringLiteral("--endpoint: ") + error);
        edit.endpoint = endpoint;
    }
    if (line.isSet(QStringLiteral("keepalive"))) {
        bool ok = false;
        const int seconds = line.value(QStringLiteral("keepalive")).trimmed().toInt(&ok);
        if (!ok || seconds < 0 || seconds > 65535)
            return line.usage_error(QStringLiteral("--keepalive takes seconds from 0 to 65535, not '%1'")
                                        .arg(line.value(QStringLiteral("keepalive"))));
        edit.keepalive = seconds;
    }
    if (!edit.name && !edit.comment && !edit.address && !edit.routes && !edit.endpoint && !edit.keepalive)
        return line.usage_error(QStringLiteral("nothing to change: give --name, --comment, --address, "
                                               "--routes, --endpoint or --keepalive"));
    return apply(line, QStringLiteral("set"), edit, QStringLiteral("Changed %1 on %2"));
}

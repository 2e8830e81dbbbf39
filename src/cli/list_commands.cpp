#include "address.h"
#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "peer_status.h"
#include "router_access.h"
#include "router_view.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

QString state(const WgInterface &iface)
{
    if (iface.disabled)
        return QStringLiteral("disabled");
    return iface.running ? QStringLiteral("running") : QStringLiteral("not running");
}

// "address" stays the IPv4 one, as scripts written before IPv6 read it.
QJsonObject interface_json(const WgInterface &iface)
{
    const IpAddresses addresses = ip_addresses(iface.address);
    return {{QStringLiteral("name"), iface.name},
            {QStringLiteral("listen_port"), iface.listen_port.toInt()},
            {QStringLiteral("public_key"), iface.public_key},
            {QStringLiteral("address"), addresses.ipv4},
            {QStringLiteral("ipv6_address"), addresses.ipv6},
            {QStringLiteral("running"), iface.running},
            {QStringLiteral("disabled"), iface.disabled}};
}

} // namespace

int interfaces_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("interfaces"), QStringLiteral("[router options] [--json]"),
                     QStringLiteral("Lists the router's WireGuard interfaces with their addresses."));
    add_router_options(line);
    line.add({QStringLiteral("json"),
              QStringLiteral("Print a JSON array of {name, listen_port, public_key, address (IPv4), ipv6_address, "
                             "running, disabled}; an address the interface lacks is \"\".")});
    if (const auto status = line.parse(args))
        return *status;
    int status = exit_status::ok;
    const std::optional<RouterSession> router = open_router(line, &status);
    if (!router)
        return status;
    const RouterRead<QList<WgInterface>> interfaces = read_wg_interfaces_with_addresses(router->api());
    if (!interfaces.ok)
        return router_fail(QStringLiteral("reading the interfaces failed: ") + failure_text(interfaces), interfaces.reason);
    if (line.isSet(QStringLiteral("json"))) {
        QJsonArray out;
        for (const WgInterface &iface : interfaces.value)
            out.append(interface_json(iface));
        print_json(QJsonDocument(out));
        return exit_status::ok;
    }
    QList<QStringList> rows;
    for (const WgInterface &iface : interfaces.value)
        rows.append({iface.name, iface.listen_port, iface.address.isEmpty() ? QStringLiteral("-") : iface.address,
                     state(iface), iface.public_key});
    print_out(table({QStringLiteral("NAME"), QStringLiteral("PORT"), QStringLiteral("ADDRESS"),
                     QStringLiteral("STATE"), QStringLiteral("PUBLIC KEY")},
                    rows));
    return exit_status::ok;
}

int peers_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("peers"), QStringLiteral("--iface NAME [router options] [--json]"),
                     QStringLiteral("Lists the peers of a WireGuard interface. Private and preshared keys "
                                    "are never shown."));
    add_router_options(line);
    line.add({QStringLiteral("iface"), QStringLiteral("The interface."), QStringLiteral("name")});
    line.add({QStringLiteral("json"),
              QStringLiteral("Print a JSON array of {id, interface, name (where the router has no peer names, "
                             "the one kept first in the comment), comment (whole), allowed_address, "
                             "public_key, endpoint (the current one), configured_endpoint, last_handshake (as "
                             "the router says it), last_handshake_seconds (null when none), "
                             "persistent_keepalive, preshared_key (true when set), disabled, rx, tx (bytes), "
                             "client_address, client_dns, client_endpoint, client_keepalive (what the router "
                             "keeps of the client, RouterOS 7.12 and later; \"\" when none)}.")});
    if (const auto status = line.parse(args))
        return *status;
    const auto iface = line.required(QStringLiteral("iface"));
    if (!iface)
        return exit_status::usage;
    int status = exit_status::ok;
    const std::optional<InterfaceSession> session = open_interface(line, *iface, &status);
    if (!session)
        return status;
    const RouterRead<QList<WgPeer>> peers = read_listed_peers(session->router.api(), *iface);
    if (!peers.ok)
        return router_fail(QStringLiteral("reading the peers failed: ") + failure_text(peers), peers.reason);
    const QList<WgPeer> &listed = peers.value;
    if (line.isSet(QStringLiteral("json"))) {
        QJsonArray out;
        for (const WgPeer &peer : listed)
            out.append(peer_json(peer));
        print_json(QJsonDocument(out));
        return exit_status::ok;
    }
    // The client's own address beside the router's route for it, once a peer has one
    // (RouterOS 7.12 and later keep it): a table of older routers stays as it was.
    const bool client_addresses = std::any_of(listed.cbegin(), listed.cend(),
                                              [](const WgPeer &peer) { return !peer.client_address.isEmpty(); });
    const auto or_dash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    QList<QStringList> rows;
    for (const WgPeer &peer : listed) {
        QStringList row{or_dash(peer.name), peer.allowed_address.text};
        if (client_addresses)
            row.append(or_dash(peer.client_address.text));
        row << peer.public_key << or_dash(optional_endpoint_text(peer.configured_endpoint))
            << or_dash(optional_endpoint_text(peer.endpoint))
            << (peer.handshake_age ? format_age(*peer.handshake_age) + QStringLiteral(" ago")
                                   : or_dash(peer.last_handshake))
            << format_bytes(peer.rx) << format_bytes(peer.tx)
            << (peer.disabled ? QStringLiteral("disabled") : QStringLiteral("enabled")) << peer.comment;
        rows.append(row);
    }
    QStringList headers{QStringLiteral("NAME"), QStringLiteral("ADDRESS")};
    if (client_addresses)
        headers.append(QStringLiteral("CLIENT ADDRESS"));
    headers << QStringLiteral("PUBLIC KEY") << QStringLiteral("ENDPOINT") << QStringLiteral("CURRENT ENDPOINT")
            << QStringLiteral("HANDSHAKE") << QStringLiteral("RX") << QStringLiteral("TX") << QStringLiteral("STATE")
            << QStringLiteral("COMMENT");
    print_out(table(headers, rows));
    return exit_status::ok;
}

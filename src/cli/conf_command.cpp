#include "command_line.h"
#include "commands.h"
#include "configuration.h"
#include "input_checks.h"
#include "keys.h"
#include "output.h"
#include "router_access.h"
#include "save_peer.h"
#include "terminal.h"

#include <QJsonObject>

#include <exception>

namespace {

bool is_key(const QString &text)
{
    const std::optional<QByteArray> raw = decode_lenient_base64(text);
    return raw && raw->size() == 32;
}

// The configuration where --out says (with --json, `summary` too), then its
// QR code; the status to end with.
int written_configuration(const CommandLine &line, const QString &configuration, const QJsonObject &summary)
{
    const QString written = write_configuration(line, configuration, summary);
    if (!written.isEmpty())
        return fail(exit_status::file, QStringLiteral("the configuration could not be written: ") + written);
    return show_qr(line, configuration);
}

// The configuration of a client the router holds already, from its private
// key on standard input: what no flag gives comes from the router.
int peer_configuration(const CommandLine &line, ConfigOptions options)
{
    const auto iface_name = line.required(QStringLiteral("iface"));
    const auto wanted = iface_name ? one_peer(line) : std::nullopt;
    if (!iface_name || !wanted)
        return exit_status::usage;
    if (!line.isSet(QStringLiteral("private-key-stdin")))
        return line.usage_error(QStringLiteral("--peer needs the client's private key: --private-key-stdin"));
    if (line.isSet(QStringLiteral("psk")))
        return line.usage_error(QStringLiteral("--psk makes a key the router's peer does not have; use rekey --psk"));
    const QString address = line.value(QStringLiteral("address")).trimmed();
    if (!address.isEmpty() && !check_networks(address).isEmpty())
        return line.usage_error(QStringLiteral("--address: ") + check_networks(address));
    const QString server_pub = line.value(QStringLiteral("server-pub")).trimmed();
    if (!server_pub.isEmpty() && !is_key(server_pub))
        return line.usage_error(QStringLiteral("--server-pub is not a public key (base64 of 32 bytes)"));
    const QString endpoint = line.value(QStringLiteral("endpoint")).trimmed();
    QString error;
    if (!endpoint.isEmpty() && !parse_endpoint(endpoint, &error))
        return line.usage_error(QStringLiteral("--endpoint: ") + error);
    if (const auto status = check_output(line, true))
        return *status;

    int status = exit_status::ok;
    const std::optional<InterfaceSession> session = open_interface(line, *iface_name, &status);
    if (!session)
        return status;
    RouterApi &api = session->router.api();
    const WgInterface &iface = session->iface;
    const std::optional<PeerChoice> chosen = chosen_peer(api, iface.name, *wanted, &status);
    if (!chosen)
        return status;
    const WgPeer &peer = chosen->peer;
    // After the password, when that comes from standard input too.
    const QString private_key = read_stdin_line().value_or(QString()).trimmed();
    if (!is_private_key_of(private_key, peer))
        return line.usage_error(QStringLiteral("standard input holds no private key of the peer %1").arg(described_peer(peer)));
    if (line.isSet(QStringLiteral("preshared-key-stdin"))) {
        options.preshared_key = read_stdin_line().value_or(QString()).trimmed();
        if (!is_key(options.preshared_key))
            return line.usage_error(QStringLiteral("standard input holds no preshared key (base64 of 32 bytes)"));
    } else {
        // Without the peer's preshared key the tunnel would not come up.
        options.preshared_key = chosen_preshared_key(*chosen);
    }
    const ClientDefaults client = client_defaults(peer, iface.address, options, endpoint);
    const QString client_address = address.isEmpty() ? client.address : address;
    if (client_address.isEmpty())
        return line.usage_error(QStringLiteral("the peer %1 has no address of its own on %2: give --address")
                                    .arg(described_peer(peer), iface.name));
    const ClientEndpoint reached = client_endpoint(&api, session->router.host, iface.listen_port, client.endpoint);
    warn_endpoint(reached.read_error, reached.text);
    const QString configuration = client_configuration(private_key, client_address,
                                                       server_pub.isEmpty() ? iface.public_key : server_pub,
                                                       reached.text, client.options);
    return written_configuration(line, configuration,
                                 {{QStringLiteral("interface"), iface.name},
                                  {QStringLiteral("public_key"), peer.public_key}});
}

} // namespace

int conf_command(const QStringList &args)
{
    CommandLine line(
        QStringLiteral("conf"),
        QStringLiteral("--address A --server-pub KEY --endpoint HOST:PORT [options]\n"
                       "  or: peerloom-cli conf --iface NAME --peer NAME|KEY --private-key-stdin [options] "
                       "[router options]"),
        QStringLiteral(
            "Builds a client's configuration from flags, without a router. Without "
            "--private-key-stdin a new key pair is made and its public key is said on standard "
            "error, for the router's peer, as is the key --psk makes. With both --private-key-stdin and "
            "--preshared-key-stdin, the first line of standard input is the private key and the "
            "second the preshared key.\n"
            "With --peer, the configuration of a client the router holds already, from its private "
            "key (which must be the peer's): its address, DNS servers, endpoint and keepalive come "
            "from what the router keeps of the client (RouterOS 7.12 and later), else from its routes "
            "and the interface, wherever no flag gives them, and the peer's preshared key from the "
            "router. Nothing is sent to the router. With --password-stdin the password is the first "
            "line of standard input."));
    line.add({QStringLiteral("private-key-stdin"),
              QStringLiteral("Read the client's private key from standard input.")});
    line.add({QStringLiteral("address"),
              QStringLiteral("The client's address, e.g. 10.8.0.2/24, or one of each family: "
                             "10.8.0.2/24,fd00:8::2/64."),
              QStringLiteral("cidr")});
    line.add({QStringLiteral("server-pub"), QStringLiteral("The router interface's public key."),
              QStringLiteral("key")});
    line.add({QStringLiteral("endpoint"),
              QStringLiteral("Where the client reaches the router, HOST:PORT (an IPv6 address in brackets)."),
              QStringLiteral("host:port")});
    line.add({QStringLiteral("preshared-key-stdin"),
              QStringLiteral("Read a preshared key from standard input.")});
    add_config_options(line, true);
    add_output_options(line);
    line.add({QStringLiteral("json"),
              QStringLiteral("Print {public_key (the client's), file} as JSON, with \"configuration\" in place of "
                             "\"file\" without --out, and \"interface\" with --peer; a failure as "
                             "{error, message, status}.")});
    add_peer_options(line, false);
    if (const auto status = line.parse(args))
        return *status;
    if (line.isSet(QStringLiteral("peer"))) {
        const std::optional<ConfigOptions> options = config_options(line);
        return options ? peer_configuration(line, *options) : exit_status::usage;
    }
    const auto address = line.required(QStringLiteral("address"));
    const auto server_pub = line.required(QStringLiteral("server-pub"));
    const auto endpoint = line.required(QStringLiteral("endpoint"));
    if (!address || !server_pub || !endpoint)
        return exit_status::usage;
    if (!is_key(*server_pub))
        return line.usage_error(QStringLiteral("--server-pub is not a public key (base64 of 32 bytes)"));
    QString error;
    const std::optional<Endpoint> parsed = parse_endpoint(*endpoint, &error);
    if (!parsed || parsed->port.isEmpty())
        return line.usage_error(QStringLiteral("--endpoint: %1").arg(parsed ? QStringLiteral("HOST:PORT needs the port")
                                                                            : error));
    if (!check_networks(*address).isEmpty())
        return line.usage_error(QStringLiteral("--address: ") + check_networks(*address));
    std::optional<ConfigOptions> options = config_options(line);
    if (!options)
        return exit_status::usage;
    if (const auto status = check_output(line, true))
        return *status;
    const bool psk_from_stdin = line.isSet(QStringLiteral("preshared-key-stdin"));
    if (psk_from_stdin && line.isSet(QStringLiteral("psk")))
        return line.usage_error(QStringLiteral("--psk and --preshared-key-stdin exclude each other"));

    QString private_key;
    try {
        if (line.isSet(QStringLiteral("private-key-stdin"))) {
            private_key = read_stdin_line().value_or(QString()).trimmed();
            if (!wg_pub_from_priv_b64(private_key))
                return line.usage_error(QStringLiteral("standard input holds no private key (base64 of 32 bytes)"));
        } else {
            const KeyPair keys = wg_generate_keypair();
            private_key = keys.priv_b64;
            print_err(QStringLiteral("The client's public key: %1\n").arg(keys.pub_b64));
        }
        if (psk_from_stdin) {
            options->preshared_key = read_stdin_line().value_or(QString()).trimmed();
            if (!is_key(options->preshared_key))
                return line.usage_error(QStringLiteral("standard input holds no preshared key (base64 of 32 bytes)"));
        } else if (line.isSet(QStringLiteral("psk"))) {
            options->preshared_key = wg_generate_preshared_key();
            print_err(QStringLiteral("The preshared key, for the router's peer: %1\n").arg(options->preshared_key));
        }
    } catch (const std::exception &e) {
        return fail(exit_status::usage, QStringLiteral("no keys: ") + QString::fromUtf8(e.what()));
    }
    const QString configuration =
        client_configuration(private_key, *address, *server_pub, endpoint_text(*parsed, QString()), *options);
    return written_configuration(line, configuration,
                                 {{QStringLiteral("public_key"), wg_pub_from_priv_b64(private_key).value_or(QString())}});
}

#include "commands.h"

#include "output.h"

#include <QCoreApplication>


namespace {

struct Command {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
};

const Command commands[] = {
    {"keygen", "Make a WireGuard key pair.", keygen_command},
    {"pubkey", "Print the public key of the private key on standard input.", pubkey_command},
    {"conf", "Build a client's configuration from flags.", conf_command},
    {"qr", "Show a configuration or any text as a QR code, or write it as a PNG.", qr_command},
    {"interfaces", "List the router's WireGuard interfaces.", interfaces_command},
    {"peers", "List the peers of an interface.", peers_command},
    {"add-client", "Make one client: keys, address, peer on the router, configuration.", add_client_command},
    {"batch", "Make many clients from a list of names, over one connection.", batch_command},
    {"rekey", "Give a peer new keys and write its new configuration.", rekey_command},
    {"set", "Change a peer's name, comment, address, endpoint or keepalive in place.", set_command},
    {"enable", "Enable one or more peers.", enable_command},
    {"disable", "Disable one or more peers: they stay, their clients cannot connect.", disable_command},
    {"remove", "Remove one or more peers from the router.", remove_command},
    {"trust", "Show the router's TLS certificate and pin it.", trust_command},
};

QString program_help()
{
    QString text = QStringLiteral(
        "Usage: peerloom-cli COMMAND [options]\n"
        "WireGuard clients for a MikroTik RouterOS 7 router, over its API.\n\n"
        "Commands:\n");
    for (const Command &command : commands)
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(command.name).leftJustified(12), QString::fromLatin1(command.summary));
    text += QStringLiteral(
        "\nOptions:\n"
        "  -h, --help     Show this help; 'peerloom-cli COMMAND --help' for a command's.\n"
        "  -v, --version  Show the version.\n\n"
        "The router commands take PEERLOOM_HOST, PEERLOOM_PORT and PEERLOOM_USER,\n"
        "else the window's last connection, as their defaults.\n"
        "The commands that write (add-client, batch, rekey, set, enable, disable,\n"
        "remove) take --dry-run: read and check, print the writes, send none. With\n"
        "--json they print {action, changed, dry_run, peers, ...}; a failure with\n"
        "--json is also {error, message, status} on standard output.\n\n"
        "Exit status:\n"
        "  0  done, or nothing to do (\"changed\": false)\n"
        "  1  usage error, or a change refused before anything was sent\n"
        "  2  the router or the connection failed, or the router refused\n"
        "  3  a batch that was partly done\n"
        "  4  a local file or standard output could not be written (a client whose\n"
        "     configuration is lost is taken off the router)\n"
        "  5  no such interface or peer: nothing was changed\n");
    return text;
}

} // namespace

int run_cli(const QStringList &arguments)
{
    const QString first = arguments.value(1);
    if (first == QLatin1String("-h") || first == QLatin1String("--help")) {
        print_out(program_help());
        return exit_status::ok;
    }
    if (first == QLatin1String("-v") || first == QLatin1String("--version")) {
        print_out(QStringLiteral("peerloom-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return exit_status::ok;
    }
    if (first.isEmpty()) {
        print_err(program_help());
        return exit_status::usage;
    }
    for (const Command &command : commands) {
        if (first != QLatin1String(command.name))
            continue;
        const int status = command.run(arguments.mid(1));
        // A result nobody received is no success: `keygen > /dev/full`.
        if (const std::optional<QString> lost = stdout_failure(); lost && status == exit_status::ok)
            return fail(exit_status::file, QStringLiteral("standard output could not be written: ") + *lost);
        return status;
    }
    return fail(exit_status::usage,
                QStringLiteral("unknown command '%1'\nTry 'peerloom-cli --help'.").arg(first));
}

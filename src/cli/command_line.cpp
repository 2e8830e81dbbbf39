#include "command_line.h"

#include "client_config.h"
#include "input_checks.h"
#include "output.h"
#include "private_file.h"

#include <QFileInfo>

#include <exception>

namespace {

const QString HELP = QStringLiteral("help");

} // namespace

CommandLine::CommandLine(const QString &command, const QString &usage, const QString &description)
    : command(command), usage(usage)
{
    parser.setApplicationDescription(description);
    parser.addOption({{QStringLiteral("h"), HELP}, QStringLiteral("Show this help.")});
}

std::optional<int> CommandLine::parse(const QStringList &args, int max_positionals)
{
    // A script that asked for JSON gets its failures so too, a bad command line among them.
    if (!parser.parse(args)) {
        set_json_failures(args.contains(QStringLiteral("--json")));
        return usage_error(parser.errorText());
    }
    set_json_failures(parser.optionNames().contains(QStringLiteral("json")));
    if (parser.isSet(HELP)) {
        // Qt's first line names the program by its path and no command.
        QString help = parser.helpText();
        help = help.mid(help.indexOf(QLatin1Char('\n')) + 1);
        print_out(QStringLiteral("Usage: peerloom-cli %1 %2\n").arg(command, usage) + help);
        return exit_status::ok;
    }
    // An interface's name goes into the words sent to the router.
    const QString iface = QStringLiteral("iface");
    if (parser.optionNames().contains(iface)) {
        const QString wrong = check_plain_text(parser.value(iface));
        if (!wrong.isEmpty())
            return usage_error(QStringLiteral("--%1: %2").arg(iface, wrong));
    }
    if (parser.positionalArguments().size() > max_positionals)
        return usage_error(QStringLiteral("unexpected argument '%1'")
                               .arg(parser.positionalArguments().value(max_positionals)));
    return std::nullopt;
}

std::optional<QString> CommandLine::required(const QString &name) const
{
    const QString value = parser.value(name).trimmed();
    if (value.isEmpty()) {
        usage_error(QStringLiteral("--%1 is required").arg(name));
        return std::nullopt;
    }
    return value;
}

int CommandLine::usage_error(const QString &text) const
{
    return fail(exit_status::usage,
                QStringLiteral("%1: %2\nTry 'peerloom-cli %1 --help'.").arg(command, text));
}

void add_dry_run_option(CommandLine &line)
{
    line.add({QStringLiteral("dry-run"),
              QStringLiteral("Read and check everything as the real run does, then print the writes it would "
                             "send instead of sending them (with --json, as \"plan\"); nothing is written to the "
                             "router or to a file, no question is asked. \"changed\" and the exit status are "
                             "those of the real run.")});
}

bool is_dry_run(const CommandLine &line)
{
    return line.parser.optionNames().contains(QStringLiteral("dry-run"));
}

bool plain_value(const CommandLine &line, const QString &option, const QString &value)
{
    const QString error = check_plain_text(value);
    if (!error.isEmpty())
        line.usage_error(QStringLiteral("--%1: %2").arg(option, error));
    return error.isEmpty();
}

void add_config_options(CommandLine &line, bool with_psk)
{
    line.add({QStringLiteral("dns"),
              QStringLiteral("DNS servers of the client, comma-separated IPv4 or IPv6 addresses, "
                             "e.g. 10.8.0.1 (none by default)."),
              QStringLiteral("servers")});
    line.add({QStringLiteral("allowed-ips"),
              QStringLiteral("What the client sends through the tunnel, comma-separated networks "
                             "(default 0.0.0.0/0, ::/0)."),
              QStringLiteral("networks")});
    line.add({QStringLiteral("keepalive"),
              QStringLiteral("PersistentKeepalive of the client in seconds, 1-65535 (none by default)."),
              QStringLiteral("seconds")});
    if (with_psk)
        line.add({QStringLiteral("psk"),
                  QStringLiteral("Make a preshared key for the client: in its [Peer] section and on the "
                                 "router's peer.")});
}

std::optional<ConfigOptions> config_options(const CommandLine &line)
{
    ConfigOptions options;
    options.dns = line.value(QStringLiteral("dns")).trimmed();
    options.allowed_ips = line.value(QStringLiteral("allowed-ips")).trimmed();
    // A value with a line break would add a line of its own to the
    // configuration (a PostUp command, say).
    const QString dns_error = options.dns.isEmpty() ? QString() : check_dns_servers(options.dns);
    if (!dns_error.isEmpty()) {
        line.usage_error(QStringLiteral("--dns: ") + dns_error);
        return std::nullopt;
    }
    const QString networks_error =
        options.allowed_ips.isEmpty() ? QString() : check_networks(options.allowed_ips);
    if (!networks_error.isEmpty()) {
        line.usage_error(QStringLiteral("--allowed-ips: ") + networks_error);
        return std::nullopt;
    }
    if (line.isSet(QStringLiteral("keepalive"))) {
        bool ok = false;
        options.keepalive = line.value(QStringLiteral("keepalive")).trimmed().toInt(&ok);
        if (!ok || options.keepalive < 1 || options.keepalive > 65535) {
            line.usage_error(QStringLiteral("--keepalive takes seconds from 1 to 65535, not '%1'")
                                 .arg(line.value(QStringLiteral("keepalive"))));
            return std::nullopt;
        }
    }
    return options;
}

void add_endpoint_option(CommandLine &line)
{
    line.add({QStringLiteral("endpoint"),
              QStringLiteral("Where the client reaches the router, HOST[:PORT] (an IPv6 address in "
                             "brackets before a port): a router behind NAT, a DNS name, another public "
                             "port. Without a port, the interface's. Default: the router's public "
                             "address when it reports one, else --host, and the interface's port."),
              QStringLiteral("host[:port]")});
}

std::optional<QString> endpoint_option(const CommandLine &line)
{
    const QString endpoint = line.value(QStringLiteral("endpoint")).trimmed();
    QString error;
    if (line.isSet(QStringLiteral("endpoint")) && !parse_endpoint(endpoint, &error)) {
        line.usage_error(QStringLiteral("--endpoint: ") + error);
        return std::nullopt;
    }
    return endpoint;
}

void add_output_options(CommandLine &line, bool with_json)
{
    if (with_json)
        line.add({QStringLiteral("json"),
                  QStringLiteral("Print {action, changed, dry_run, interface, name, address, public_key, peers: "
                                 "[the peer as the router holds it], file} as JSON, with \"configuration\" in "
                                 "place of \"file\" without --out, and \"plan\" with --dry-run; a failure as "
                                 "{error, message, status}.")});
    line.add({QStringLiteral("out"),
              QStringLiteral("Write the configuration to this file (mode 0600), or to standard output "
                             "with '-' (the default)."),
              QStringLiteral("file")});
    line.add({QStringLiteral("qr"), QStringLiteral("Also show the configuration as a QR code on the terminal.")});
    line.add({QStringLiteral("invert"),
              QStringLiteral("Draw the QR code for dark text on a light background.")});
}

std::optional<int> check_output(const CommandLine &line, bool replace)
{
    if (line.isSet(QStringLiteral("qr")) && line.parser.optionNames().contains(QStringLiteral("json")))
        return line.usage_error(QStringLiteral("--qr and --json exclude each other: both would go to standard output"));
    const QString out = line.value(QStringLiteral("out"));
    if (out.isEmpty() || out == QLatin1String("-"))
        return std::nullopt;
    const QFileInfo file(out);
    // A device, a folder, a socket or a link is never replaced by a file
    // holding a key.
    if (const QString refused = check_replaceable(out); !refused.isEmpty())
        return line.usage_error(QStringLiteral("--out: ") + refused);
    // Another client's configuration holds the only copy of its private key.
    if (!replace && file.exists())
        return fail(exit_status::file, QStringLiteral("%1 exists: nothing was sent; choose another --out").arg(out));
    const QString error = probe_folder(file.absolutePath());
    if (!error.isEmpty())
        return fail(exit_status::file,
                    QStringLiteral("cannot write to the folder of %1: %2 (nothing was sent)").arg(out, error));
    return std::nullopt;
}

QString write_configuration(const CommandLine &line, const QString &configuration, QJsonObject summary)
{
    const QString out = line.value(QStringLiteral("out"));
    const bool to_file = !out.isEmpty() && out != QLatin1String("-");
    if (!line.parser.optionNames().contains(QStringLiteral("json")))
        return write_secret_text(out, configuration);
    if (to_file) {
        const QString error = write_secret_text(out, configuration);
        if (!error.isEmpty())
            return error;
        // The key is kept in the file; a summary that is not printed only
        // changes the exit status.
        summary.insert(QStringLiteral("file"), out);
        print_json(QJsonDocument(summary));
        return QString();
    }
    summary.insert(QStringLiteral("configuration"), configuration + QLatin1Char('\n'));
    return print_json(QJsonDocument(summary))
               ? QString()
               : QStringLiteral("standard output: ") + stdout_failure().value_or(QString());
}

int show_qr(const CommandLine &line, const QString &configuration)
{
    if (!line.isSet(QStringLiteral("qr")))
        return exit_status::ok;
    try {
        print_out(qr_terminal_text(configuration, line.isSet(QStringLiteral("invert"))));
    } catch (const std::exception &e) {
        return fail(exit_status::usage, QStringLiteral("no QR code: %1").arg(QString::fromUtf8(e.what())));
    }
    return exit_status::ok;
}

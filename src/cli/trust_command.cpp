#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "router_access.h"
#include "stored_settings.h"
#include "trust.h"

int trust_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("trust"), QStringLiteral("[--host H] [--port P] [--yes]"),
                     QStringLiteral("Connects to the router's API over TLS, shows its certificate's SHA-256 "
                                    "fingerprint and, once confirmed (or with --yes), pins it: the "
                                    "router commands then accept that certificate for this host and "
                                    "port, and refuse any other."));
    add_address_options(line, QStringLiteral("The api-ssl port (default: PEERLOOM_PORT, else the window's last one "
                                             "on that host, else its last one, when it was over TLS; else 8729)."));
    add_yes_option(line);
    if (const auto status = line.parse(args))
        return *status;
    int status = exit_status::usage;
    QSettings settings = program_settings();
    const std::optional<RouterAddress> address =
        router_address(line, settings, read_remembered_routers(settings), true, std::nullopt, &status);
    if (!address)
        return status;
    const QString host = address->host;
    const int port = address->port;

    const PortProbe probe = probe_api_port(host, quint16(port), Timeouts());
    if (!probe.unreachable.isEmpty())
        return fail(exit_status::router,
                    QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(probe.unreachable));
    if (probe.plain_api)
        return fail(exit_status::usage,
                    QStringLiteral("%1:%2 is the plain API, which has no certificate: trust needs the api-ssl "
                                   "port (8729 unless it was changed)")
                        .arg(host).arg(port));
    const CertificateFingerprint seen = fetch_certificate_fingerprint(host, quint16(port), Timeouts());
    if (!seen.ok())
        return fail(exit_status::router, QStringLiteral("no certificate from %1:%2: %3").arg(host).arg(port).arg(seen.error));
    print_out(QStringLiteral("The certificate of %1:%2\n  subject: %3\n  SHA-256: %4\n")
                  .arg(host).arg(port).arg(seen.subject, seen.sha256));
    const QString pinned = certificate_pin(settings, host, quint16(port));
    if (pinned == seen.sha256) {
        print_out(QStringLiteral("It is pinned already.\n"));
        return exit_status::ok;
    }
    if (!pinned.isEmpty())
        print_out(QStringLiteral("It replaces the pinned %1.\n").arg(pinned));
    if (!can_confirm(line, QStringLiteral("trust"))
        || !confirmed(line, QStringLiteral("Pin this certificate for %1:%2?").arg(host).arg(port)))
        return fail(exit_status::usage, QStringLiteral("trust: nothing was pinned"));
    pin_certificate(settings, host, quint16(port), seen.sha256);
    print_out(QStringLiteral("Pinned.\n"));
    return exit_status::ok;
}

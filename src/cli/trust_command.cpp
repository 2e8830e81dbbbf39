#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "router_access.h"
#include "stored_settings.h"
#include "trust.h"

int trust_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("trust"), QStringLiteral("--host H [--port P] [--yes]"),
                     QStringLiteral("Connects to the router's API over TLS, shows its certificate's SHA-256 "
                                    "fingerprint and, once confirmed (or with --yes), pins it: the "
                                    "router commands then accept that certificate for this host and "
                                    "port, and refuse any other."));
    line.add({QStringLiteral("host"), QStringLiteral("The router's address."), QStringLiteral("host")});
    line.add({QStringLiteral("port"), QStringLiteral("The api-ssl port (default 8729)."), QStringLiteral("port"),
              QStringLiteral("8729")});
    add_yes_option(line);
    if (const auto status = line.parse(args))
        return *status;
    const auto host = line.required(QStringLiteral("host"));
    if (!host)
        return exit_status::usage;
    bool ok = false;
    const int port = line.value(QStringLiteral("port")).trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return line.usage_error(QStringLiteral("--port takes 1 to 65535, not '%1'").arg(line.value(QStringLiteral("port"))));

    const PortProbe probe = probe_api_port(*host, quint16(port), Timeouts());
    if (!probe.unreachable.isEmpty())
        return fail(exit_status::router,
                    QStringLiteral("cannot connect to %1:%2: %3").arg(*host).arg(port).arg(probe.unreachable));
    if (probe.plain_api)
        return fail(exit_status::usage,
                    QStringLiteral("%1:%2 is the plain API, which has no certificate: trust needs the api-ssl "
                                   "port (8729 unless it was changed)")
                        .arg(*host).arg(port));
    const CertificateFingerprint seen = fetch_certificate_fingerprint(*host, quint16(port), Timeouts());
    if (!seen.ok())
        return fail(exit_status::router, QStringLiteral("no certificate from %1:%2: %3").arg(*host).arg(port).arg(seen.error));
    print_out(QStringLiteral("The certificate of %1:%2\n  subject: %3\n  SHA-256: %4\n")
                  .arg(*host).arg(port).arg(seen.subject, seen.sha256));
    QSettings settings = program_settings();
    const QString pinned = certificate_pin(settings, *host, quint16(port));
    if (pinned == seen.sha256) {
        print_out(QStringLiteral("It is pinned already.\n"));
        return exit_status::ok;
    }
    if (!pinned.isEmpty())
        print_out(QStringLiteral("It replaces the pinned %1.\n").arg(pinned));
    if (!can_confirm(line, QStringLiteral("trust"))
        || !confirmed(line, QStringLiteral("Pin this certificate for %1:%2?").arg(*host).arg(port)))
        return fail(exit_status::usage, QStringLiteral("trust: nothing was pinned"));
    pin_certificate(settings, *host, quint16(port), seen.sha256);
    print_out(QStringLiteral("Pinned.\n"));
    return exit_status::ok;
}

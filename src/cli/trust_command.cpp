/*
 * Pins a router's TLS certificate for a host and port. The address comes from router_address with
 * TLS asked; the port is probed first, and a plain API port is refused because it has no
 * certificate. The certificate's SHA-256 fingerprint is fetched, shown, and compared with the
 * stored pin. Pinning needs --yes or a terminal answer; the result goes out as text or, with
 * --json, as one JSON object.
 */
#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "router_access.h"
#include "stored_settings.h"
#include "trust.h"

#include <QJsonDocument>
#include <QJsonObject>

int trust_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("trust"), QStringLiteral("[--host H] [--port P] [--yes] [--json]"),
                     QStringLiteral("Connects to the router's API over TLS, shows its certificate's SHA-256 "
                                    "fingerprint and, once confirmed (or with --yes), pins it: the "
                                    "router commands then accept that certificate for this host and "
                                    "port, and refuse any other."));
    add_address_options(line, QStringLiteral("The api-ssl port (default: PEERLOOM_PORT, else the window's last one "
                                             "on that host, else its last one, when it was over TLS; else 8729)."));
    add_yes_option(line);
    line.add({QStringLiteral("json"),
              QStringLiteral("Print {host, port, subject, sha256, changed (false when it was pinned "
                             "already), replaced (the fingerprint pinned before, or \"\")} as JSON; a failure as {error, message, status}.")});
    // A status here means parsing already ended the command.
    if (const auto status = line.parse(args))
        return *status;
    // The usage status stays unless router_address sets another when it gives no value.
    int status = exit_status::usage;
    QSettings settings = program_settings();
    // TLS is asked and no user is given, so a remembered port is taken only from a connection that
    // was over TLS; otherwise the port is 8729.
    const std::optional<RouterAddress> address =
        router_address(line, settings, read_remembered_routers(settings), true, std::nullopt, &status);
    if (!address)
        return status;
    const QString host = address->host;
    const int port = address->port;

    // The probe comes first so an unreachable port fails with its own cause, and a plain API port
    // gets the usage error below rather than a TLS failure.
    const PortProbe probe = probe_api_port(host, quint16(port), Timeouts());
    if (probe.failure.cause != FailureCause::None)
        return router_fail(QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(probe.failure.detail),
                           probe.failure);
    if (probe.plain_api)
        return fail(exit_status::usage,
                    QStringLiteral("%1:%2 is the plain API, which has no certificate: trust needs the api-ssl "
                                   "port (8729 unless it was changed)")
                        .arg(host).arg(port));
    const CertificateFingerprint seen = fetch_certificate_fingerprint(host, quint16(port), Timeouts());
    if (!seen.ok())
        return router_fail(QStringLiteral("no certificate from %1:%2: %3").arg(host).arg(port).arg(seen.error),
                           seen.reason);
    const bool json = line.isSet(QStringLiteral("json"));
    // When this is empty, nothing is said to be replaced and the JSON's replaced field is empty
    // too.
    const QString pinned = certificate_pin(settings, host, quint16(port));
    // Ends the command's output: the text line, or with --json only the object, where changed
    // tells whether a pin was written and replaced holds the earlier pin.
    const auto done = [&](const QString &text, bool changed, const QString &replaced) {
        if (!json)
            return print_out(text);
        return print_json(QJsonDocument(QJsonObject{{QStringLiteral("host"), host},
                                                    {QStringLiteral("port"), port},
                                                    {QStringLiteral("subject"), seen.subject},
                                                    {QStringLiteral("sha256"), seen.sha256},
                                                    {QStringLiteral("changed"), changed},
                                                    {QStringLiteral("replaced"), replaced}}));
    };
    // With --json standard output holds the JSON alone: the certificate goes
    // to standard error, where the question is asked.
    const auto say = json ? print_err : print_out;
    say(QStringLiteral("The certificate of %1:%2\n  subject: %3\n  SHA-256: %4\n")
            .arg(host).arg(port).arg(seen.subject, seen.sha256));
    // The same fingerprint already pinned succeeds without asking, even without --yes, and reports
    // changed false.
    if (pinned == seen.sha256) {
        done(QStringLiteral("It is pinned already.\n"), false, QString());
        return exit_status::ok;
    }
    if (!pinned.isEmpty())
        say(QStringLiteral("It replaces the pinned %1.\n").arg(pinned));
    // Checked before asking: without --yes and without a terminal the usage error is printed, and
    // nothing is asked or pinned.
    if (!can_confirm(line, QStringLiteral("trust")))
        return exit_status::usage;
    if (!confirmed(line, QStringLiteral("Pin this certificate for %1:%2?").arg(host).arg(port)))
        return fail(exit_status::usage, QStringLiteral("trust: nothing was pinned"), error_code::declined);
    // Overwrites any earlier pin for this host and port; that earlier value is what replaced
    // reports.
    pin_certificate(settings, host, quint16(port), seen.sha256);
    done(QStringLiteral("Pinned.\n"), true, pinned);
    return exit_status::ok;
}

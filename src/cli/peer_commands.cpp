#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "peer_choice.h"
#include "private_file.h"
#include "rekey.h"
#include "router_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The interface and the peer a command names, once it is sure it can ask
// before it changes them. No value: the usage error was printed.
struct PeerTarget {
    QString iface;
    QString peer;
};

std::optional<PeerTarget> peer_target(const CommandLine &line, const QString &command)
{
    const auto iface = line.required(QStringLiteral("iface"));
    const auto peer = iface ? one_peer(line) : std::nullopt;
    if (!iface || !peer || !can_confirm(line, command))
        return std::nullopt;
    return PeerTarget{*iface, *peer};
}

QString preshared_key_text(RekeyResult::PresharedKey key)
{
    switch (key) {
    case RekeyResult::PresharedKey::New:
        return QStringLiteral("new");
    case RekeyResult::PresharedKey::Removed:
        return QStringLiteral("removed");
    case RekeyResult::PresharedKey::None:
        break;
    }
    return QStringLiteral("none");
}

// What rekey's JSON says besides the shape every command shares.
QJsonObject rekey_fields(const WgInterface &iface, const WgPeer &peer, const RekeyResult &rekeyed)
{
    return {{QStringLiteral("interface"), iface.name},
            {QStringLiteral("name"), peer.name},
            {QStringLiteral("address"), rekeyed.address},
            {QStringLiteral("public_key"), rekeyed.keys.pub_b64},
            {QStringLiteral("preshared_key"), preshared_key_text(rekeyed.preshared_key)}};
}

// The new configuration where --out, --json and --qr say: staged beside
// --out before the key changes and put in its place after, or held and
// printed on standard output once the router has the key.
class CommandLineDelivery : public RekeyDelivery {
public:
    CommandLineDelivery(const CommandLine &line, const WgInterface &iface, const WgPeer &peer)
        : line(line), iface(iface), peer(peer), out(line.value(QStringLiteral("out"))), file(out)
    {
    }

    QString prepare(const RekeyResult &plan) override
    {
        return to_file() ? file.stage((plan.configuration + QLatin1Char('\n')).toUtf8()) : QString();
    }

    QString deliver(const RekeyResult &done) override
    {
        const QJsonObject summary =
            done_json(QStringLiteral("rekey"), true, false, {rekeyed_peer(done, peer)}, {}, rekey_fields(iface, peer, done));
        if (!to_file())
            return write_configuration(line, done.configuration, summary);
        if (const QString error = file.commit(); !error.isEmpty())
            return error;
        // The key is in the file; a summary that is not printed only changes
        // the exit status.
        if (line.isSet(QStringLiteral("json"))) {
            QJsonObject with_file = summary;
            with_file.insert(QStringLiteral("file"), out);
            print_json(QJsonDocument(with_file));
        }
        return QString();
    }

    void drop() override { file.discard(); }

private:
    bool to_file() const { return !out.isEmpty() && out != QLatin1String("-"); }

    const CommandLine &line;
    const WgInterface &iface;
    const WgPeer &peer;
    const QString out;
    StagedPrivateFile file;
};

} // namespace

int rekey_command(const QStringList &args)
{
    CommandLine line(
        QStringLiteral("rekey"), QStringLiteral("--iface NAME --peer NAME|KEY [options] [router options]"),
        QStringLiteral(
            "Gives a peer a new key pair: its public key is changed in place, so it keeps its "
            "address, name, comment and other settings as they are; its preshared key is removed "
            "(the output and the JSON say so), or with --psk replaced by a new one. A key another "
            "peer has already is refused. (A router that does not change a key in place gets the "
            "peer removed and added again, and put back when that add fails.) "
            "Asks first, unless --yes. The new configuration is written as add-client writes it, "
            "except that --out may replace a regular file (the old key in it stops working), and "
            "before the key changes: to a new file beside --out, which takes the old one's place "
            "once the router has the key, and is removed, the old file kept, when it has not. When "
            "it cannot be written, nothing is sent; when it cannot be put in place or printed "
            "after the key changed, the peer's old key is set back (exit status 4)."));
    add_peer_options(line);
    add_config_options(line, true);
    add_endpoint_option(line);
    add_output_options(line, true);
    add_dry_run_option(line);
    if (const auto status = line.parse(args))
        return *status;
    const std::optional<ConfigOptions> options = config_options(line);
    const std::optional<QString> endpoint = options ? endpoint_option(line) : std::nullopt;
    const std::optional<PeerTarget> target = endpoint ? peer_target(line, QStringLiteral("rekey")) : std::nullopt;
    if (!target)
        return exit_status::usage;
    if (const auto status = check_output(line, true))
        return *status;

    int status = exit_status::ok;
    const std::optional<InterfaceSession> session = open_interface(line, target->iface, &status);
    if (!session)
        return status;
    RouterApi &api = session->router.api();
    const WgInterface &iface = session->iface;
    const std::optional<PeerChoice> chosen = chosen_peer(api, iface.name, target->peer, &status);
    if (!chosen)
        return status;
    const WgPeer &peer = chosen->peer;
    const QString question = QStringLiteral("Give the peer %1 on %2 a new key? It stays on the router, "
                                            "but the device with its old configuration stops connecting "
                                            "until it gets the new one.")
                                 .arg(described_peer(peer), iface.name);
    RekeyRequest request =
        rekey_request(*chosen, iface, session->router.host, *options, *endpoint, line.isSet(QStringLiteral("psk")));
    request.dry_run = is_dry_run(line);
    CommandLineDelivery delivery(line, iface, peer);
    const RekeyResult rekeyed = rekey_peer(api, request, [&] { return confirmed(line, question); }, delivery);
    using Outcome = RekeyResult::Outcome;
    switch (rekeyed.outcome) {
    case Outcome::Changed:
        // Delivered already: the file is in place, or standard output has it.
        warn_endpoint(rekeyed.endpoint_error, rekeyed.endpoint);
        print_err(QStringLiteral("Replaced %1: new public key %2\n")
                      .arg(peer.name.isEmpty() ? described_peer(peer) : peer.name,
                           rekeyed.keys.pub_b64));
        if (rekeyed.preshared_key == RekeyResult::PresharedKey::Removed)
            print_err(QStringLiteral("Its preshared key was removed: the new configuration holds none "
                                     "(--psk gives a new one).\n"));
        return show_qr(line, rekeyed.configuration);
    case Outcome::Planned:
        // The keys of a dry run open nothing: no configuration is shown.
        warn_endpoint(rekeyed.endpoint_error, rekeyed.endpoint);
        print_err(QStringLiteral("Dry run, nothing was sent: %1 would get a new key pair\n").arg(described_peer(peer)));
        if (line.isSet(QStringLiteral("json")))
            print_json(QJsonDocument(
                done_json(QStringLiteral("rekey"), true, true, {peer}, rekeyed.plan, rekey_fields(iface, peer, rekeyed))));
        else
            print_out(plan_text(rekeyed.plan));
        return exit_status::ok;
    case Outcome::Declined:
        return fail(exit_status::usage, QStringLiteral("rekey: nothing was changed"), error_code::declined);
    case Outcome::NotPrepared:
        return fail(exit_status::file, QStringLiteral("cannot write %1: %2 (nothing was sent)")
                                           .arg(line.value(QStringLiteral("out")), rekeyed.write_error));
    case Outcome::KeyRestored:
        return fail(exit_status::file, QStringLiteral("the new configuration could not be written (%1): the peer's "
                                                      "old key was set back, and its client works as before")
                                           .arg(rekeyed.write_error));
    case Outcome::KeyLost:
        return fail(exit_status::file,
                    QStringLiteral("the new configuration could not be written (%1), and the peer's old key "
                                   "could not be set back (%2): %3")
                        .arg(rekeyed.write_error, failure_text(rekeyed.restore_error, rekeyed.restore_reason),
                             rekeyed.peer_removed
                                 ? QStringLiteral("the peer is gone from the router; make the client anew with add-client")
                                 : QStringLiteral("the peer holds a key nobody has; run rekey again")));
    case Outcome::KeyTaken: {
        const WgPeer holder = listed_peer(rekeyed.peer);
        return fail(exit_status::router,
                    QStringLiteral("the new key belongs to the peer %1 on %2 already; nothing was changed")
                        .arg(described_peer(holder), holder.interface),
                    error_code::conflict);
    }
    case Outcome::NotChanged:
        return router_fail(QStringLiteral("the key could not be changed: ") + failure_text(rekeyed), rekeyed.reason);
    case Outcome::RemoveFailed:
        return router_fail(QStringLiteral("the old peer could not be removed: ") + failure_text(rekeyed), rekeyed.reason);
    case Outcome::ReplaceFailed:
        // Put back, the old peer is on the router again, with its id.
        if (listed_peer(rekeyed.peer).id.isEmpty())
            return router_fail(QStringLiteral("the new peer could not be added: %1\nThe old peer could not be put "
                                              "back either and is gone from the router: %2")
                                   .arg(failure_text(rekeyed), failure_text(rekeyed.restore_error, rekeyed.restore_reason)),
                               rekeyed.reason);
        return router_fail(QStringLiteral("the new peer could not be added: %1\nThe old peer was put back.")
                               .arg(failure_text(rekeyed)),
                           rekeyed.reason);
    case Outcome::Failed:
    case Outcome::NoId:
        break;
    }
    return router_fail(QStringLiteral("the peer could not be replaced%1")
                           .arg(rekeyed.error.isEmpty() ? QString() : QStringLiteral(": ") + failure_text(rekeyed)),
                       rekeyed.reason);
}

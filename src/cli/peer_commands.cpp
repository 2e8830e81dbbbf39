#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "peer_choice.h"
#include "rekey.h"
#include "router_access.h"

namespace {

QString described(const RouterRecord &record)
{
    const WgPeer peer = wg_peer(record);
    return QStringLiteral("%1 (%2, %3)")
        .arg(peer.name.isEmpty() ? QStringLiteral("<no name>") : peer.name, peer.allowed_address, peer.public_key);
}

// The peer --peer names on the interface. No value: the failure was printed
// and `status` is the status to end with.
std::optional<RouterRecord> chosen_peer(RouterApi &api, const QString &iface, const QString &wanted, int *status)
{
    const PeerChoice choice = find_peer(api, iface, wanted);
    switch (choice.outcome) {
    case PeerChoice::Outcome::Found:
        return choice.peer;
    case PeerChoice::Outcome::NotFound:
        *status = fail(exit_status::usage, QStringLiteral("no peer %1 on %2").arg(wanted, iface));
        break;
    case PeerChoice::Outcome::Ambiguous: {
        QString text = QStringLiteral("%1 peers on %2 are named %3; name one by its public key:")
                           .arg(choice.matches.size()).arg(iface, wanted);
        for (const RouterRecord &peer : choice.matches)
            text += QStringLiteral("\n  ") + described(peer);
        *status = fail(exit_status::usage, text);
        break;
    }
    case PeerChoice::Outcome::Failed:
        *status = fail(exit_status::router, QStringLiteral("reading the peers failed: ") + choice.error);
        break;
    }
    return std::nullopt;
}

// The save's questions, answered from the command line: new keys always, the
// replacement after --yes or the user's word.
class FlagQuestions : public SaveQuestions {
public:
    FlagQuestions(const CommandLine &line, const QString &question) : line(line), question(question) {}
    bool make_new_keys() override { return true; }
    void new_keys_made(const KeyPair &) override {}
    bool replace_peer() override { return confirmed(line, question); }

private:
    const CommandLine &line;
    QString question;
};

void add_peer_options(CommandLine &line)
{
    add_router_options(line);
    add_yes_option(line);
    line.add({QStringLiteral("iface"), QStringLiteral("The interface."), QStringLiteral("name")});
    line.add({QStringLiteral("peer"), QStringLiteral("The peer: its name, or its public key when names repeat."),
              QStringLiteral("name|key")});
}

// The interface and the peer a command names, once it is sure it can ask
// before it changes them. No value: the usage error was printed.
struct PeerTarget {
    QString iface;
    QString peer;
};

std::optional<PeerTarget> peer_target(const CommandLine &line, const QString &command)
{
    const auto iface = line.required(QStringLiteral("iface"));
    const auto peer = line.required(QStringLiteral("peer"));
    if (!iface || !peer || !can_confirm(line, command))
        return std::nullopt;
    return PeerTarget{*iface, *peer};
}

} // namespace

int rekey_command(const QStringList &args)
{
    CommandLine line(
        QStringLiteral("rekey"), QStringLiteral("--iface NAME --peer NAME|KEY [options] [router options]"),
        QStringLiteral(
            "Gives a peer a new key pair: its public key is changed in place, so it keeps its "
            "address, name, comment and other settings; its preshared key is cleared, or with --psk "
            "replaced by a new one. A key another peer has already is refused. (A router that does "
            "not change a key in place gets the peer removed and added again, and put back when that "
            "add fails.) "
            "Asks first, unless --yes. The new configuration is written as add-client writes it."));
    add_peer_options(line);
    add_config_options(line, true);
    add_output_options(line);
    if (const auto status = line.parse(args))
        return *status;
    const std::optional<ConfigOptions> options = config_options(line);
    const std::optional<PeerTarget> target = options ? peer_target(line, QStringLiteral("rekey")) : std::nullopt;
    if (!target)
        return exit_status::usage;

    int status = exit_status::ok;
    const std::optional<RouterSession> router = open_router(line, &status);
    if (!router)
        return status;
    RouterApi &api = router->api();
    const std::optional<WgInterface> iface = chosen_interface(api, target->iface, &status);
    if (!iface)
        return status;
    const std::optional<RouterRecord> peer = chosen_peer(api, iface->name, target->peer, &status);
    if (!peer)
        return status;
    FlagQuestions questions(line, QStringLiteral("Replace the peer %1 on %2 with one with a new key? "
                                                 "Its old key stops working.")
                                      .arg(described(*peer), iface->name));
    const RekeyResult rekeyed = rekey_peer(
        api, RekeyRequest{*peer, *iface, router->host, *options, line.isSet(QStringLiteral("psk"))}, questions);
    const SaveResult &saved = rekeyed.saved;
    switch (saved.outcome) {
    case SaveResult::Outcome::Replaced:
        print_err(QStringLiteral("Replaced %1: new public key %2\n").arg(wg_peer(*peer).name, saved.public_key));
        return write_configuration(line, rekeyed.configuration);
    case SaveResult::Outcome::ReplaceDeclined:
        return fail(exit_status::usage, QStringLiteral("rekey: nothing was changed"));
    case SaveResult::Outcome::KeyTaken:
        return fail(exit_status::router, QStringLiteral("the new key belongs to the peer %1 on %2 already; nothing was changed")
                                             .arg(described(saved.peer), saved.peer.value(QStringLiteral("interface"))));
    case SaveResult::Outcome::NotReplaced:
        return fail(exit_status::router, QStringLiteral("the key could not be changed: ") + saved.error);
    case SaveResult::Outcome::RemoveFailed:
        return fail(exit_status::router, QStringLiteral("the old peer could not be removed: ") + saved.error);
    case SaveResult::Outcome::ReplaceFailed:
        if (saved.peer.isEmpty())
            return fail(exit_status::router,
                        QStringLiteral("the new peer could not be added: %1\nThe old peer could not be put "
                                       "back either and is gone from the router: %2")
                            .arg(saved.error, saved.restore_error));
        return fail(exit_status::router,
                    QStringLiteral("the new peer could not be added: %1\nThe old peer was put back.").arg(saved.error));
    default:
        return fail(exit_status::router,
                    QStringLiteral("the peer could not be replaced%1")
                        .arg(saved.error.isEmpty() ? QString() : QStringLiteral(": ") + saved.error));
    }
}

int remove_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("remove"), QStringLiteral("--iface NAME --peer NAME|KEY [--yes] [router options]"),
                     QStringLiteral("Removes a peer from the router. Asks first, unless --yes. A name that "
                                    "several peers have is refused: name the peer by its public key."));
    add_peer_options(line);
    if (const auto status = line.parse(args))
        return *status;
    const std::optional<PeerTarget> target = peer_target(line, QStringLiteral("remove"));
    if (!target)
        return exit_status::usage;

    int status = exit_status::ok;
    const std::optional<RouterSession> router = open_router(line, &status);
    if (!router)
        return status;
    RouterApi &api = router->api();
    const std::optional<RouterRecord> peer = chosen_peer(api, target->iface, target->peer, &status);
    if (!peer)
        return status;
    if (!confirmed(line, QStringLiteral("Remove the peer %1 from %2?").arg(described(*peer), target->iface)))
        return fail(exit_status::usage, QStringLiteral("remove: nothing was changed"));
    const RouterResult removed = remove_peer(api, *peer);
    if (!removed.ok)
        return fail(exit_status::router, QStringLiteral("the peer could not be removed: ") + removed.error);
    print_err(QStringLiteral("Removed %1 from %2\n").arg(described(*peer), target->iface));
    return exit_status::ok;
}

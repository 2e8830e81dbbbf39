#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "peer_group.h"
#include "router_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString MISSING_OK = QStringLiteral("missing-ok");

QString command_name(GroupAction action)
{
    switch (action) {
    case GroupAction::Enable:
        return QStringLiteral("enable");
    case GroupAction::Disable:
        return QStringLiteral("disable");
    case GroupAction::Remove:
        break;
    }
    return QStringLiteral("remove");
}

QString description(GroupAction action)
{
    const QString several = QStringLiteral(
        " Several --peer act on each peer in turn, every one found before anything is sent; one peer's "
        "failure does not stop the others, a router that cannot be reached any more does (the rest are "
        "\"not tried\"). The exit status is 0 when each peer is done or was so already, 3 when some were "
        "changed and others failed or were not tried, else that of the first failure (2 for the router's).");
    switch (action) {
    case GroupAction::Enable:
        return QStringLiteral("Enables a disabled peer. An enabled peer is left as it is (exit status 0, unchanged).")
               + several;
    case GroupAction::Disable:
        return QStringLiteral("Disables a peer: it stays on the router with its key and settings, and its client "
                              "cannot connect until it is enabled. A disabled peer is left as it is (exit status 0, "
                              "unchanged).")
               + several;
    case GroupAction::Remove:
        break;
    }
    return QStringLiteral("Removes a peer from the router. Asks first, once for all the peers named, unless --yes. "
                          "A name that several peers have is refused: name the peer by its public key. A peer that "
                          "is not there is exit status 5, or with --missing-ok nothing to do (\"missing\").")
           + several;
}

QString outcome_word(GroupEntry::Outcome outcome)
{
    switch (outcome) {
    case GroupEntry::Outcome::Changed:
        return QStringLiteral("changed");
    case GroupEntry::Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case GroupEntry::Outcome::Planned:
        return QStringLiteral("planned");
    case GroupEntry::Outcome::Failed:
        return QStringLiteral("failed");
    case GroupEntry::Outcome::NotTried:
        break;
    }
    return QStringLiteral("not-tried");
}

QString removal_question(const QList<PeerChoice> &chosen, const QString &iface)
{
    if (chosen.size() == 1)
        return QStringLiteral("Remove the peer %1 from %2?").arg(described_peer(chosen.constFirst().peer), iface);
    QString question = QStringLiteral("Remove these %1 peers from %2?").arg(chosen.size()).arg(iface);
    for (const PeerChoice &choice : chosen)
        question += QStringLiteral("\n  ") + described_peer(choice.peer);
    return question;
}

// What one peer came to, in English, for people: the line said on standard
// error, the failure's alone for JSON.
struct Said {
    QString line;
    QString failure; // "" unless it failed or was not tried
};

Said said(GroupAction action, const GroupEntry &entry, const WgPeer &peer, const QString &iface, bool dry)
{
    const QString named = described_peer(peer);
    const bool removing = action == GroupAction::Remove;
    switch (entry.outcome) {
    case GroupEntry::Outcome::Changed:
    case GroupEntry::Outcome::Planned: {
        const QString done = removing ? (dry ? QStringLiteral("would remove %1 from %2") : QStringLiteral("Removed %1 from %2"))
                             : action == GroupAction::Disable ? QStringLiteral("Disabled %1 on %2")
                                                              : QStringLiteral("Enabled %1 on %2");
        return {(dry ? QStringLiteral("Dry run, nothing was sent: ") : QString()) + done.arg(named, iface), QString()};
    }
    case GroupEntry::Outcome::Unchanged:
        return {QStringLiteral("%1 on %2 is unchanged: it holds these values already").arg(named, iface), QString()};
    case GroupEntry::Outcome::Failed: {
        const QString why = failure_text(entry);
        return {removing ? QStringLiteral("the peer %1 could not be removed: %2").arg(named, why)
                         : QStringLiteral("the peer %1 was not changed: %2").arg(named, why),
                why};
    }
    case GroupEntry::Outcome::NotTried:
        break;
    }
    return {QStringLiteral("the peer %1 was %2").arg(named, entry.error), entry.error};
}

int act(const QStringList &args, GroupAction action)
{
    const QString command = command_name(action);
    const bool removing = action == GroupAction::Remove;
    CommandLine line(command,
                     QStringLiteral("--iface NAME --peer NAME|KEY [--peer NAME|KEY ...]%1 [router options]")
                         .arg(removing ? QStringLiteral(" [--yes]") : QString()),
                     description(action));
    add_peer_options(line, removing);
    add_dry_run_option(line);
    if (removing)
        line.add({MISSING_OK,
                  QStringLiteral("A peer that is not on the interface is no failure: there is nothing to remove.")});
    line.add({QStringLiteral("json"),
              QStringLiteral("Print {action, changed, dry_run, interface, peers: [each peer as the router holds it "
                             "after%1], results: [{name, public_key, outcome, error} for each --peer; outcome is "
                             "changed, unchanged, planned, failed, not-tried%2], plan (with --dry-run)} as JSON; a "
                             "failure as {error, message, status}, with interface and results once the peers were "
                             "found.")
                  .arg(removing ? QStringLiteral(", none once removed; removed: [the peers removed]")
                                : QString(),
                       removing ? QStringLiteral(" or missing") : QString())});
    if (const auto status = line.parse(args))
        return *status;
    const auto iface = line.required(QStringLiteral("iface"));
    const auto names = iface ? peer_names(line) : std::nullopt;
    if (!names || (removing && !can_confirm(line, command)))
        return exit_status::usage;

    int status = exit_status::ok;
    // Each peer is an action of its own: a long group outlasts any one time budget.
    const std::optional<RouterSession> router = open_router(line, &status, false);
    if (!router)
        return status;
    RouterApi &api = router->api();
    QStringList missing;
    std::optional<QList<PeerChoice>> chosen;
    {
        const ApiPool::Action reads(router->connection.api_pool.get());
        // The interface is read first: a wrong one is no peer that is gone.
        if (!chosen_interface(api, *iface, &status))
            return status;
        chosen = chosen_peers(api, *iface, *names, &status, removing && line.isSet(MISSING_OK) ? &missing : nullptr);
    }
    if (!chosen)
        return status;
    if (removing && !chosen->isEmpty() && !confirmed(line, removal_question(*chosen, *iface)))
        return fail(exit_status::usage, QStringLiteral("remove: nothing was changed"), error_code::declined);

    QList<WgPeer> peers;
    for (const PeerChoice &choice : *chosen)
        peers.append(choice.found);
    const bool dry = is_dry_run(line);
    const GroupResult result = act_on_peers(*router->connection.api_pool, action, peers, dry);

    QJsonArray results;
    QList<WgPeer> after;   // the peers on the interface after, as the listings name them
    QList<WgPeer> removed; // or would be
    WritePlan plan;
    QStringList failures;
    std::optional<FailureReason> first_failure;
    for (int i = 0; i < result.entries.size(); ++i) {
        const GroupEntry &entry = result.entries[i];
        using Outcome = GroupEntry::Outcome;
        const bool done = entry.outcome == Outcome::Changed || entry.outcome == Outcome::Planned;
        const bool failed = entry.outcome == Outcome::Failed || entry.outcome == Outcome::NotTried;
        // What the router made of a change (a state read back) is the entry's.
        const WgPeer peer = !removing && !failed ? entry.peer : chosen->at(i).peer;
        (removing && done ? removed : after).append(peer);
        plan += entry.plan;
        const Said told = said(action, entry, peer, *iface, dry);
        if (failed) {
            failures << told.line;
            if (!first_failure)
                first_failure = entry.reason;
        } else {
            print_err(told.line + QLatin1Char('\n'));
        }
        results.append(QJsonObject{{QStringLiteral("name"), peer.name},
                                   {QStringLiteral("public_key"), peer.public_key},
                                   {QStringLiteral("outcome"), outcome_word(entry.outcome)},
                                   {QStringLiteral("error"), told.failure}});
    }
    for (const QString &name : missing) {
        print_err(QStringLiteral("No peer %1 on %2: nothing to remove\n").arg(name, *iface));
        results.append(QJsonObject{{QStringLiteral("name"), name},
                                   {QStringLiteral("public_key"), QString()},
                                   {QStringLiteral("outcome"), QStringLiteral("missing")},
                                   {QStringLiteral("error"), QString()}});
    }
    QJsonObject fields{{QStringLiteral("interface"), *iface}, {QStringLiteral("results"), results}};
    const int changed = result.count(GroupEntry::Outcome::Changed) + result.count(GroupEntry::Outcome::Planned);
    // Nothing done and something failed: the failure's own status, each told.
    if (first_failure && changed == 0)
        return router_fail(failures.join(QStringLiteral("\npeerloom-cli: ")), *first_failure, fields);
    for (const QString &failure : failures)
        print_err(QStringLiteral("peerloom-cli: ") + failure + QLatin1Char('\n'));
    if (removing)
        fields.insert(QStringLiteral("removed"), [&] {
            QJsonArray listed;
            for (const WgPeer &peer : removed)
                listed.append(peer_json(peer));
            return listed;
        }());
    if (line.isSet(QStringLiteral("json")))
        print_json(QJsonDocument(done_json(command, changed > 0, dry, after, plan, fields)));
    else if (dry)
        print_out(plan_text(plan));
    return first_failure ? exit_status::partial : exit_status::ok;
}

} // namespace

int enable_command(const QStringList &args)
{
    return act(args, GroupAction::Enable);
}

int disable_command(const QStringList &args)
{
    return act(args, GroupAction::Disable);
}

int remove_command(const QStringList &args)
{
    return act(args, GroupAction::Remove);
}

/*
 * Runs one enable, disable or remove over a list of peers, turning each peer's change_peer or
 * remove_peer result into a GroupEntry. Every peer goes through one RouterApi taken from the pool,
 * each inside its own ApiPool::Action. After the first failure that is the link's, each later peer
 * gets that reason and a "not tried" error instead of a call.
 */
#include "peer_group.h"

#include "peer_choice.h"
#include "peer_edit.h"
#include "routeros_client.h"

#include <optional>

namespace {

using Outcome = GroupEntry::Outcome;

// Whether a failure is the link's rather than the peer's: anything but the
// router's refusal or the program's own finding.
bool link_died(const FailureReason &reason)
{
    return reason.cause != FailureCause::None && reason.cause != FailureCause::Refused;
}

GroupEntry switched(RouterApi &api, const WgPeer &peer, bool disabled, bool dry_run)
{
    PeerFields change;
    change.disabled = disabled;
    const PeerChange changed = change_peer(api, peer, change, dry_run);
    GroupEntry entry;
    // Only Failed falls back to the given peer; Refused still takes changed.peer.
    entry.peer = changed.outcome == PeerChange::Outcome::Failed ? peer : changed.peer;
    entry.plan = changed.plan;
    entry.error = changed.error;
    entry.reason = changed.reason;
    switch (changed.outcome) {
    case PeerChange::Outcome::Unchanged:
        entry.outcome = Outcome::Unchanged;
        break;
    case PeerChange::Outcome::Planned:
        entry.outcome = Outcome::Planned;
        break;
    case PeerChange::Outcome::Changed:
        entry.outcome = Outcome::Changed;
        break;
    case PeerChange::Outcome::Failed:
    case PeerChange::Outcome::Refused: // no rule refuses a state alone
        entry.outcome = Outcome::Failed;
        break;
    }
    return entry;
}

GroupEntry removed(RouterApi &api, const WgPeer &peer, bool dry_run)
{
    const PeerRemoval removal = remove_peer(api, peer, dry_run);
    GroupEntry entry;
    entry.peer = peer;
    entry.plan = removal.plan;
    entry.error = removal.error;
    entry.reason = removal.reason;
    // A successful dry run is Planned and a successful removal Changed; a removal never reports
    // Unchanged.
    entry.outcome = !removal.ok ? Outcome::Failed : dry_run ? Outcome::Planned : Outcome::Changed;
    return entry;
}

} // namespace

int GroupResult::count(GroupEntry::Outcome outcome) const
{
    int n = 0;
    for (const GroupEntry &entry : entries)
        n += entry.outcome == outcome ? 1 : 0;
    return n;
}

GroupResult act_on_peers(ApiPool &pool, GroupAction action, const QList<WgPeer> &peers, bool dry_run)
{
    GroupResult result;
    const std::shared_ptr<RouterApi> api = pool.get_api();
    // Set once, by the first link failure; later peers copy its error and reason.
    std::optional<GroupEntry> dead; // the entry whose failure was the link's
    for (const WgPeer &peer : peers) {
        GroupEntry entry;
        // The entry keeps its default NotTried outcome, with the error prefixed "not tried: ".
        if (dead) {
            entry.peer = peer;
            entry.error = QStringLiteral("not tried: ") + failure_in_english(dead->error, dead->reason);
            entry.reason = dead->reason;
        } else {
            // Lives only for this peer's call, so each peer is an action of its own.
            const ApiPool::Action one(&pool);
            entry = action == GroupAction::Remove ? removed(*api, peer, dry_run)
                                                  : switched(*api, peer, action == GroupAction::Disable, dry_run);
            // Example: a timeout on peer 2 of 5 leaves peers 3 to 5 NotTried with that timeout's
            // reason.
            if (entry.outcome == Outcome::Failed && link_died(entry.reason))
                dead = entry;
        }
        result.entries.append(entry);
    }
    return result;
}

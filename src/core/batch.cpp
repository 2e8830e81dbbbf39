#include "batch.h"

#include "address.h"
#include "keys.h"
#include "peer_ops.h"
#include "peer_writes.h"
#include "registration.h"
#include "routeros_client.h"
#include "router_view.h"


#include <exception>

namespace {

using Outcome = BatchEntry::Outcome;

// What the one read of the router gave.
struct Known {
    BatchResult::Start start = BatchResult::Start::Started;
    QString failure;
    FailureReason reason;
    WgInterface iface;
    QList<WgPeer> peers; // the interface's, with the clients this batch adds (or would)
    UsedAddresses used;
    QString endpoint;
    QString endpoint_error;
};

Known read_start(ApiPool &pool, RouterApi &api, const BatchRequest &request)
{
    const ApiPool::Action action(&pool);
    Known known;
    const RouterRead<std::optional<WgInterface>> iface = find_wg_interface(api, request.iface_name);
    if (!iface.ok) {
        known.start = BatchResult::Start::ReadFailed;
        known.failure = QStringLiteral("reading the interface failed: ") + failure_in_english(iface.error, iface.reason);
        known.reason = iface.reason;
        return known;
    }
    if (!iface.value) {
        known.start = BatchResult::Start::NoSuchInterface;
        known.failure = QStringLiteral("the router has no WireGuard interface %1").arg(request.iface_name);
        return known;
    }
    known.iface = *iface.value;
    if (ip_addresses(known.iface.address).isEmpty()) {
        known.start = BatchResult::Start::NoAddress;
        known.failure = QStringLiteral("the interface %1 has no IPv4 or IPv6 address to allocate from")
                            .arg(request.iface_name);
        return known;
    }
    const RouterRead<QList<RouterRecord>> peers = list_peers(api, request.iface_name);
    if (!peers.ok) {
        known.start = BatchResult::Start::ReadFailed;
        known.failure = QStringLiteral("reading the peers failed: ") + failure_in_english(peers.error, peers.reason);
        known.reason = peers.reason;
        return known;
    }
    known.used = peer_ipv4_addresses(peers.value, request.iface_name);
    known.peers = wg_peer_list(peers.value);
    const ClientEndpoint endpoint = client_endpoint(&api, request.host, known.iface.listen_port, request.endpoint);
    known.endpoint = endpoint.text;
    known.endpoint_error = endpoint.read_error;
    return known;
}

// `unreachable` is set when the add never reached the router.
BatchEntry add_client(ApiPool &pool, RouterApi &api, const BatchRequest &request, Known &known,
                      const QString &name, QString *unreachable, WgPeer *added_peer)
{
    const ApiPool::Action action(&pool);
    BatchEntry entry;
    entry.name = name;
    KeyPair keys;
    ConfigOptions options = request.options;
    try {
        keys = wg_generate_keypair();
        if (request.preshared_key)
            options.preshared_key = wg_generate_preshared_key();
    } catch (const std::exception &e) {
        entry.error = QString::fromUtf8(e.what());
        return entry;
    }
    QString full;
    const QString address = allocate_client(known.iface.address, known.used, &full);
    if (address.isEmpty()) {
        entry.outcome = Outcome::NoAddress;
        entry.error = QStringLiteral("no free address left in %1").arg(full);
        return entry;
    }
    entry.public_key = keys.pub_b64;
    const NewClientPeer peer{request.iface_name, known.iface.address, keys.pub_b64,          address, name,
                             request.comment,    options.preshared_key, client_fields(options, known.endpoint)};
    if (request.dry_run) {
        entry.outcome = Outcome::Planned;
        entry.address = address;
        entry.plan = {registration_write(peer)};
        known.used.add_list(router_allowed_address(address));
        return entry;
    }
    const ClientRegistration registered = register_client(api, peer);
    const NewPeerWrite &added = registered.added;
    entry.address = registered.address;
    const QString routed = router_allowed_address(entry.address);
    // Another batch or administrator at work: what the router showed is newer
    // than the list read at the start.
    if (registered.others_used)
        known.used.unite(*registered.others_used);
    if (!added.written.ok()) {
        entry.error = added.written.error;
        entry.reason = added.written.reason;
        if (added.failure == NewPeerWrite::Failure::NotSent)
            *unreachable = failure_in_english(added.written.error, added.written.reason);
        // A client that may be on the router keeps its address out of the
        // next one's hands; one that is not there gave nothing away.
        if (added.failure != NewPeerWrite::Failure::Unknown) {
            entry.address.clear();
            entry.public_key.clear();
        } else {
            known.used.add_list(routed);
            const QString maybe = QStringLiteral(" (it may have been added all the same)");
            entry.error += maybe;
            entry.reason.detail = failure_in_english(added.written.error, added.written.reason) + maybe;
            entry.reason.cause = FailureCause::None;
        }
        return entry;
    }
    known.used.add_list(routed);
    entry.outcome = Outcome::Added;
    entry.peer_id = peer_id(added.written.record);
    *added_peer = wg_peer(added.written.record);
    entry.peer = listed_peer(*added_peer);
    entry.configuration =
        client_configuration(keys.priv_b64, entry.address, known.iface.public_key, known.endpoint, options);
    return entry;
}

// The added client of `entry` whose configuration could not be kept, taken
// off the router again; `entry` then says what became of it.
void take_back(ApiPool &pool, RouterApi &api, BatchEntry &entry, const QString &why)
{
    const ApiPool::Action action(&pool);
    const RouterResult removed = delete_peer_on_router(api, entry.peer_id);
    entry.outcome = Outcome::Failed;
    entry.configuration.clear();
    if (removed.ok) {
        entry.address.clear();
        entry.public_key.clear();
        entry.error = QStringLiteral("%1; its peer was taken off the router again").arg(why);
        return;
    }
    const QString left = QStringLiteral("%1; its peer could not be taken off the router (%2): remove it");
    entry.error = left.arg(why, removed.error);
    entry.reason = {FailureCause::None, left.arg(why, failure_in_english(removed.error, removed.reason)),
                    removed.reason.said};
}

} // namespace

int BatchResult::count(BatchEntry::Outcome outcome) const
{
    int n = 0;
    for (const BatchEntry &entry : entries)
        n += entry.outcome == outcome ? 1 : 0;
    return n;
}

BatchResult run_batch(ApiPool &pool, const BatchRequest &request, const BatchHooks &hooks)
{
    BatchResult result;
    const std::shared_ptr<RouterApi> api = pool.get_api();
    Known known = read_start(pool, *api, request);
    if (known.start != BatchResult::Start::Started) {
        result.start = known.start;
        result.failure = known.failure;
        result.reason = known.reason;
        return result;
    }
    result.endpoint = known.endpoint;
    result.endpoint_error = known.endpoint_error;
    QString unreachable; // once set, the rest are not tried
    for (const QString &raw_name : request.names) {
        const QString name = raw_name.trimmed();
        BatchEntry entry;
        entry.name = name;
        PeerFields named;
        named.name = name;
        const CheckedChange checked = check_peer_change(known.peers, WgPeer(), named, known.iface.address);
        const bool taken = checked.refusal.reason == PeerRefusal::Reason::NameTaken;
        const QString held = hooks.check && !checked.refusal.refused() ? hooks.check(name) : QString();
        if (taken) {
            entry.outcome = Outcome::Skipped;
            entry.address = checked.holder.allowed_address.text;
            entry.public_key = checked.holder.public_key;
            entry.peer = listed_peer(checked.holder);
        } else if (checked.refusal.refused()) {
            entry.refusal = checked.refusal;
        } else if (!unreachable.isEmpty()) {
            entry.outcome = Outcome::NotTried;
            entry.error = QStringLiteral("not tried: ") + unreachable;
        } else if (!held.isEmpty()) {
            entry.outcome = Outcome::Held;
            entry.error = held;
        } else {
            WgPeer added_peer;
            entry = add_client(pool, *api, request, known, name, &unreachable, &added_peer);
            const QString lost = entry.outcome == Outcome::Added && hooks.keep ? hooks.keep(entry) : QString();
            if (!lost.isEmpty()) {
                take_back(pool, *api, entry, lost);
                unreachable = QStringLiteral("the batch stopped at %1").arg(name);
            }
            // A name that comes again is skipped; a planned one would have its peer too.
            if (entry.outcome == Outcome::Added)
                known.peers.append(added_peer);
            else if (entry.outcome == Outcome::Planned)
                known.peers.append(planned_client(name, entry.address, request.comment, checked.names_in_comments));
        }
        result.entries.append(entry);
        if (hooks.settled)
            hooks.settled(entry);
    }
    return result;
}

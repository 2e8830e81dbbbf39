#include "save_peer.h"

#include "peer_edit.h"
#include "peer_ops.h"
#include "peer_writes.h"
#include "router_view.h"

#include <exception>
#include <variant>

namespace {

using Outcome = SaveResult::Outcome;

SaveResult with(SaveResult result, Outcome outcome)
{
    result.outcome = outcome;
    return result;
}

// Whether the fields name a name or an address the peer does not have yet:
// only then are they checked, so a save that keeps them reads nothing more.
bool changes_name_or_address(const SaveRequest &request)
{
    const PeerFields loaded = peer_fields(request.loaded, request.names_in_comments);
    const bool new_name = request.fields.name && !request.fields.name->isEmpty() && request.fields.name != loaded.name;
    const bool new_address = request.fields.address && !request.fields.address->isEmpty()
                             && request.fields.address != loaded.address;
    return new_name || new_address;
}

// The request as the rules let it go on (its address completed with the
// networks the peer routes), or the result that ends the save.
std::variant<SaveRequest, SaveResult> checked(RouterApi &api, const SaveRequest &request, SaveResult result)
{
    if (!changes_name_or_address(request)) {
        // Nothing another peer could hold: the comment is checked on its own.
        result.refusal = check_peer_change({}, request.loaded, request.fields, request.iface_addr).refusal;
        if (result.refusal.refused())
            return with(result, Outcome::Refused);
        return request;
    }
    const RouterRead<QList<WgPeer>> peers = as_peers(list_peer_names_and_addresses(api, request.iface_name));
    if (!peers.ok) {
        const QString unread = QStringLiteral("the peers could not be read to check the name and address: ");
        result.error = unread + peers.error;
        result.reason = {FailureCause::None, unread + failure_in_english(peers.error, peers.reason), peers.reason.said};
        return with(result, is_listed(request.loaded) ? Outcome::NotUpdated : Outcome::NotCreated);
    }
    const CheckedChange change = check_peer_change(peers.value, request.loaded, request.fields, request.iface_addr);
    if (change.refusal.refused()) {
        result.refusal = change.refusal;
        return with(result, Outcome::Refused);
    }
    SaveRequest allowed = request;
    allowed.fields = change.fields;
    allowed.names_in_comments = change.names_in_comments;
    return allowed;
}

SaveResult create(RouterApi &api, const SaveRequest &checked_request, SaveResult result)
{
    const std::variant<SaveRequest, SaveResult> allowed = checked(api, checked_request, result);
    if (const SaveResult *ended = std::get_if<SaveResult>(&allowed))
        return *ended;
    const SaveRequest &request = std::get<SaveRequest>(allowed);
    result.endpoint = client_endpoint(&api, request.host, request.port).text;
    const PeerWrite added =
        add_peer_to_router(api, request.iface_name, result.public_key, QString(), QString(), QString(),
                           created_peer_attributes(request.fields, client_fields(request.options, result.endpoint)));
    result.peer = wg_peer(added.record);
    result.error = added.error;
    result.reason = added.reason;
    return with(result, added.ok() ? Outcome::Created : Outcome::NotCreated);
}

// The loaded peer's fields set in place, its key untouched; the networks it
// would stop routing only once the questions agree.
SaveResult update(RouterApi &api, const SaveRequest &request, SaveQuestions &questions, SaveResult result)
{
    const WgPeer &loaded = request.loaded;
    if (!result.private_key.isEmpty()) {
        result.public_key = wg_pub_from_priv_b64(result.private_key).value_or(QString());
        if (result.public_key.isEmpty())
            return with(result, Outcome::InvalidKey);
        if (!is_private_key_of(result.private_key, request.loaded))
            return with(result, Outcome::ForeignKey);
    }
    result.public_key = loaded.public_key;
    if (loaded.id.isEmpty())
        return with(result, Outcome::NoId);
    const std::variant<SaveRequest, SaveResult> allowed = checked(api, request, result);
    if (const SaveResult *ended = std::get_if<SaveResult>(&allowed))
        return *ended;
    const PeerFields &fields = std::get<SaveRequest>(allowed).fields;
    if (fields.address) {
        QStringList dropped = routed_entries(loaded.allowed_address.text, request.iface_addr);
        for (const QString &kept : routed_entries(*fields.address, request.iface_addr))
            dropped.removeAll(kept);
        if (!dropped.isEmpty() && !questions.drop_routes(dropped))
            return with(result, Outcome::Cancelled);
    }
    const PeerEditResult edited =
        edit_peer(api, request.loaded, fields, std::get<SaveRequest>(allowed).names_in_comments);
    if (!edited.ok) {
        result.error = edited.error;
        result.reason = edited.reason;
        return with(result, Outcome::NotUpdated);
    }
    const RouterRead<std::optional<WgPeer>> read_back = as_peer(find_peer_by_id(api, loaded.id));
    result.peer = read_back.value.value_or(WgPeer());
    if (!read_back.ok)
        result.error = QStringLiteral("the peer could not be read again: ") + read_back.error;
    return with(result, Outcome::Updated);
}

} // namespace

SaveResult save_peer(RouterApi *api, const SaveRequest &request, SaveQuestions &questions)
{
    SaveResult result;
    result.private_key = request.private_key;
    // The configuration names the DNS servers whatever else the save does.
    result.refusal = dns_refusal(request.options.dns);
    if (result.refusal.refused())
        return with(result, Outcome::Refused);
    // A loaded peer is saved with the key it has: nothing to ask.
    if (api && is_listed(request.loaded))
        return update(*api, request, questions, result);
    try {
        if (result.private_key.isEmpty()) {
            if (!questions.make_new_keys())
                return with(result, Outcome::Cancelled);
            const KeyPair keys = wg_generate_keypair();
            questions.new_keys_made(keys);
            result.private_key = keys.priv_b64;
            result.public_key = keys.pub_b64;
        } else {
            result.public_key = wg_pub_from_priv_b64(result.private_key).value_or(QString());
        }
    } catch (const std::exception &e) {
        result.error = QString::fromUtf8(e.what());
        result.reason = {FailureCause::None, result.error, {}};
        return with(result, Outcome::Failed);
    }
    if (!api)
        return with(result, Outcome::LocalOnly);
    if (result.public_key.isEmpty())
        return with(result, Outcome::InvalidKey);
    return create(*api, request, result);
}

bool is_private_key_of(const QString &private_key, const WgPeer &peer)
{
    const QString pub = wg_pub_from_priv_b64(private_key.trimmed()).value_or(QString());
    return !pub.isEmpty() && pub == peer.public_key;
}

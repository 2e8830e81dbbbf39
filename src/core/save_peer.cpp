#include "save_peer.h"

#include "peer_attributes.h"
#include "peer_edit.h"
#include "peer_ops.h"
#include "router_view.h"

#include <exception>

namespace {

using Outcome = SaveResult::Outcome;

SaveResult with(SaveResult result, Outcome outcome)
{
    result.outcome = outcome;
    return result;
}

bool has_attribute(const AttributeList &attrs, const QString &name)
{
    for (const auto &attr : attrs)
        if (attr.first == name)
            return true;
    return false;
}

// The request's fields on a new peer, then what of `kept` they do not set.
PeerWrite add_client(RouterApi &api, const SaveRequest &request, const QString &pub,
                     const AttributeList &kept = {})
{
    AttributeList attrs = peer_field_attributes(RouterRecord(), request.fields);
    for (const auto &attr : kept)
        if (!has_attribute(attrs, attr.first))
            attrs.append(attr);
    return add_peer_to_router(api, request.iface_name, pub, QString(), QString(), QString(), attrs);
}

// A result when the new key cannot be given: another peer (any interface) has
// it, or the router could not tell.
std::optional<SaveResult> key_not_free(RouterApi &api, SaveResult result)
{
    const RouterRead<std::optional<RouterRecord>> found = find_peer_by_pub(api, result.public_key);
    if (found.ok && found.value) {
        result.peer = *found.value;
        return with(result, Outcome::KeyTaken);
    }
    if (found.ok)
        return std::nullopt;
    const QString unchecked = QStringLiteral("could not check whether another peer has the new key: ");
    result.error = unchecked + found.error;
    result.reason = {FailureCause::None, unchecked + failure_in_english(found.error, found.reason), found.reason.said};
    return with(result, Outcome::NotReplaced);
}

// The old way, for a router that does not change a key in place: the peer is
// removed and added with the new key, and put back when that add fails.
SaveResult remove_and_add(RouterApi &api, const SaveRequest &request, SaveResult result,
                          const QString &peer_id)
{
    const RouterResult removed = delete_peer_on_router(api, peer_id);
    if (!removed.ok) {
        result.error = removed.error;
        result.reason = removed.reason;
        return with(result, Outcome::RemoveFailed);
    }
    // The replacement keeps what the administrator set on the old peer.
    AttributeList kept = peer_settings(request.loaded);
    if (!request.preshared_key.isEmpty())
        kept.append({peer_attr::preshared_key, request.preshared_key});
    const PeerWrite added = add_client(api, request, result.public_key, kept);
    if (added.outcome == PeerWrite::Outcome::Added) {
        result.peer = added.record;
        return with(result, Outcome::Replaced);
    }
    // The client must not be cut off: the old peer goes back. A peer found
    // with the new key meanwhile is another client's, not this one.
    result.error = added.ok() ? QStringLiteral("another peer (%1) has the new key")
                                    .arg(wg_peer(added.record).id)
                              : added.error;
    if (!added.ok())
        result.reason = added.reason;
    const PeerWrite restored = restore_peer(api, request.loaded);
    if (restored.ok())
        result.peer = restored.record;
    else {
        result.restore_error = restored.error;
        result.restore_reason = restored.reason;
    }
    return with(result, Outcome::ReplaceFailed);
}

SaveResult replace(RouterApi &api, const SaveRequest &request, SaveResult result,
                   const QString &peer_id)
{
    // What the form changes besides the key goes with it, in the same set.
    const KeyChange changed = change_peer_key(api, peer_id, result.public_key, request.preshared_key,
                                              changed_attributes(request.loaded, request.fields));
    switch (changed.outcome) {
    case KeyChange::Outcome::Changed:
        result.peer = changed.peer;
        return with(result, Outcome::Replaced);
    case KeyChange::Outcome::Failed:
        result.error = changed.error;
        result.reason = changed.reason;
        return with(result, Outcome::NotReplaced);
    case KeyChange::Outcome::Refused:
        break;
    }
    // Another administrator may have given the key to a peer since the check.
    if (const auto refused = key_not_free(api, result))
        return *refused;
    return remove_and_add(api, request, result, peer_id);
}

SaveResult update(RouterApi &api, const SaveRequest &request, SaveResult result, const QString &peer_id)
{
    const PeerEditResult edited = edit_peer(api, request.loaded, request.fields);
    if (!edited.ok) {
        result.error = edited.error;
        result.reason = edited.reason;
        return with(result, Outcome::NotUpdated);
    }
    const RouterRead<std::optional<RouterRecord>> read_back = find_peer_by_id(api, peer_id);
    result.peer = read_back.value.value_or(RouterRecord());
    if (!read_back.ok)
        result.error = QStringLiteral("the peer could not be read again: ") + read_back.error;
    return with(result, Outcome::Updated);
}

} // namespace

SaveResult save_peer(RouterApi *api, const SaveRequest &request, SaveQuestions &questions)
{
    SaveResult result;
    result.private_key = request.private_key;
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

    if (request.loaded.isEmpty()) {
        const PeerWrite added = add_client(*api, request, result.public_key);
        result.peer = added.record;
        result.error = added.error;
        result.reason = added.reason;
        return with(result, added.ok() ? Outcome::Created : Outcome::NotCreated);
    }
    const WgPeer loaded = wg_peer(request.loaded);
    if (loaded.id.isEmpty())
        return with(result, Outcome::NoId);
    if (result.public_key == loaded.public_key)
        return update(*api, request, result, loaded.id);
    // Before the question: a key another peer has is never given to this one.
    if (const auto refused = key_not_free(*api, result))
        return *refused;
    if (request.dry_run) {
        // A router that refuses the change in place gets the old way then.
        result.plan = {peer_key_write(loaded.id, result.public_key, request.preshared_key,
                                      changed_attributes(request.loaded, request.fields))};
        return with(result, Outcome::Planned);
    }
    if (!questions.replace_peer())
        return with(result, Outcome::ReplaceDeclined);
    return replace(*api, request, result, loaded.id);
}

#include "rekey.h"

#include "address.h"
#include "keys.h"
#include "peer_attributes.h"
#include "peer_ops.h"

#include <exception>

namespace {

// The old key and preshared key back on the peer that took the new ones
// (`now`, or the same .id when that could not be read): in place, or on a
// router that does not change keys in place, the new peer replaced by the old.
// Sets `removed` when the new peer went and the old did not come back.
RouterResult set_old_key_back(RouterApi &api, const RouterRecord &old, const RouterRecord &now, bool *removed)
{
    const QString id = wg_peer(now).id.isEmpty() ? wg_peer(old).id : wg_peer(now).id;
    const KeyChange back =
        change_peer_key(api, id, wg_peer(old).public_key, old.value(peer_attr::preshared_key));
    if (back.outcome == KeyChange::Outcome::Changed)
        return {true, QString(), {}};
    if (back.outcome == KeyChange::Outcome::Failed)
        return {false, back.error, back.reason};
    const RouterResult gone = delete_peer_on_router(api, id);
    if (!gone.ok)
        return gone;
    const PeerWrite restored = restore_peer(api, old);
    *removed = !restored.ok();
    return {restored.ok(), restored.error, restored.reason};
}

} // namespace

RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, SaveQuestions &questions,
                       RekeyDelivery &delivery)
{
    const WgPeer peer = wg_peer(request.peer);
    // No field changes: the key alone, so the name, the comment and the
    // addresses stay as the router holds them. A dry run reads the endpoint as
    // the real run does.
    SaveRequest save{request.peer, request.iface.name, QString(), PeerFields(), QString()};
    RekeyResult result;
    try {
        const KeyPair keys = wg_generate_keypair();
        save.private_key = keys.priv_b64;
        result.public_key = keys.pub_b64;
        if (request.preshared_key)
            save.preshared_key = wg_generate_preshared_key();
    } catch (const std::exception &e) {
        result.saved.error = QString::fromUtf8(e.what());
        result.saved.reason = {FailureCause::None, result.saved.error, {}};
        return result;
    }
    result.preshared_key = !save.preshared_key.isEmpty() ? RekeyResult::PresharedKey::New
                           : peer.has_preshared_key      ? RekeyResult::PresharedKey::Removed
                                                         : RekeyResult::PresharedKey::None;
    // The router holds the client's host address as /32; its own interface
    // address carries the subnet's prefix.
    result.address = client_interface_address(peer.allowed_address, request.iface.address);
    const ClientEndpoint endpoint = client_endpoint(&api, request.host, request.iface.listen_port, request.endpoint);
    result.endpoint = endpoint.text;
    result.endpoint_error = endpoint.read_error;
    ConfigOptions options = request.options;
    options.preshared_key = save.preshared_key;
    result.configuration = client_configuration(save.private_key, result.address, request.iface.public_key,
                                                endpoint.text, options);

    if (request.dry_run) {
        save.dry_run = true;
        result.saved = save_peer(&api, save, questions);
        result.configuration.clear();
        if (result.saved.outcome == SaveResult::Outcome::Planned)
            result.outcome = RekeyResult::Outcome::Planned;
        return result;
    }
    result.write_error = delivery.prepare(result);
    if (!result.write_error.isEmpty()) {
        result.outcome = RekeyResult::Outcome::NotPrepared;
        return result;
    }
    result.saved = save_peer(&api, save, questions);
    if (result.saved.outcome != SaveResult::Outcome::Replaced) {
        delivery.drop();
        return result;
    }
    result.write_error = delivery.deliver(result);
    if (result.write_error.isEmpty()) {
        result.outcome = RekeyResult::Outcome::Rekeyed;
        return result;
    }
    const RouterResult back = set_old_key_back(api, request.peer, result.saved.peer, &result.peer_removed);
    result.outcome = back.ok ? RekeyResult::Outcome::KeyRestored : RekeyResult::Outcome::KeyLost;
    result.restore_error = back.error;
    result.restore_reason = back.reason;
    return result;
}

#include "rekey.h"

#include "address.h"
#include "keys.h"

#include <exception>

RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, SaveQuestions &questions)
{
    const WgPeer peer = wg_peer(request.peer);
    // The peer as the window loads it, with the private key left empty.
    SaveRequest save{request.peer, request.iface.name, QString(),
                     form_fields(peer.name, peer.comment, peer.allowed_address), QString()};
    RekeyResult result;
    ConfigOptions options = request.options;
    try {
        if (request.preshared_key)
            save.preshared_key = wg_generate_preshared_key();
    } catch (const std::exception &e) {
        result.saved.error = QString::fromUtf8(e.what());
        result.saved.reason = {FailureCause::None, result.saved.error, {}};
        return result;
    }
    options.preshared_key = save.preshared_key;
    save.dry_run = request.dry_run;
    result.saved = save_peer(&api, save, questions);
    // The router holds the client's host address as /32; its own interface
    // address carries the subnet's prefix.
    result.address = client_interface_address(peer.allowed_address, request.iface.address);
    const bool replaced = result.saved.outcome == SaveResult::Outcome::Replaced;
    // A dry run reads the endpoint as the real run does; it writes no configuration.
    if (replaced || result.saved.outcome == SaveResult::Outcome::Planned) {
        const ClientEndpoint endpoint = client_endpoint(&api, request.host, request.iface.listen_port, request.endpoint);
        result.endpoint = endpoint.text;
        result.endpoint_error = endpoint.read_error;
        if (replaced)
            result.configuration = client_configuration(result.saved.private_key, result.address,
                                                        request.iface.public_key, endpoint.text, options);
    }
    return result;
}

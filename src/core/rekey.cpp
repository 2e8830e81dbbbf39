#include "rekey.h"

#include "address.h"

RekeyResult rekey_peer(RouterApi &api, const RekeyRequest &request, SaveQuestions &questions)
{
    const WgPeer peer = wg_peer(request.peer);
    // The peer as the window loads it into its fields, with the private key left empty.
    const SaveRequest save{request.peer, request.iface.name, QString(), peer.allowed_address,
                           peer.comment, peer.name};
    RekeyResult result;
    result.saved = save_peer(&api, save, questions);
    // The router holds the client's host address as /32; its own interface
    // address carries the subnet's prefix.
    result.address = client_interface_address(peer.allowed_address, request.iface.address);
    if (result.saved.outcome == SaveResult::Outcome::Replaced)
        result.configuration = client_configuration(
            result.saved.private_key, result.address, request.iface.public_key,
            client_endpoint(&api, request.host, request.iface.listen_port, request.endpoint), request.options);
    return result;
}

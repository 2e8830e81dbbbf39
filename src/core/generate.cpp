#include "generate.h"

#include "address.h"
#include "peer_ops.h"
#include "peer_writes.h"
#include "registration.h"

#include <exception>

GeneratedClient generate_client(RouterApi *api, const GenerateRequest &request)
{
    GeneratedClient client;
    ConfigOptions options = request.options;
    try {
        client.keys = wg_generate_keypair();
        if (request.preshared_key)
            options.preshared_key = wg_generate_preshared_key();
    } catch (const std::exception &e) {
        client.failure = QString::fromUtf8(e.what());
        return client;
    }
    const ClientEndpoint endpoint = client_endpoint(api, request.host, request.server_port, request.endpoint);
    client.endpoint = endpoint.text;
    client.endpoint_error = endpoint.read_error;

    // Never allocated from a list of used addresses that could not be read:
    // the address handed out could be a peer's already.
    RouterRead<UsedAddresses> used{true, {}, {}, {}};
    const QString typed = request.typed_address.trimmed();
    const bool allocates = typed.isEmpty() && !ip_addresses(request.iface_addr).isEmpty();
    PeerFields fields;
    if (!request.name.isEmpty())
        fields.name = request.name;
    fields.comment = request.comment;
    if (!typed.isEmpty())
        fields.address = typed;
    if (api && (fields.name || fields.address)) {
        // The names come with the addresses, in the one read.
        const RouterRead<QList<RouterRecord>> peers = list_peer_names_and_addresses(*api, request.iface_name);
        if (peers.ok)
            client.refusal = check_peer_change(wg_peer_list(peers.value), WgPeer(), fields, request.iface_addr).refusal;
        used = {peers.ok, peer_ipv4_addresses(peers.value, request.iface_name), peers.error, peers.reason};
    } else {
        if (api && allocates)
            used = get_existing_peer_ips(*api, request.iface_name);
        client.refusal = check_peer_change({}, WgPeer(), fields, request.iface_addr).refusal;
    }
    if (!client.refusal.refused())
        client.refusal = dns_refusal(options.dns);
    if (client.refusal.refused()) {
        client.registration = GeneratedClient::Registration::Refused;
        return client;
    }
    const bool used_read = used.ok;
    // A host of each subnet the interface has, or none: a dual-stack client
    // without its IPv6 would lose IPv6 while the tunnel is up.
    QString full;
    if (used.ok && allocates)
        client.allocated = allocate_client(request.iface_addr, used.value, &full);
    client.error = used.error;
    client.reason = used.reason;
    // A typed host as the client's interface has it, with its subnet's prefix.
    if (allocates)
        client.address = client.allocated;
    else
        client.address = request.iface_addr.isEmpty() ? typed : client_interface_address(typed, request.iface_addr);

    if (api && !used_read) {
        client.registration = GeneratedClient::Registration::Failed;
    } else if (api && client.address.isEmpty()) {
        // A peer without an address routes nothing, and its configuration would have none.
        client.registration = GeneratedClient::Registration::Failed;
        client.error = allocates ? QStringLiteral("no free address left in %1").arg(full)
                                 : QStringLiteral("the client has no address");
    } else if (api) {
        const NewClientPeer peer{request.iface_name, client.allocated.isEmpty() ? QString() : request.iface_addr,
                                 client.keys.pub_b64, client.address, request.name, request.comment,
                                 options.preshared_key, client_fields(options, client.endpoint)};
        if (request.dry_run) {
            client.registration = GeneratedClient::Registration::Planned;
            client.plan = {registration_write(peer)};
            return client;
        }
        // A key just made is no peer's yet: nothing to look for before the add.
        const ClientRegistration registered = register_client(*api, peer);
        const PeerWrite &written = registered.added.written;
        client.registration = written.ok() ? GeneratedClient::Registration::Registered
                                           : GeneratedClient::Registration::NotAdded;
        client.peer = wg_peer(written.record);
        client.error = written.error;
        client.reason = written.reason;
        // Moved because another client took the address meanwhile.
        if (!client.allocated.isEmpty())
            client.allocated = registered.address;
        client.address = registered.address;
    }
    client.configuration = client_configuration(client.keys.priv_b64, client.address,
                                                request.server_pub, client.endpoint, options);
    return client;
}

RouterResult look_up_added_client(RouterApi &api, GeneratedClient &client)
{
    const RouterRead<std::optional<WgPeer>> found = as_peer(find_peer_by_pub(api, client.keys.pub_b64));
    if (!found.ok)
        return {false, found.error, found.reason};
    if (found.value) {
        client.registration = GeneratedClient::Registration::Registered;
        client.peer = *found.value;
    }
    return {true, QString(), {}};
}

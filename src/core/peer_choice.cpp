#include "peer_choice.h"

#include "router_view.h"

PeerChoice choose_peer(const QList<WgPeer> &peers, const QString &name_or_key)
{
    const QString wanted = name_or_key.trimmed();
    PeerChoice choice;
    choice.outcome = PeerChoice::Outcome::NotFound;
    choice.iface_peers = peers;
    if (wanted.isEmpty())
        return choice;
    const auto found = [&choice](const WgPeer &peer) {
        choice.outcome = PeerChoice::Outcome::Found;
        choice.found = peer;
        choice.peer = listed_peer(peer);
        return choice;
    };
    for (const WgPeer &peer : peers)
        if (peer.public_key == wanted)
            return found(peer);
    const bool in_comments = names_in_comments(peers);
    QList<WgPeer> matches;
    for (const WgPeer &peer : peers)
        if (peer_name(peer, in_comments) == wanted)
            matches.append(peer);
    if (matches.size() == 1)
        return found(matches.constFirst());
    if (matches.size() > 1) {
        choice.outcome = PeerChoice::Outcome::Ambiguous;
        for (const WgPeer &peer : matches)
            choice.matches.append(listed_peer(peer));
    }
    return choice;
}

RouterRead<QList<PeerChoice>> find_peers(RouterApi &api, const QString &iface_name, const QStringList &names)
{
    const RouterRead<QList<WgPeer>> peers = as_peers(list_peers(api, iface_name));
    if (!peers.ok)
        return {false, {}, peers.error, peers.reason};
    QList<PeerChoice> choices;
    for (const QString &name : names)
        choices.append(choose_peer(peers.value, name));
    return {true, choices, QString(), {}};
}

PeerRemoval remove_peer(RouterApi &api, const WgPeer &peer, bool dry_run)
{
    const QString &id = peer.id;
    PeerRemoval removal;
    if (id.isEmpty()) {
        removal.error = QStringLiteral("the peer has no id");
        return removal;
    }
    removal.plan = {peer_remove_write(id)};
    if (dry_run) {
        removal.ok = true;
        return removal;
    }
    static_cast<RouterResult &>(removal) = delete_peer_on_router(api, id);
    return removal;
}

PeerRemoval remove_peer(RouterApi &api, const PeerChoice &chosen, bool dry_run)
{
    return remove_peer(api, chosen.found, dry_run);
}

QString chosen_preshared_key(const PeerChoice &chosen)
{
    return preshared_key_of(chosen.found);
}

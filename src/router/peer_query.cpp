#include "peer_query.h"

#include "peer_attributes.h"
#include "routeros_client.h"

namespace {

const QString WG_PEERS = QStringLiteral("/interface/wireguard/peers");

RouterRead<std::optional<RouterRecord>> first_where(RouterApi &api, const QString &query_word)
{
    return checked_read<std::optional<RouterRecord>>([&]() -> std::optional<RouterRecord> {
        const QList<RouterRecord> found = print_where(api, WG_PEERS, {query_word});
        if (found.isEmpty())
            return std::nullopt;
        return found.first();
    });
}

} // namespace

QList<RouterRecord> print_where(RouterApi &api, const QString &path, const QStringList &query_words)
{
    return api.print(path, query_words).items;
}

RouterRead<std::optional<RouterRecord>> query_peer_by_pub(RouterApi &api, const QString &pub_b64)
{
    return first_where(api, QStringLiteral("?public-key=") + pub_b64.trimmed());
}

RouterRead<std::optional<RouterRecord>> query_peer_by_id(RouterApi &api, const QString &peer_id)
{
    return first_where(api, QStringLiteral("?.id=") + peer_id);
}

RouterRead<int> count_peers_with_address(RouterApi &api, const QString &iface_name,
                                         const QString &allowed_address)
{
    return checked_read<int>([&] {
        const ApiPool::Reply reply =
            api.print(WG_PEERS, {QStringLiteral("?interface=") + iface_name,
                                 QStringLiteral("?allowed-address=") + allowed_address,
                                 QStringLiteral("=count-only=")});
        bool number = false;
        const int count = reply.done.value(QStringLiteral("ret")).toInt(&number);
        if (!number)
            throw RouterError(QStringLiteral("invalid api reply: count-only returned no number"));
        return count;
    });
}

RouterRead<QList<RouterRecord>> query_peer_addresses(RouterApi &api, const QString &iface_name)
{
    return checked_read<QList<RouterRecord>>([&] {
        return print_where(api, WG_PEERS,
                           {QStringLiteral("?interface=") + iface_name,
                            QStringLiteral("=.proplist=.id,interface,allowed-address")});
    });
}

NewPeerWrite add_new_peer(RouterApi &api, const QString &iface_name, const QString &pub_b64,
                          const QString &allowed_addr, const QString &name, const QString &comment,
                          const AttributeList &extra)
{
    const AttributeList attrs = new_peer_attributes(iface_name, pub_b64, allowed_addr, name, comment, extra);
    using Failure = NewPeerWrite::Failure;
    const auto failed = [](const QString &error, Failure failure) {
        return NewPeerWrite{{PeerWrite::Outcome::Failed, RouterRecord(), error}, failure};
    };
    try {
        AttributeList sent = attrs;
        const QString id = add_peer_item(api, &sent);
        // What the router was told, and the id it gave: enough to name the
        // peer without reading it back.
        RouterRecord record;
        for (const auto &attr : std::as_const(sent))
            record.insert(attr.first, attr.second);
        record.insert(peer_attr::id, id);
        return {{PeerWrite::Outcome::Added, record, QString()}, Failure::None};
    } catch (const RouterError &e) {
        switch (e.kind()) {
        case RouterError::Kind::Failed:
            return failed(e.text(), Failure::NotSent);
        case RouterError::Kind::Refused:
            return failed(e.text(), Failure::NotApplied);
        case RouterError::Kind::ReplyLost:
            break;
        }
        // It may have been applied; a read, unlike the add, is safe to send again.
        const RouterRead<std::optional<RouterRecord>> found = query_peer_by_pub(api, pub_b64);
        if (found.ok && found.value)
            return {{PeerWrite::Outcome::Added, *found.value, QString()}, Failure::None};
        return failed(e.text(), found.ok ? Failure::NotApplied : Failure::Unknown);
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()), Failure::Unknown);
    }
}

KeyChange change_peer_key(RouterApi &api, const QString &peer_id, const QString &pub_b64,
                          const QString &preshared_key, const AttributeList &also)
{
    using Outcome = KeyChange::Outcome;
    const auto read_back = [&](const QString &error) -> KeyChange {
        const RouterRead<std::optional<RouterRecord>> found = query_peer_by_id(api, peer_id);
        if (!found.ok)
            return {Outcome::Failed, RouterRecord(),
                    error + QStringLiteral(" (the key may have been changed all the same: ") + found.error
                        + QLatin1Char(')')};
        if (!found.value)
            return {Outcome::Failed, RouterRecord(),
                    error + QStringLiteral(" (the router no longer lists the peer %1)").arg(peer_id)};
        if (record_value(*found.value, peer_attr::public_key, peer_attr::public_key_spaced).trimmed()
            != pub_b64.trimmed())
            return {Outcome::Failed, *found.value,
                    error + QStringLiteral(" (the peer still has its old key)")};
        return {Outcome::Changed, *found.value, QString()};
    };
    try {
        api.set(WG_PEERS, peer_id,
                AttributeList{{peer_attr::public_key, pub_b64}, {peer_attr::preshared_key, preshared_key}} + also);
    } catch (const RouterError &e) {
        if (e.kind() == RouterError::Kind::Refused)
            return {Outcome::Refused, RouterRecord(), e.text()};
        if (e.kind() == RouterError::Kind::ReplyLost)
            return read_back(e.text());
        return {Outcome::Failed, RouterRecord(), e.text()};
    } catch (const std::exception &e) {
        return {Outcome::Failed, RouterRecord(), QString::fromUtf8(e.what())};
    }
    // Applied for certain (the router said so); a failed read back only leaves the record out.
    return {Outcome::Changed, query_peer_by_id(api, peer_id).value.value_or(RouterRecord()), QString()};
}

#include "peer_query.h"

#include "routeros_client.h"

#include <exception>

namespace {

const QString WG_PEERS = QStringLiteral("/interface/wireguard/peers");

} // namespace

QList<RouterRecord> print_where(ApiPool &pool, const QString &path, const QStringList &query_words)
{
    return pool.talk(QStringList{path + QStringLiteral("/print")} + query_words).items;
}

RouterRead<std::optional<RouterRecord>> query_peer_by_pub(ApiPool &pool, const QString &pub_b64)
{
    try {
        const QList<RouterRecord> found =
            print_where(pool, WG_PEERS, {QStringLiteral("?public-key=") + pub_b64.trimmed()});
        if (found.isEmpty())
            return {true, std::nullopt, QString()};
        return {true, found.first(), QString()};
    } catch (const std::exception &e) {
        return {false, std::nullopt, QString::fromUtf8(e.what())};
    }
}

NewPeerWrite add_new_peer(ApiPool &pool, const QString &iface_name, const QString &pub_b64,
                          const QString &allowed_addr, const QString &name, const QString &comment,
                          const AttributeList &extra)
{
    const AttributeList attrs = new_peer_attributes(iface_name, pub_b64, allowed_addr, name, comment, extra);
    using Failure = NewPeerWrite::Failure;
    const auto failed = [](const QString &error, Failure failure) {
        return NewPeerWrite{{PeerWrite::Outcome::Failed, RouterRecord(), error}, failure};
    };
    try {
        const QString id = pool.get_api()->add(WG_PEERS, attrs);
        // What the router was told, and the id it gave: enough to name the
        // peer without reading it back.
        RouterRecord record;
        for (const auto &attr : attrs)
            record.insert(attr.first, attr.second);
        record.insert(QStringLiteral(".id"), id);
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
        const RouterRead<std::optional<RouterRecord>> found = query_peer_by_pub(pool, pub_b64);
        if (found.ok && found.value)
            return {{PeerWrite::Outcome::Added, *found.value, QString()}, Failure::None};
        return failed(e.text(), found.ok ? Failure::NotApplied : Failure::Unknown);
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()), Failure::Unknown);
    }
}

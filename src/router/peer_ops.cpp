#include "peer_ops.h"

#include "address.h"
#include "routeros_client.h"

#include <QStringList>

#include <exception>
#include <utility>

namespace {

const QString WG_INTERFACES = QStringLiteral("/interface/wireguard");
const QString WG_PEERS = QStringLiteral("/interface/wireguard/peers");
const QString IP_ADDRESSES = QStringLiteral("/ip/address");
const QString IP_CLOUD = QStringLiteral("/ip/cloud");

const QString INTERFACE = QStringLiteral("interface");

// Runs `operation`; any failure becomes `fallback`. The callers report empty
// results themselves, so nothing here may escape.
template <typename Result, typename Operation>
Result or_fallback(Result fallback, Operation &&operation)
{
    try {
        return std::forward<Operation>(operation)();
    } catch (...) {
        return fallback;
    }
}

// Exact comparison; a record without the attribute is on no interface at all.
bool on_interface(const RouterRecord &record, const QString &iface_name)
{
    const auto it = record.constFind(INTERFACE);
    return it != record.constEnd() && *it == iface_name;
}

QString public_key(const RouterRecord &record)
{
    return record_value(record, QStringLiteral("public-key"), QStringLiteral("public key"));
}

std::optional<RouterRecord> first_with_key(const QList<RouterRecord> &peers, const QString &pub_b64)
{
    const QString wanted = pub_b64.trimmed();
    for (const RouterRecord &peer : peers)
        if (public_key(peer).trimmed() == wanted)
            return peer;
    return std::nullopt;
}

} // namespace

QList<RouterRecord> list_wg_interfaces(RouterApi &api)
{
    return or_fallback(QList<RouterRecord>(), [&] { return api.read_all(WG_INTERFACES); });
}

QList<RouterRecord> list_peers(RouterApi &api, const QString &iface_name)
{
    return or_fallback(QList<RouterRecord>(), [&] {
        const QList<RouterRecord> peers = api.read_all(WG_PEERS);
        if (iface_name.isEmpty())
            return peers;
        QList<RouterRecord> kept;
        for (const RouterRecord &peer : peers)
            if (on_interface(peer, iface_name))
                kept.append(peer);
        return kept;
    });
}

std::optional<QString> get_interface_address(RouterApi &api, const QString &iface_name)
{
    return or_fallback(std::optional<QString>(), [&]() -> std::optional<QString> {
        const QString wanted = iface_name.trimmed();
        for (const RouterRecord &record : api.read_all(IP_ADDRESSES)) {
            if (record.value(INTERFACE).trimmed() != wanted)
                continue;
            // An empty address is none: the window then says that none was found.
            const QString address = record.value(QStringLiteral("address"));
            if (address.isEmpty())
                return std::nullopt;
            return address;
        }
        return std::nullopt;
    });
}

std::optional<QString> get_router_public_address(RouterApi &api)
{
    return or_fallback(std::optional<QString>(), [&]() -> std::optional<QString> {
        const QList<RouterRecord> items = api.read_all(IP_CLOUD);
        if (items.isEmpty())
            return std::nullopt;
        const QString address = record_value(items.first(), QStringLiteral("public-address"),
                                             QStringLiteral("public address"));
        if (address.isEmpty())
            return std::nullopt;
        return address;
    });
}

std::optional<RouterRecord> add_peer_to_router(RouterApi &api, const QString &iface_name,
                                               const QString &pub_b64, const QString &allowed_addr,
                                               const QString &name, const QString &comment)
{
    // The list read here is gone before the second read: two lists of a large
    // router at once would double the peak memory.
    if (auto existing = first_with_key(
            or_fallback(QList<RouterRecord>(), [&] { return api.read_all(WG_PEERS); }), pub_b64))
        return existing;

    return or_fallback(std::optional<RouterRecord>(), [&] {
        AttributeList attrs{{INTERFACE, iface_name}, {QStringLiteral("public-key"), pub_b64}};
        if (!allowed_addr.isEmpty())
            attrs.append({QStringLiteral("allowed-address"), allowed_addr});
        if (!comment.isEmpty())
            attrs.append({QStringLiteral("comment"), comment});
        if (!name.isEmpty())
            attrs.append({QStringLiteral("name"), name});
        api.add(WG_PEERS, attrs);
        return first_with_key(api.read_all(WG_PEERS), pub_b64);
    });
}

RouterResult delete_peer_on_router(RouterApi &api, const QString &peer_id)
{
    try {
        api.remove(WG_PEERS, peer_id);
        return {true, QString()};
    } catch (const std::exception &e) {
        return {false, QString::fromUtf8(e.what())};
    } catch (...) {
        return {false, QStringLiteral("Неизвестна грешка")};
    }
}

bool update_peer_on_router(RouterApi &api, const QString &peer_id, const AttributeList &fields)
{
    if (fields.isEmpty())
        return false;
    return or_fallback(false, [&] {
        api.set(WG_PEERS, peer_id, fields);
        return true;
    });
}

std::optional<RouterRecord> find_peer_by_pub(RouterApi &api, const QString &pub_b64)
{
    return or_fallback(std::optional<RouterRecord>(),
                       [&] { return first_with_key(api.read_all(WG_PEERS), pub_b64); });
}

QSet<quint32> get_existing_peer_ips(RouterApi &api, const QString &iface_name)
{
    QSet<quint32> used;
    try {
        for (const RouterRecord &peer : api.read_all(WG_PEERS)) {
            if (!on_interface(peer, iface_name))
                continue;
            const QString assigned = record_value(peer, QStringLiteral("allowed-address"),
                                                  QStringLiteral("allowed-addresses"));
            for (const QString &raw : assigned.split(QLatin1Char(','))) {
                const QString piece = raw.trimmed();
                if (piece.isEmpty())
                    continue;
                // IPv6 pieces and anything that is not an address add nothing.
                if (const auto address = parse_ipv4_interface(piece))
                    used.insert(address->address);
            }
        }
    } catch (...) {
        // The addresses collected so far are still in use; the caller needs no more.
    }
    return used;
}

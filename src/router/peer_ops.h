#pragma once

// Every read and write of router data. None of these throws: a failure of the
// API client becomes an empty list, no value or false.

#include "router_record.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class RouterApi;

struct RouterResult {
    bool ok = false;
    QString error; // the failure's description when !ok
};

QList<RouterRecord> list_wg_interfaces(RouterApi &api);
QList<RouterRecord> list_peers(RouterApi &api, const QString &iface_name);
std::optional<QString> get_interface_address(RouterApi &api, const QString &iface_name);
std::optional<QString> get_router_public_address(RouterApi &api);
std::optional<RouterRecord> add_peer_to_router(RouterApi &api, const QString &iface_name,
                                               const QString &pub_b64, const QString &allowed_addr,
                                               const QString &name = QString(),
                                               const QString &comment = QString());
RouterResult delete_peer_on_router(RouterApi &api, const QString &peer_id);
bool update_peer_on_router(RouterApi &api, const QString &peer_id, const AttributeList &fields);
std::optional<RouterRecord> find_peer_by_pub(RouterApi &api, const QString &pub_b64);
QSet<quint32> get_existing_peer_ips(RouterApi &api, const QString &iface_name);

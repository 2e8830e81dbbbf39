#include "entry_labels.h"

#include "peer_attributes.h"
#include "router_view.h"

#include <QCoreApplication>

QString record_public_key(const RouterRecord &record)
{
    return record_value(record, peer_attr::public_key, peer_attr::public_key_spaced);
}

QString record_listen_port(const RouterRecord &record)
{
    return record_value(record, QStringLiteral("listen-port"), QStringLiteral("listen port"),
                        QStringLiteral("51820"));
}

QString record_allowed_address(const RouterRecord &record)
{
    return record_value(record, peer_attr::allowed_address, peer_attr::allowed_addresses);
}

QString iface_entry_label(const RouterRecord &iface)
{
    QString name = iface.value(QStringLiteral("name"));
    if (name.isEmpty())
        name = QCoreApplication::translate("EntryLabels", "<без име>");
    return name + QStringLiteral("  |  ") + record_public_key(iface).left(8)
           + QStringLiteral("...  |  ") + record_listen_port(iface);
}

QString peer_box_name(const RouterRecord &peer)
{
    const WgPeer listed = wg_peer(peer);
    for (const QString &value : {peer_name(peer, true), listed.comment})
        if (!value.isEmpty())
            return QStringLiteral("„%1“").arg(value);
    return listed.id;
}

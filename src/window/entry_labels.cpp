#include "entry_labels.h"

#include "peer_values.h"

#include <QCoreApplication>

// An interface and a peer spell their key alike: read as an interface's.
QString record_public_key(const RouterRecord &record)
{
    return wg_interface(record).public_key;
}

QString record_listen_port(const RouterRecord &record)
{
    return wg_interface(record).listen_port;
}

QString iface_entry_label(const RouterRecord &iface)
{
    QString name = wg_interface(iface).name;
    if (name.isEmpty())
        name = QCoreApplication::translate("EntryLabels", "<без име>");
    return name + QStringLiteral("  |  ") + record_public_key(iface).left(8)
           + QStringLiteral("...  |  ") + record_listen_port(iface);
}

QString peer_box_name(const WgPeer &peer)
{
    for (const QString &value : {peer_name(peer, true), peer.comment})
        if (!value.isEmpty())
            return QStringLiteral("„%1“").arg(value);
    return peer.id;
}

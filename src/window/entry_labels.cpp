#include "entry_labels.h"

#include "peer_values.h"

#include <QCoreApplication>

QString iface_entry_label(const WgInterface &iface)
{
    const QString name =
        iface.name.isEmpty() ? QCoreApplication::translate("EntryLabels", "<без име>") : iface.name;
    return name + QStringLiteral("  |  ") + iface.public_key.left(8) + QChar(0x2026) + QStringLiteral("  |  ")
           + iface.listen_port;
}

QString peer_box_name(const WgPeer &peer)
{
    for (const QString &value : {peer_name(peer, true), peer.comment})
        if (!value.isEmpty())
            return QCoreApplication::translate("EntryLabels", "„%1“").arg(value);
    return peer.id;
}

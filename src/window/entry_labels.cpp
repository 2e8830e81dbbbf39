#include "entry_labels.h"

#include <QCoreApplication>

QString record_public_key(const RouterRecord &record)
{
    return record_value(record, QStringLiteral("public-key"), QStringLiteral("public key"));
}

QString record_listen_port(const RouterRecord &record)
{
    return record_value(record, QStringLiteral("listen-port"), QStringLiteral("listen port"),
                        QStringLiteral("51820"));
}

QString record_allowed_address(const RouterRecord &record)
{
    return record_value(record, QStringLiteral("allowed-address"),
                        QStringLiteral("allowed-addresses"));
}

QString iface_entry_label(const RouterRecord &iface)
{
    QString name = iface.value(QStringLiteral("name"));
    if (name.isEmpty())
        name = QCoreApplication::translate("EntryLabels", "<без име>");
    return name + QStringLiteral("  |  ") + record_public_key(iface).left(8)
           + QStringLiteral("...  |  ") + record_listen_port(iface);
}

QString peer_entry_label(const RouterRecord &peer)
{
    QString name = peer.value(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        name = QCoreApplication::translate("EntryLabels", "<no name>");
    const QString separator = QStringLiteral(" | ");
    return name + separator + peer.value(QStringLiteral("comment")).trimmed() + separator
           + record_allowed_address(peer) + separator + record_public_key(peer).left(8)
           + QStringLiteral("...");
}

#include "address.h"
#include "keys.h"
#include "main_window.h"
#include "output_flow.h"
#include "peer_ops.h"
#include "routeros_client.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVariant>

#include <exception>

namespace {

// The first free address of the interface's subnet, written into the address
// field; empty when the interface has no IPv4 address or no free host.
QString allocate_into_field(MainWindow &w)
{
    if (w.iface_addr.isEmpty())
        return QString();
    QSet<quint32> used;
    if (w.api && is_ipv4_interface_address(w.iface_addr))
        used = get_existing_peer_ips(*w.api, w.interface_name);
    const QString address = allocate_client_address(w.iface_addr, used);
    if (!address.isEmpty())
        w.peer_allowed->setText(address);
    return address;
}

// Reloads the peer list and makes the new peer's entry current, which loads
// it into the fields unless it is already the current entry 0.
void select_peer_after_reload(MainWindow &w, const RouterRecord &peer)
{
    w.populate_peers_for_iface(w.interface_name);
    const QString key =
        record_value(peer, QStringLiteral("public-key"), QStringLiteral("public key")).trimmed();
    for (int i = 0; i < w.peers_combo->count(); ++i) {
        const QVariant data = w.peers_combo->itemData(i);
        if (!data.isValid())
            continue;
        const RouterRecord entry = data.value<RouterRecord>();
        if (record_value(entry, QStringLiteral("public-key"), QStringLiteral("public key")).trimmed()
            == key) {
            w.peers_combo->setCurrentIndex(i);
            return;
        }
    }
}

// Adds the new client as a peer of the chosen interface. Returns the
// registration message of the final text.
QString register_peer(MainWindow &w, const QString &pub_b64, const QString &client_address)
{
    try {
        const QString name = w.peer_name->text().trimmed();
        const auto comment =
            MainWindow::_compose_comment(w.peer_comment->text().trimmed(), client_address);
        const auto peer = add_peer_to_router(*w.api, w.interface_name, pub_b64, client_address, name,
                                             comment.value_or(QString()));
        if (!peer)
            return QStringLiteral("Peer не можа да бъде добавен/намерен.");
        w.current_peer = *peer;
        try {
            select_peer_after_reload(w, *peer);
        } catch (...) {
            // The peer is registered; a list that cannot be shown again costs nothing more.
        }
        w.update_btn->setEnabled(true);
        return QStringLiteral("Peer създаден/наличен в MikroTik.");
    } catch (const std::exception &e) {
        return QStringLiteral("Неуспешно добавяне/намиране на peer: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

void MainWindow::on_generate()
{
    const bool local_only = !api;
    if (local_only)
        QMessageBox::information(this, QStringLiteral("Липсва връзка"),
                                 QStringLiteral("Няма връзка към рутера. Ще бъде генерирана локална "
                                                "конфигурация; peer няма да бъде добавен на MikroTik."));
    try {
        const KeyPair keys = wg_generate_keypair();
        private_key_input->setText(keys.priv_b64);
        peer_pub->setText(keys.pub_b64);
        peer_comment->setText(QStringLiteral("Генериран от Peerloom"));
        const QString server_key = server_pub;
        const QString endpoint = client_endpoint();
        QString client_address = allocate_into_field(*this);
        if (client_address.isEmpty())
            client_address = peer_allowed->text().trimmed();
        current_peer.clear();

        QString done_text;
        if (local_only)
            done_text = QStringLiteral(
                "Създадох локална конфигурация и QR (peer не беше добавен - няма връзка).");
        else
            done_text = QStringLiteral("Създадох ключове и конфигурация. ") +
                        register_peer(*this, keys.pub_b64, client_address);

        show_conf_and_qr(
            build_config_from_fields(*this, keys.priv_b64, client_address, server_key, endpoint));
        _enable_conf_actions(true);
        QMessageBox::information(this, QStringLiteral("Готово"), done_text);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Грешка"), QString::fromUtf8(e.what()));
    }
}

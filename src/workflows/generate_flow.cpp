#include "address.h"
#include "entry_labels.h"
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
// field; an empty address when the interface has no IPv4 address or no free
// host. Addresses are never handed out from a list that could not be read:
// that gives no address and the read's failure.
RouterRead<QString> allocate_into_field(MainWindow &w)
{
    if (w.iface_addr.isEmpty())
        return {true, QString(), QString()};
    QSet<quint32> used;
    if (w.api && is_ipv4_interface_address(w.iface_addr)) {
        RouterRead<QSet<quint32>> read = read_existing_peer_ips(*w.api, w.interface_name);
        if (!read.ok)
            return {false, QString(), read.error};
        used = std::move(read.value);
    }
    const QString address = allocate_client_address(w.iface_addr, used);
    if (!address.isEmpty())
        w.peer_allowed->setText(address);
    return {true, address, QString()};
}

// Reloads the peer list and makes the new peer's entry current, which loads
// it into the fields unless it is already the current entry 0.
void select_peer_after_reload(MainWindow &w, const RouterRecord &peer)
{
    w.populate_peers_for_iface(w.interface_name);
    const QString key = record_public_key(peer).trimmed();
    for (int i = 0; i < w.peers_combo->count(); ++i) {
        const QVariant data = w.peers_combo->itemData(i);
        if (data.userType() == qMetaTypeId<RouterRecord>()
            && record_public_key(data.value<RouterRecord>()).trimmed() == key) {
            w.peers_combo->setCurrentIndex(i);
            return;
        }
    }
}

const QString REGISTRATION_FAILED = QStringLiteral("Неуспешно добавяне/намиране на peer: ");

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
        return REGISTRATION_FAILED + QString::fromUtf8(e.what());
    }
}

} // namespace

void MainWindow::on_generate()
{
    const ApiPool::Action action(api_pool.get());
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
        const RouterRead<QString> allocated = allocate_into_field(*this);
        QString client_address = allocated.value;
        if (client_address.isEmpty())
            client_address = peer_allowed->text().trimmed();
        current_peer.clear();

        QString done_text;
        if (local_only)
            done_text = QStringLiteral(
                "Създадох локална конфигурация и QR (peer не беше добавен - няма връзка).");
        else if (!allocated.ok)
            done_text = QStringLiteral("Създадох ключове и конфигурация. ") + REGISTRATION_FAILED +
                        allocated.error;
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

#include "address.h"
#include "keys.h"
#include "main_window.h"
#include "peer_ops.h"
#include "peer_request.h"
#include "router_record.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

#include <exception>
#include <optional>

namespace {

const QString ERROR_TITLE = QStringLiteral("Грешка");
const QString SUCCESS_TITLE = QStringLiteral("Успех");
const QString DONE_TITLE = QStringLiteral("Готово");

// Runs `step`; a failure it lets through ends it with a critical box: `prefix`
// and the failure's description.
template <typename Step>
void guarded(MainWindow &w, const QString &prefix, Step &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        QMessageBox::critical(&w, ERROR_TITLE, prefix + QString::fromUtf8(e.what()));
    }
}

// The question asked for an empty private key field. On Yes the new pair is
// put into the key fields and returned; otherwise the user is told the save
// was cancelled and there is no pair.
std::optional<KeyPair> offer_new_keys(MainWindow &w)
{
    const auto answer = QMessageBox::question(
        &w, QStringLiteral("Генериране на ключове"),
        QStringLiteral("Липсва PrivateKey. Желаете ли да генерирам нови ключове?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        QMessageBox::information(&w, QStringLiteral("Отказ"),
                                 QStringLiteral("Операцията е отменена."));
        return std::nullopt;
    }
    KeyPair pair = wg_generate_keypair();
    w.private_key_input->setText(pair.priv_b64);
    w.peer_pub->setText(pair.pub_b64);
    return pair;
}

// Without a router only the configuration is rebuilt. An invalid private key
// is kept silently: the configuration shows what the user typed.
void refresh_locally(MainWindow &w)
{
    QString private_key = w.private_key_input->text().trimmed();
    if (private_key.isEmpty()) {
        const auto pair = offer_new_keys(w);
        if (!pair)
            return;
        private_key = pair->priv_b64;
    }
    if (const auto pub = wg_pub_from_priv_b64(private_key))
        w.peer_pub->setText(*pub);
    w._refresh_conf_and_qr(private_key, w.peer_allowed->text().trimmed());
    QMessageBox::information(
        &w, DONE_TITLE,
        QStringLiteral("Локалната конфигурация беше обновена (няма връзка към рутера)."));
}

// The peer fields as the save found them, read once.
struct PeerForm {
    RouterRecord loaded;
    QString private_key;
    QString address;
    QString comment;
    QString name;
};

PeerForm read_form(const MainWindow &w)
{
    return {w.current_peer, w.private_key_input->text().trimmed(),
            w.peer_allowed->text().trimmed(), w.peer_comment->text().trimmed(),
            w.peer_name->text().trimmed()};
}

PeerWrite add_client_peer(MainWindow &w, const PeerForm &form, const QString &client_pub)
{
    return add_peer(*w.api, w.interface_name, client_pub, form.address, form.name,
                    MainWindow::_compose_comment(form.comment, form.address).value_or(QString()));
}

// The configuration of a saved peer that was loaded from the router. The
// router holds a client's host address as /32; the client's own interface
// address carries the subnet's prefix.
void refresh_saved_conf(MainWindow &w, const PeerForm &form, const QString &iface_addr)
{
    w._refresh_conf_and_qr(form.private_key, client_interface_address(form.address, iface_addr));
}

void create_peer(MainWindow &w, const PeerForm &form, const QString &client_pub)
{
    const PeerWrite added = add_client_peer(w, form, client_pub);
    if (!added.ok()) {
        QMessageBox::critical(&w, ERROR_TITLE, QStringLiteral("Не успях да създам peer."));
        return;
    }
    w.current_peer = added.record;
    w.peer_comment->setText(added.record.value(QStringLiteral("comment")));
    w.peer_allowed->setText(form.address);
    QMessageBox::information(&w, SUCCESS_TITLE, QStringLiteral("Peer-ът беше създаден успешно."));
    w.populate_peers_for_iface(w.interface_name);
    w._refresh_conf_and_qr(form.private_key, form.address);
}

// The replacement could not be added, so the old peer goes back and the
// client keeps its access. Its list entry and current_peer take the restored
// record, whose id is new.
void restore_replaced_peer(MainWindow &w, const RouterRecord &old_peer, const QString &add_error)
{
    const PeerWrite restored = restore_peer(*w.api, old_peer);
    if (!restored.ok()) {
        QMessageBox::critical(
            &w, ERROR_TITLE,
            QStringLiteral("Не успях да създам новия peer след изтриване: ") + add_error +
                QStringLiteral("\nСтарият peer също не можа да бъде възстановен и вече го няма на "
                               "рутера: ") +
                restored.error);
        return;
    }
    const QString old_id = record_value(old_peer, QStringLiteral(".id"), QStringLiteral("id"));
    for (int i = 0; i < w.peers_combo->count(); ++i) {
        const QVariant data = w.peers_combo->itemData(i);
        if (data.userType() == qMetaTypeId<RouterRecord>()
            && record_value(data.value<RouterRecord>(), QStringLiteral(".id"), QStringLiteral("id"))
                   == old_id)
            w.peers_combo->setItemData(i, QVariant::fromValue(restored.record));
    }
    w.current_peer = restored.record;
    QMessageBox::critical(&w, ERROR_TITLE,
                          QStringLiteral("Не успях да създам новия peer след изтриване."));
}

void replace_peer(MainWindow &w, const PeerForm &form, const QString &peer_id,
                  const QString &client_pub)
{
    const auto agreed = QMessageBox::question(
        &w, QStringLiteral("Смяна на ключове"),
        QStringLiteral("Промяната на публичния ключ ще премахне стария peer и ще създаде нов. "
                       "Продължавате ли?"),
        QMessageBox::Yes | QMessageBox::No);
    if (agreed != QMessageBox::Yes)
        return;

    const RouterResult removed = delete_peer_on_router(*w.api, peer_id);
    if (!removed.ok) {
        QMessageBox::critical(&w, ERROR_TITLE,
                              QStringLiteral("Не успях да изтрия стария peer: ") + removed.error);
        return;
    }

    guarded(w, QStringLiteral("Неуспешно създаване на нов peer: "), [&] {
        const PeerWrite added = add_client_peer(w, form, client_pub);
        if (!added.ok()) {
            restore_replaced_peer(w, form.loaded, added.error);
            return;
        }
        const QString iface_addr = w.iface_addr;
        w.current_peer = added.record;
        QMessageBox::information(&w, SUCCESS_TITLE,
                                 QStringLiteral("Peer-ът беше заменен успешно с нов public key."));
        w.populate_peers_for_iface(w.interface_name);
        refresh_saved_conf(w, form, iface_addr);
    });
}

// The list is not reloaded: its labels keep the values from before the save.
void update_peer(MainWindow &w, const PeerForm &form, const QString &peer_id,
                 const QString &old_pub)
{
    guarded(w, QStringLiteral("Неуспешно обновяване на peer: "), [&] {
        const AttributeList request = peer_update_request(
            form.address, MainWindow::_compose_comment(form.comment, form.address), form.name);
        if (!update_peer_on_router(*w.api, peer_id, request)) {
            QMessageBox::information(
                &w, DONE_TITLE,
                QStringLiteral("Няма промени или обновяването не беше успешно."));
            return;
        }
        QMessageBox::information(&w, SUCCESS_TITLE,
                                 QStringLiteral("Peer-ът беше обновен успешно."));
        refresh_saved_conf(w, form, w.iface_addr);
        const auto stored = find_peer_by_pub(*w.api, old_pub);
        if (!stored)
            return;
        w.current_peer = *stored;
        w.peer_comment->setText(stored->value(QStringLiteral("comment")).trimmed());
        w.peer_allowed->setText(record_value(*stored, QStringLiteral("allowed-address"),
                                             QStringLiteral("allowed-addresses"), form.address));
    });
}

// Create, replace or update, decided by the loaded peer and the client's key.
void save_on_router(MainWindow &w)
{
    PeerForm form = read_form(w);
    QString client_pub;
    if (form.private_key.isEmpty()) {
        const auto pair = offer_new_keys(w);
        if (!pair)
            return;
        form.private_key = pair->priv_b64;
        client_pub = pair->pub_b64;
    } else {
        const auto derived = wg_pub_from_priv_b64(form.private_key);
        if (!derived) {
            QMessageBox::critical(
                &w, ERROR_TITLE,
                QStringLiteral("Невалиден PrivateKey (очакват се 32 байта, base64)."));
            return;
        }
        client_pub = *derived;
    }

    if (form.loaded.isEmpty()) {
        create_peer(w, form, client_pub);
        return;
    }

    const QString peer_id = record_value(form.loaded, QStringLiteral(".id"), QStringLiteral("id"));
    if (peer_id.isEmpty()) {
        QMessageBox::warning(&w, QStringLiteral("Няма id"),
                             QStringLiteral("Не мога да намеря идентификатора на peer."));
        return;
    }

    const QString old_pub =
        record_value(form.loaded, QStringLiteral("public-key"), QStringLiteral("public key"))
            .trimmed();
    if (client_pub != old_pub)
        replace_peer(w, form, peer_id, client_pub);
    else
        update_peer(w, form, peer_id, old_pub);
}

} // namespace

void MainWindow::on_update_peer()
{
    const ApiPool::Action action(api_pool.get());
    if (!api) {
        guarded(*this, QStringLiteral("Не успях да обновя локално: "),
                [this] { refresh_locally(*this); });
        return;
    }
    guarded(*this, QStringLiteral("Не успях да обновя peer: "), [this] { save_on_router(*this); });
}

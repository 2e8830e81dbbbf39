#include "address.h"
#include "main_window.h"
#include "save_peer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

#include <exception>

namespace {

const QString ERROR_TITLE = QStringLiteral("Грешка");
const QString SUCCESS_TITLE = QStringLiteral("Успех");
const QString DONE_TITLE = QStringLiteral("Готово");

using Outcome = SaveResult::Outcome;

// The save's questions, asked with the window's message boxes.
class BoxQuestions : public SaveQuestions {
public:
    explicit BoxQuestions(MainWindow &w) : w(w) {}

    bool make_new_keys() override
    {
        const auto answer = QMessageBox::question(
            &w, QStringLiteral("Генериране на ключове"),
            QStringLiteral("Липсва PrivateKey. Желаете ли да генерирам нови ключове?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return true;
        QMessageBox::information(&w, QStringLiteral("Отказ"), QStringLiteral("Операцията е отменена."));
        return false;
    }

    void new_keys_made(const KeyPair &keys) override
    {
        w.private_key_input->setText(keys.priv_b64);
        w.peer_pub->setText(keys.pub_b64);
    }

    bool replace_peer() override
    {
        return QMessageBox::question(
                   &w, QStringLiteral("Смяна на ключове"),
                   QStringLiteral("Промяната на публичния ключ ще премахне стария peer и ще "
                                  "създаде нов. Продължавате ли?"),
                   QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    }

private:
    MainWindow &w;
};

SaveRequest read_form(const MainWindow &w)
{
    return {w.current_peer, w.interface_name, w.private_key_input->text().trimmed(),
            w.peer_allowed->text().trimmed(), w.peer_comment->text().trimmed(),
            w.peer_name->text().trimmed()};
}

// The configuration of a saved peer that was loaded from the router. The
// router holds a client's host address as /32; the client's own interface
// address carries the subnet's prefix.
void refresh_saved_conf(MainWindow &w, const SaveResult &saved, const SaveRequest &request,
                        const QString &iface_addr)
{
    w._refresh_conf_and_qr(saved.private_key, client_interface_address(request.address, iface_addr));
}

// The list entry of the replaced peer and current_peer take the restored
// record, whose id is new.
void follow_restored_peer(MainWindow &w, const RouterRecord &old_peer, const RouterRecord &restored)
{
    const QString old_id = record_value(old_peer, QStringLiteral(".id"), QStringLiteral("id"));
    for (int i = 0; i < w.peers_combo->count(); ++i) {
        const QVariant data = w.peers_combo->itemData(i);
        if (data.userType() == qMetaTypeId<RouterRecord>()
            && record_value(data.value<RouterRecord>(), QStringLiteral(".id"), QStringLiteral("id"))
                   == old_id)
            w.peers_combo->setItemData(i, QVariant::fromValue(restored));
    }
    w.current_peer = restored;
}

// What the save did, as the window shows it.
void show_saved(MainWindow &w, const SaveRequest &request, const SaveResult &saved)
{
    const QString iface_addr = w.iface_addr;
    switch (saved.outcome) {
    case Outcome::Failed:
        QMessageBox::critical(&w, ERROR_TITLE, QStringLiteral("Не успях да обновя peer: ") + saved.error);
        return;
    case Outcome::Cancelled:
    case Outcome::ReplaceDeclined:
    case Outcome::LocalOnly: // not reached: the local refresh has its own way
        return;
    case Outcome::InvalidKey:
        QMessageBox::critical(&w, ERROR_TITLE,
                              QStringLiteral("Невалиден PrivateKey (очакват се 32 байта, base64)."));
        return;
    case Outcome::Created:
        w.current_peer = saved.peer;
        w.peer_comment->setText(saved.peer.value(QStringLiteral("comment")));
        w.peer_allowed->setText(request.address);
        QMessageBox::information(&w, SUCCESS_TITLE, QStringLiteral("Peer-ът беше създаден успешно."));
        w.populate_peers_for_iface(w.interface_name);
        w._refresh_conf_and_qr(saved.private_key, request.address);
        return;
    case Outcome::NotCreated:
        QMessageBox::critical(&w, ERROR_TITLE, QStringLiteral("Не успях да създам peer."));
        return;
    case Outcome::NoId:
        QMessageBox::warning(&w, QStringLiteral("Няма id"),
                             QStringLiteral("Не мога да намеря идентификатора на peer."));
        return;
    case Outcome::RemoveFailed:
        QMessageBox::critical(&w, ERROR_TITLE,
                              QStringLiteral("Не успях да изтрия стария peer: ") + saved.error);
        return;
    case Outcome::Replaced:
        w.current_peer = saved.peer;
        QMessageBox::information(&w, SUCCESS_TITLE,
                                 QStringLiteral("Peer-ът беше заменен успешно с нов public key."));
        w.populate_peers_for_iface(w.interface_name);
        refresh_saved_conf(w, saved, request, iface_addr);
        return;
    case Outcome::ReplaceFailed:
        if (saved.peer.isEmpty()) {
            QMessageBox::critical(
                &w, ERROR_TITLE,
                QStringLiteral("Не успях да създам новия peer след изтриване: ") + saved.error +
                    QStringLiteral("\nСтарият peer също не можа да бъде възстановен и вече го "
                                   "няма на рутера: ") +
                    saved.restore_error);
            return;
        }
        follow_restored_peer(w, request.loaded, saved.peer);
        QMessageBox::critical(&w, ERROR_TITLE,
                              QStringLiteral("Не успях да създам новия peer след изтриване."));
        return;
    case Outcome::Updated:
        // The list is not reloaded: its labels keep the values from before the save.
        QMessageBox::information(&w, SUCCESS_TITLE, QStringLiteral("Peer-ът беше обновен успешно."));
        refresh_saved_conf(w, saved, request, iface_addr);
        if (saved.peer.isEmpty())
            return;
        w.current_peer = saved.peer;
        w.peer_comment->setText(saved.peer.value(QStringLiteral("comment")).trimmed());
        w.peer_allowed->setText(record_value(saved.peer, QStringLiteral("allowed-address"),
                                             QStringLiteral("allowed-addresses"), request.address));
        return;
    case Outcome::NotUpdated:
        QMessageBox::information(&w, DONE_TITLE,
                                 QStringLiteral("Няма промени или обновяването не беше успешно."));
        return;
    }
}

// Without a router only the configuration is rebuilt. An invalid private key
// is kept silently: the configuration shows what the user typed.
void refresh_locally(MainWindow &w, const SaveRequest &request, const SaveResult &saved)
{
    if (saved.outcome == Outcome::Cancelled)
        return;
    if (saved.outcome == Outcome::Failed) {
        QMessageBox::critical(&w, ERROR_TITLE, QStringLiteral("Не успях да обновя локално: ") + saved.error);
        return;
    }
    if (!saved.public_key.isEmpty())
        w.peer_pub->setText(saved.public_key);
    w._refresh_conf_and_qr(saved.private_key, request.address);
    QMessageBox::information(
        &w, DONE_TITLE,
        QStringLiteral("Локалната конфигурация беше обновена (няма връзка към рутера)."));
}

} // namespace

void MainWindow::on_update_peer()
{
    const ApiPool::Action action(api_pool.get());
    const bool local = !api;
    try {
        const SaveRequest request = read_form(*this);
        BoxQuestions questions(*this);
        const SaveResult saved = save_peer(api.get(), request, questions);
        if (local)
            refresh_locally(*this, request, saved);
        else
            show_saved(*this, request, saved);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, ERROR_TITLE,
                              (local ? QStringLiteral("Не успях да обновя локално: ")
                                     : QStringLiteral("Не успях да обновя peer: "))
                                  + QString::fromUtf8(e.what()));
    }
}

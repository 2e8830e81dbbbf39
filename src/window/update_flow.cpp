#include "address.h"
#include "entry_labels.h"
#include "failure_words.h"
#include "main_window.h"
#include "peer_table_model.h"
#include "router_view.h"
#include "router_work.h"
#include "save_peer.h"

#include <QLineEdit>
#include <QMessageBox>

#include <exception>

namespace {

using Outcome = SaveResult::Outcome;

// The save's questions, asked with the window's message boxes; new keys go
// into its key fields at once.
class BoxQuestions : public SaveQuestions {
public:
    BoxQuestions(QWidget *window, QLineEdit *private_key, QLineEdit *public_key)
        : window(window), private_key(private_key), public_key(public_key)
    {
    }

    bool make_new_keys() override
    {
        const auto answer = QMessageBox::question(
            window, MainWindow::tr("Генериране на ключове"),
            MainWindow::tr("Липсва PrivateKey. Желаете ли да генерирам нови ключове?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return true;
        QMessageBox::information(window, MainWindow::tr("Отказ"),
                                 MainWindow::tr("Операцията е отменена."));
        return false;
    }

    void new_keys_made(const KeyPair &keys) override
    {
        private_key->setText(keys.priv_b64);
        public_key->setText(keys.pub_b64);
    }

    bool replace_peer() override
    {
        return QMessageBox::question(
                   window, MainWindow::tr("Смяна на ключове"),
                   MainWindow::tr("Промяната на публичния ключ ще премахне стария peer и ще "
                                  "създаде нов. Продължавате ли?"),
                   QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    }

private:
    QWidget *window;
    QLineEdit *private_key;
    QLineEdit *public_key;
};

// The address field as the save read it.
QString typed_address(const SaveRequest &request)
{
    return request.fields.address.value_or(QString());
}

// The questions of a save that runs on the router's thread, asked on the window's.
class WindowQuestions : public SaveQuestions {
public:
    WindowQuestions(RouterWork &work, SaveQuestions &asked) : work(work), asked(asked) {}

    bool make_new_keys() override { return work.on_window([this] { return asked.make_new_keys(); }); }
    void new_keys_made(const KeyPair &keys) override
    {
        work.on_window([this, &keys] { asked.new_keys_made(keys); });
    }
    bool replace_peer() override { return work.on_window([this] { return asked.replace_peer(); }); }

private:
    RouterWork &work;
    SaveQuestions &asked;
};

// A saved peer that was loaded from the router: the router holds a client's
// host address as /32, the client's own interface address carries the
// subnet's prefix.
QString saved_client_address(const SaveRequest &request, const QString &iface_addr)
{
    return client_interface_address(typed_address(request), iface_addr);
}

} // namespace

// The form, read once as the save starts.
SaveRequest MainWindow::_save_request() const
{
    return {current_peer, interface_name, private_key_input->text().trimmed(),
            form_fields(peer_name->text(), peer_comment->text(), peer_allowed->text()), QString()};
}

// The table's row of the replaced peer and current_peer take the restored
// record, whose id is new.
void MainWindow::_follow_restored_peer(const RouterRecord &old_peer, const RouterRecord &restored)
{
    if (const int row = peer_model->row_of_id(wg_peer(old_peer).id); row >= 0)
        peer_model->replace_record(row, restored);
    current_peer = restored;
    _sync_table_selection();
}

// What the save did, as the window shows it.
void MainWindow::_show_saved(const SaveRequest &request, const SaveResult &saved)
{
    // Taken before a reload of the list reads the interface's address again.
    const QString address = saved_client_address(request, iface_addr);
    switch (saved.outcome) {
    case Outcome::Failed:
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да обновя peer: %1").arg(shown_failure(saved)));
        return;
    case Outcome::Cancelled:
    case Outcome::ReplaceDeclined:
    case Outcome::LocalOnly: // not reached: the local refresh has its own way
    case Outcome::Planned:   // not reached: the window never asks for a dry run
        return;
    case Outcome::InvalidKey:
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Невалиден PrivateKey (очакват се 32 байта, base64)."));
        return;
    case Outcome::Created:
        current_peer = saved.peer;
        peer_comment->setText(peer_fields(saved.peer).comment.value_or(QString()));
        peer_allowed->setText(typed_address(request));
        QMessageBox::information(this, tr("Успех"), tr("Peer-ът беше създаден успешно."));
        populate_peers_for_iface(interface_name);
        _refresh_conf_and_qr(saved.private_key, typed_address(request));
        return;
    case Outcome::NotCreated:
        QMessageBox::critical(this, tr("Грешка"), tr("Не успях да създам peer."));
        return;
    case Outcome::NoId:
        QMessageBox::warning(this, tr("Няма id"), tr("Не мога да намеря идентификатора на peer."));
        return;
    case Outcome::KeyTaken:
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Новият публичен ключ вече е на peer %1 (интерфейс %2). "
                                 "Нищо не беше променено.")
                                  .arg(peer_label(saved.peer), saved.peer.value(QStringLiteral("interface"))));
        return;
    case Outcome::NotReplaced:
        QMessageBox::critical(this, tr("Грешка"), tr("Не успях да сменя ключа на peer: %1").arg(shown_failure(saved)));
        return;
    case Outcome::RemoveFailed:
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да изтрия стария peer: %1").arg(shown_failure(saved)));
        return;
    case Outcome::Replaced:
        current_peer = saved.peer;
        QMessageBox::information(this, tr("Успех"),
                                 tr("Peer-ът беше заменен успешно с нов public key."));
        populate_peers_for_iface(interface_name);
        _refresh_conf_and_qr(saved.private_key, address);
        return;
    case Outcome::ReplaceFailed:
        if (saved.peer.isEmpty()) {
            QMessageBox::critical(
                this, tr("Грешка"),
                tr("Не успях да създам новия peer след изтриване: %1\nСтарият peer също не можа "
                   "да бъде възстановен и вече го няма на рутера: %2")
                    .arg(shown_failure(saved), shown_failure(saved.restore_error, saved.restore_reason)));
            return;
        }
        _follow_restored_peer(request.loaded, saved.peer);
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да създам новия peer след изтриване."));
        return;
    case Outcome::Updated:
        // The list is not reloaded: its labels keep the values from before the save.
        QMessageBox::information(this, tr("Успех"), tr("Peer-ът беше обновен успешно."));
        _refresh_conf_and_qr(saved.private_key, address);
        if (saved.peer.isEmpty())
            return;
        current_peer = saved.peer;
        peer_comment->setText(peer_fields(saved.peer).comment.value_or(QString()));
        peer_allowed->setText(peer_fields(saved.peer).address.value_or(typed_address(request)));
        return;
    case Outcome::NotUpdated:
        QMessageBox::information(this, tr("Готово"),
                                 tr("Няма промени или обновяването не беше успешно."));
        return;
    }
}

// Without a router only the configuration is rebuilt. An invalid private key
// is kept silently: the configuration shows what the user typed.
void MainWindow::_show_refreshed_locally(const SaveRequest &request, const SaveResult &saved)
{
    if (saved.outcome == Outcome::Cancelled)
        return;
    if (saved.outcome == Outcome::Failed) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да обновя локално: %1").arg(shown_failure(saved)));
        return;
    }
    if (!saved.public_key.isEmpty())
        peer_pub->setText(saved.public_key);
    _refresh_conf_and_qr(saved.private_key, typed_address(request));
    QMessageBox::information(
        this, tr("Готово"),
        tr("Локалната конфигурация беше обновена (няма връзка към рутера)."));
}

void MainWindow::on_update_peer()
{
    const ApiPool::Action action(api_pool.get());
    const bool local = !api;
    try {
        const SaveRequest request = _save_request();
        BoxQuestions questions(this, private_key_input, peer_pub);
        WindowQuestions asked(*router_work, questions);
        const SaveResult saved = router_work->run(
            tr("Записване на peer на рутера..."), [&] { return save_peer(api.get(), request, asked); });
        if (local)
            _show_refreshed_locally(request, saved);
        else
            _show_saved(request, saved);
    } catch (const std::exception &e) {
        const QString failure = QString::fromUtf8(e.what());
        QMessageBox::critical(this, tr("Грешка"),
                              local ? tr("Не успях да обновя локално: %1").arg(failure)
                                    : tr("Не успях да обновя peer: %1").arg(failure));
    }
}

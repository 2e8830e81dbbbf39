#include "address.h"
#include "client_output.h"
#include "entry_labels.h"
#include "failure_words.h"
#include "main_window.h"
#include "peer_form.h"
#include "peer_table_model.h"
#include "refusal_box.h"
#include "router_view.h"
#include "connection_bar.h"
#include "router_link.h"
#include "router_work.h"
#include "save_peer.h"

#include <QLineEdit>
#include <QMessageBox>

#include <exception>

namespace {

using Outcome = SaveResult::Outcome;

// The save's questions, asked with the window's message boxes; new keys go
// into the form at once.
class BoxQuestions : public SaveQuestions {
public:
    BoxQuestions(QWidget *window, PeerForm *form) : window(window), form(form) {}

    bool make_new_keys() override
    {
        // No by default: Yes goes on to add a peer on the router.
        const auto answer = QMessageBox::question(
            window, MainWindow::tr("Генериране на ключове"),
            MainWindow::tr("Липсва PrivateKey. Желаете ли да генерирам нови ключове?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return true;
        QMessageBox::information(window, MainWindow::tr("Отказ"),
                                 MainWindow::tr("Операцията е отменена."));
        return false;
    }

    void new_keys_made(const KeyPair &keys) override { form->set_keys(keys); }

    bool drop_routes(const QStringList &networks) override
    {
        // No by default: the peer keeps routing them.
        return QMessageBox::question(window, MainWindow::tr("Премахване на мрежи"),
                                     MainWindow::tr("„Назначен Адрес:“ вече не съдържа %1, които peer "
                                                    "маршрутизира. Да бъдат ли премахнати от рутера?")
                                         .arg(networks.join(QStringLiteral(", "))),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    }

private:
    QWidget *window;
    PeerForm *form;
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
    bool drop_routes(const QStringList &networks) override
    {
        return work.on_window([this, &networks] { return asked.drop_routes(networks); });
    }

private:
    RouterWork &work;
    SaveQuestions &asked;
};

} // namespace

// The form, read once as the save starts.
SaveRequest MainWindow::_save_request() const
{
    SaveRequest request{peer_form->loaded_peer(), router_link->interface_name(), router_link->interface_address(),
                        peer_form->private_key(), peer_form->fields(router_link->interface_address()),
                        peer_form->conf_options(), connection_bar->typed().host, router_link->server_port()};
    request.names_in_comments = peer_list->names_in_comments();
    return request;
}

// What the save did, as the window shows it.
void MainWindow::_show_saved(const SaveRequest &request, const SaveResult &saved)
{
    switch (saved.outcome) {
    case Outcome::Refused:
        show_refusal(this, saved.refusal, router_link->interface_name());
        return;
    case Outcome::Failed:
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да обновя peer: %1").arg(shown_failure(saved)));
        return;
    case Outcome::Cancelled:
    case Outcome::LocalOnly: // not reached: the local refresh has its own way
        return;
    case Outcome::InvalidKey:
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Невалиден PrivateKey (очакват се 32 байта, base64)."));
        return;
    case Outcome::Created:
        peer_form->show_saved(saved.peer, request.names_in_comments, typed_address(request));
        QMessageBox::information(this, tr("Успех"), tr("Peer-ът беше създаден успешно."));
        populate_peers_for_iface(router_link->interface_name());
        // As the router holds the client now: its host with the prefix of the
        // subnet the save saw (the reload above reads the interface again).
        _refresh_conf_and_qr(saved.private_key,
                             client_interface_address(peer_fields(saved.peer).address.value_or(typed_address(request)),
                                                      request.iface_addr),
                             saved.endpoint);
        return;
    case Outcome::NotCreated:
        QMessageBox::critical(this, tr("Грешка"), tr("Не успях да създам peer."));
        return;
    case Outcome::NoId:
        QMessageBox::warning(this, tr("Няма id"), tr("Не мога да намеря идентификатора на peer."));
        return;
    case Outcome::ForeignKey:
        QMessageBox::warning(
            this, tr("Чужд частен ключ"),
            tr("Частният ключ в полето не е на peer %1. Записването не сменя ключа на peer: "
               "изчистете полето, за да запазите останалите данни, или използвайте „Нови "
               "ключове…“. Нищо не беше изпратено.")
                .arg(peer_box_name(request.loaded)));
        return;
    case Outcome::Updated:
        // The list is not reloaded: its labels keep the values from before the save.
        QMessageBox::information(this, tr("Успех"), tr("Peer-ът беше обновен успешно."));
        // Without the peer's private key no configuration can be made, and an
        // earlier one may name what the save has just changed.
        if (saved.private_key.isEmpty()) {
            client_output->clear();
        } else {
            // The address the router holds now (a field left empty keeps it), as
            // the client's own interface address with the subnet's prefix.
            const QString held = peer_fields(saved.peer).address.value_or(typed_address(request));
            _refresh_conf_and_qr(saved.private_key,
                                 client_interface_address(held, router_link->interface_address()));
        }
        if (!is_listed(saved.peer))
            return;
        peer_form->show_saved(saved.peer, request.names_in_comments,
                              peer_fields(saved.peer).address.value_or(typed_address(request)));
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
    if (saved.outcome == Outcome::Refused) {
        show_refusal(this, saved.refusal, router_link->interface_name());
        return;
    }
    if (saved.outcome == Outcome::Failed) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да обновя локално: %1").arg(shown_failure(saved)));
        return;
    }
    if (!saved.public_key.isEmpty())
        peer_form->set_public_key(saved.public_key);
    _refresh_conf_and_qr(saved.private_key, typed_address(request));
    QMessageBox::information(
        this, tr("Готово"),
        tr("Локалната конфигурация беше обновена (няма връзка към рутера)."));
}

void MainWindow::on_update_peer()
{
    const ApiPool::Action action(router_link->pool());
    const bool local = !router_link->api();
    try {
        const SaveRequest request = _save_request();
        // Saved without its private key, a client shows no configuration afterwards.
        if (request.private_key.isEmpty() && !_may_drop_client())
            return;
        BoxQuestions questions(this, peer_form);
        WindowQuestions asked(router_link->work(), questions);
        const SaveResult saved = router_link->work().run(
            tr("Записване на peer на рутера..."),
            [&] { return save_peer(router_link->api().get(), request, asked); });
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

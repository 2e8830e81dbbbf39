#include "client_output.h"
#include "entry_labels.h"
#include "peer_values.h"
#include "failure_words.h"
#include "generate.h"
#include "main_window.h"
#include "peer_fields.h"
#include "peer_form.h"
#include "refusal_box.h"
#include "connection_bar.h"
#include "router_link.h"
#include "router_work.h"

#include <QLineEdit>
#include <QMessageBox>

#include <exception>

namespace {

// What the registration adds to the final text.
QString registration_message(const GeneratedClient &client)
{
    switch (client.registration) {
    case GeneratedClient::Registration::Registered:
        return MainWindow::tr("Peer създаден/наличен в MikroTik.");
    case GeneratedClient::Registration::NotAdded:
        if (client.error.isEmpty())
            return MainWindow::tr("Peer не можа да бъде добавен/намерен.");
        [[fallthrough]];
    case GeneratedClient::Registration::Failed:
        return MainWindow::tr("Неуспешно добавяне/намиране на peer: %1").arg(shown_failure(client));
    case GeneratedClient::Registration::Local:
    case GeneratedClient::Registration::Refused: // shown by its own box
    case GeneratedClient::Registration::Planned: // the window never asks for a dry run
        break;
    }
    return QString();
}

// How the question before dropping it names a client just made: as the
// router holds it, else by the name typed, else by its public key.
QString made_client_name(const GeneratedClient &client, const QString &typed_name)
{
    if (client.registration == GeneratedClient::Registration::Registered)
        return peer_box_name(client.peer);
    return typed_name.isEmpty() ? client.keys.pub_b64 : QStringLiteral("„%1“").arg(typed_name);
}

} // namespace

// Reloads the peer list and chooses the new peer's row, which loads it into
// the fields.
void MainWindow::_select_peer_after_reload(const QString &public_key)
{
    populate_peers_for_iface(router_link->interface_name());
    if (const std::optional<WgPeer> listed = peer_list->peer_with_key(public_key)) {
        _load_peer(listed);
        _sync_table_selection();
    }
}

void MainWindow::on_generate()
{
    if (!_may_drop_client())
        return;
    const ApiPool::Action action(router_link->pool());
    const bool local_only = !router_link->api();
    if (local_only)
        QMessageBox::information(this, tr("Липсва връзка"),
                                 tr("Няма връзка към рутера. Ще бъде генерирана локална "
                                    "конфигурация; peer няма да бъде добавен на MikroTik."));
    try {
        // Data the router keeps, in every language.
        const QString generated_comment = QStringLiteral("Генериран от Peerloom");
        GenerateRequest request;
        request.iface_name = router_link->interface_name();
        request.iface_addr = router_link->interface_address();
        request.server_pub = router_link->server_pub();
        request.server_port = router_link->server_port();
        request.host = connection_bar->typed().host;
        // A new client's address is one the user typed: the field still showing
        // the chosen peer's (or the last client's) gets the next free one.
        const QString typed = peer_form->fields(router_link->interface_address()).address.value_or(QString());
        request.typed_address =
            typed == peer_fields(peer_form->loaded_peer()).address.value_or(QString()) ? QString() : typed;
        request.name = peer_form->name();
        request.comment = generated_comment;
        request.options = peer_form->conf_options();
        const GeneratedClient client =
            router_link->work().run(tr("Създаване на клиента на рутера..."),
                                    [&] { return generate_client(router_link->api().get(), request); });
        if (!client.failure.isEmpty())
            throw std::runtime_error(client.failure.toStdString());
        if (client.registration == GeneratedClient::Registration::Refused) {
            show_refusal(this, client.refusal, router_link->interface_name());
            return;
        }

        peer_form->show_generated(client.keys, generated_comment, client.allocated);
        if (client.registration == GeneratedClient::Registration::Registered) {
            peer_form->set_loaded_peer(client.peer);
            try {
                _select_peer_after_reload(client.peer.public_key);
            } catch (...) {
                // The peer is registered; a list that cannot be shown again costs nothing more.
            }
            peer_form->offer_save();
        }

        // Before it is shown: a configuration that fails its QR code is still in the editor.
        client_output->mark_unkept(made_client_name(client, request.name), client.keys.pub_b64);
        client_output->show_conf(client.configuration);
        _bring_output_into_view();
        if (local_only && client.address.isEmpty()) {
            // No address, no QR code: the box says how to get one.
            QMessageBox::information(
                this, tr("Няма QR код"),
                tr("Създадох ключове и локална конфигурация без адрес (peer не беше добавен - няма "
                   "връзка), затова QR код няма.\nЗа QR кода впишете адреса на клиента в „Назначен "
                   "Адрес:“ и натиснете „ЗАПАЗИ / ОБНОВИ ДАННИ“."));
            return;
        }
        if (local_only || client.registration == GeneratedClient::Registration::Registered) {
            QMessageBox::information(
                this, tr("Готово"),
                local_only ? tr("Създадох локална конфигурация и QR (peer не беше добавен - "
                                "няма връзка).")
                           : tr("Създадох ключове и конфигурация. %1")
                                 .arg(registration_message(client)));
            return;
        }
        // A client the router does not hold must not look ready to hand out.
        client_output->withhold(tr("Няма QR код: клиентът не е на рутера и тази конфигурация няма "
                                   "да работи, докато не бъде регистриран. Копирането и записването "
                                   "са изключени."));
        QMessageBox::warning(
            this, tr("Клиентът не е на рутера"),
            tr("Създадох ключове и конфигурация, но клиентът не е на рутера. %1\n"
               "За да го регистрирате, проверете „Назначен Адрес:“ и натиснете „ЗАПАЗИ / ОБНОВИ "
               "ДАННИ“: това създава peer с ключа от полето „Частен ключ (клиент):“.")
                .arg(registration_message(client)));
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Грешка"), QString::fromUtf8(e.what()));
    }
}

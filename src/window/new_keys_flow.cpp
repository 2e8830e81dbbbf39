#include "client_output.h"
#include "entry_labels.h"
#include "failure_words.h"
#include "main_window.h"
#include "peer_form.h"
#include "rekey.h"
#include "connection_bar.h"
#include "router_link.h"
#include "router_work.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

// The table's row of the peer and the loaded peer take the peer as the
// router holds it now: with its new key, or put back with a new id.
void MainWindow::_follow_restored_peer(const WgPeer &old_peer, const WgPeer &restored)
{
    peer_list->replace_peer(old_peer.id, restored);
    peer_form->set_loaded_peer(restored);
    _sync_table_selection();
}

// What the key change did, as the window shows it.
void MainWindow::_show_rekeyed(const WgPeer &old_peer, const RekeyResult &rekeyed)
{
    using Outcome = RekeyResult::Outcome;
    switch (rekeyed.outcome) {
    case Outcome::Failed:
        QMessageBox::critical(this, tr("Грешка"), tr("Не успях да сменя ключовете: %1").arg(shown_failure(rekeyed)));
        return;
    case Outcome::Declined:
    case Outcome::Planned: // not reached: the window never asks for a dry run
    case Outcome::NotPrepared: // not reached: the window shows the configuration itself,
    case Outcome::KeyRestored: // a delivery that cannot fail
    case Outcome::KeyLost:
        return;
    case Outcome::NoId:
        QMessageBox::warning(this, tr("Няма id"), tr("Не мога да намеря идентификатора на peer."));
        return;
    case Outcome::KeyTaken:
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Новият публичен ключ вече е на peer %1 (интерфейс %2). "
                                 "Нищо не беше променено.")
                                  .arg(peer_box_name(rekeyed.peer), rekeyed.peer.interface));
        return;
    case Outcome::NotChanged:
        QMessageBox::critical(this, tr("Грешка"), tr("Не успях да сменя ключа на peer: %1").arg(shown_failure(rekeyed)));
        return;
    case Outcome::RemoveFailed:
        QMessageBox::critical(this, tr("Грешка"), tr("Не успях да изтрия стария peer: %1").arg(shown_failure(rekeyed)));
        return;
    case Outcome::ReplaceFailed:
        if (!is_listed(rekeyed.peer)) {
            QMessageBox::critical(
                this, tr("Грешка"),
                tr("Не успях да създам новия peer след изтриване: %1\nСтарият peer също не можа "
                   "да бъде възстановен и вече го няма на рутера: %2")
                    .arg(shown_failure(rekeyed), shown_failure(rekeyed.restore_error, rekeyed.restore_reason)));
            return;
        }
        _follow_restored_peer(old_peer, rekeyed.peer);
        QMessageBox::critical(this, tr("Грешка"), tr("Не успях да създам новия peer след изтриване."));
        return;
    case Outcome::Changed:
        break;
    }
    // Changed, but not read back: the old peer with its new key.
    const WgPeer now = is_listed(rekeyed.peer) ? rekeyed.peer : with_public_key(old_peer, rekeyed.keys.pub_b64);
    _follow_restored_peer(old_peer, now);
    // The peer stays loaded, now beside its own new private key.
    peer_form->set_keys(rekeyed.keys);
    // Before it is shown: a configuration that fails its QR code is still in the editor.
    client_output->mark_unkept(peer_box_name(now), rekeyed.keys.pub_b64);
    try {
        client_output->show_conf(rekeyed.configuration);
        _bring_output_into_view();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Неуспешно обновяване на конфигурация/QR: %1").arg(QString::fromUtf8(e.what())));
    }
    QMessageBox::information(this, tr("Успех"),
                             tr("Ключовете на peer %1 са сменени. Устройството със старата "
                                "конфигурация няма да се свързва, докато не получи новата.")
                                 .arg(peer_box_name(now)));
}

void MainWindow::on_new_keys()
{
    if (!router_link->api() || !is_listed(peer_form->loaded_peer()))
        return;
    // New keys for the unkept client itself leave its old key nothing to open.
    if (!client_output->unkept_client_has_key(peer_form->loaded_peer().public_key) && !_may_drop_client())
        return;
    const ApiPool::Action action(router_link->pool());
    const WgPeer peer = peer_form->loaded_peer();
    const QString named = peer_box_name(peer);
    // The window never gives a new preshared key, so one the peer has is lost: said before, not after.
    const QString psk_lost =
        peer.has_preshared_key
            ? QStringLiteral("\n") + tr("Предварително споделеният ключ (preshared key) на peer-а също се "
                                        "премахва, защото новата конфигурация не го съдържа.")
            : QString();
    // No by default: the device with the old configuration is cut off.
    const auto ask = [this, &named, &psk_lost] {
        return QMessageBox::question(
                   this, tr("Нови ключове"),
                   tr("Peer %1 остава на рутера, но ключът му се сменя с нов.\nУстройството със "
                      "старата конфигурация спира да се свързва, докато не получи новата.%2\nДа "
                      "сменя ли ключовете?")
                       .arg(named, psk_lost),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    };
    try {
        const RekeyRequest request{peer,
                                   WgInterface{router_link->interface_name(), router_link->server_pub(),
                                               router_link->server_port(), router_link->interface_address()},
                                   connection_bar->typed().host, peer_form->conf_options(), QString(), false, false};
        // The configuration is shown once the router has the key: nothing to deliver.
        RekeyDelivery shown;
        const RekeyResult rekeyed = router_link->work().run(tr("Смяна на ключовете на peer..."), [&] {
            return rekey_peer(*router_link->api(), request,
                              [&] { return router_link->work().on_window(ask); }, shown);
        });
        _show_rekeyed(peer, rekeyed);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да сменя ключовете: %1").arg(QString::fromUtf8(e.what())));
    }
}

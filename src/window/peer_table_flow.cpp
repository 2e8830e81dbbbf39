#include "entry_labels.h"
#include "failure_words.h"
#include "main_window.h"
#include "peer_choice.h"
#include "peer_edit.h"
#include "peer_form.h"
#include "peer_ops.h"
#include "router_link.h"
#include "router_view.h"
#include "router_work.h"

#include <QMessageBox>

// An action on the selected peers of the list.
void MainWindow::_on_peer_action(PeerList::Action action, const QList<WgPeer> &peers)
{
    if (action == PeerList::Action::NewKeys) {
        // The new keys are the loaded peer's: it is loaded first, unless the user keeps the one loaded.
        const WgPeer &peer = peers.first();
        if (peer_form->loaded_peer().id != peer.id)
            on_peer_selected(peer);
        _sync_table_selection();
        if (peer_form->loaded_peer().id == peer.id)
            on_new_keys();
        return;
    }
    for (const WgPeer &peer : peers) {
        if (action == PeerList::Action::Remove)
            _remove_peer(peer);
        else
            _switch_peer(peer, action == PeerList::Action::Disable);
    }
}

// Enabling and disabling go through the same in-place edit as the command
// line's enable and disable: the peer keeps its key and settings.
void MainWindow::_switch_peer(const WgPeer &peer, bool disabled)
{
    const ApiPool::Action action(router_link->pool());
    if (!router_link->api())
        return;
    PeerFields change;
    change.disabled = disabled;
    const PeerEditResult edited =
        router_link->work().run(disabled ? tr("Изключване на peer...") : tr("Включване на peer..."),
                                [&] { return edit_peer(*router_link->api(), peer, change); });
    if (!edited.ok) {
        QMessageBox::critical(this, tr("Грешка"),
                              (disabled ? tr("Не успях да изключа peer %1: %2") : tr("Не успях да включа peer %1: %2"))
                                  .arg(peer_box_name(peer), shown_failure(edited)));
        return;
    }
    // A status refresh may have answered meanwhile: its row and the loaded
    // peer take the new state alone.
    const QString &id = peer.id;
    if (const std::optional<WgPeer> now = peer_list->peer_with_id(id))
        peer_list->replace_peer(id, with_disabled(*now, edited.peer.disabled));
    if (const WgPeer &loaded = peer_form->loaded_peer(); loaded.id == id)
        peer_form->set_loaded_peer(with_disabled(loaded, edited.peer.disabled));
}

void MainWindow::_remove_peer(const WgPeer &peer)
{
    const ApiPool::Action action(router_link->pool());
    if (!router_link->api())
        return;
    const auto answer = QMessageBox::question(
        this, tr("Премахване на peer"),
        tr("Да премахна ли peer %1 от рутера? Устройството с неговата конфигурация вече няма да "
           "може да се свързва.")
            .arg(peer_box_name(peer)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const RouterResult removed =
        router_link->work().run(tr("Премахване на peer..."),
                                [&] { return remove_peer(*router_link->api(), peer); });
    if (!removed.ok) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да премахна peer %1: %2").arg(peer_box_name(peer), shown_failure(removed)));
        return;
    }
    // The form of a removed peer stays, for a new peer made from it.
    peer_list->remove_peer(peer.id);
}

// Reads the status of the table's peers without a wait: the window takes
// input meanwhile, and the answer merges into the rows when it comes.
void MainWindow::on_refresh_status()
{
    // Only a list that was read (with peers, or none) is refreshed.
    if (!peer_list->listed())
        return;
    router_link->read_peer_status([this](const RouterRead<QList<WgPeer>> &read) {
        // Failed: the table stays as it is, says that it may be stale, and
        // the next refresh asks again.
        if (!read.ok) {
            peer_list->show_status_failure(tr("Състоянието не е обновено: %1").arg(shown_failure(read)));
            return;
        }
        peer_list->merge_peers(read.value);
    });
}

// The list's refresh, while no press waits.
void MainWindow::_status_tick()
{
    if (!router_link->work().busy())
        on_refresh_status();
}

// The table's selection shows the loaded peer.
void MainWindow::_sync_table_selection()
{
    peer_list->select_peer(peer_form->loaded_peer().id);
}

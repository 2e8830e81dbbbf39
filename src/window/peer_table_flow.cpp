#include "entry_labels.h"
#include "failure_words.h"
#include "main_window.h"
#include "peer_form.h"
#include "peer_group.h"
#include "peer_ops.h"
#include "router_link.h"
#include "router_work.h"

#include <QMessageBox>

namespace {

// Past this many, a question names the first ones and counts the rest.
constexpr int NAMED_IN_A_QUESTION = 10;

} // namespace

// An action on the selected peers of the list.
void MainWindow::_on_peer_action(PeerList::Action action, const QList<WgPeer> &peers)
{
    if (peers.isEmpty())
        return;
    switch (action) {
    case PeerList::Action::Enable:
        _act_on_peers(GroupAction::Enable, peers);
        return;
    case PeerList::Action::Disable:
        _act_on_peers(GroupAction::Disable, peers);
        return;
    case PeerList::Action::Remove:
        if (_removal_agreed(peers))
            _act_on_peers(GroupAction::Remove, peers);
        return;
    case PeerList::Action::NewKeys:
        // New keys are the loaded peer's: another is loaded first, unless the
        // user keeps what is shown (the table's selection then goes back to it).
        if (const WgPeer &peer = peers.constFirst(); peer_form->loaded_peer().id != peer.id && !on_peer_selected(peer))
            return;
        on_new_keys();
        return;
    }
}

// One question for the whole group, naming how many and which; No is the default.
bool MainWindow::_removal_agreed(const QList<WgPeer> &peers)
{
    QString question;
    if (peers.size() == 1) {
        question = tr("Да премахна ли peer %1 от рутера? Устройството с неговата конфигурация вече няма да "
                      "може да се свързва.")
                       .arg(peer_box_name(peers.constFirst()));
    } else {
        QStringList names;
        for (const WgPeer &peer : peers.mid(0, NAMED_IN_A_QUESTION))
            names << peer_box_name(peer);
        if (peers.size() > NAMED_IN_A_QUESTION)
            names << tr("и още %1").arg(peers.size() - NAMED_IN_A_QUESTION);
        question = tr("Да премахна ли тези %1 peers от рутера: %2? Устройствата с техните конфигурации вече "
                      "няма да могат да се свързват.")
                       .arg(peers.size())
                       .arg(names.join(QStringLiteral(", ")));
    }
    return QMessageBox::question(this, tr("Премахване на peer"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

// Enabling, disabling and removing go through the same steps as the command
// line's enable, disable and remove, one progress for the whole group: a peer
// keeps its key and settings. The rows and the loaded peer take what was
// done; a box names each peer that was not, and why.
void MainWindow::_act_on_peers(GroupAction action, const QList<WgPeer> &peers)
{
    if (!router_link->api())
        return;
    const bool one = peers.size() == 1;
    QString waiting_for;
    switch (action) {
    case GroupAction::Enable:
        waiting_for = one ? tr("Включване на peer...") : tr("Включване на %1 peers...").arg(peers.size());
        break;
    case GroupAction::Disable:
        waiting_for = one ? tr("Изключване на peer...") : tr("Изключване на %1 peers...").arg(peers.size());
        break;
    case GroupAction::Remove:
        waiting_for = one ? tr("Премахване на peer...") : tr("Премахване на %1 peers...").arg(peers.size());
        break;
    }
    ApiPool *pool = router_link->pool();
    const GroupResult result =
        router_link->work().run(waiting_for, [pool, action, &peers] { return act_on_peers(*pool, action, peers); });

    const bool disabled = action == GroupAction::Disable;
    QStringList failures;
    for (const GroupEntry &entry : result.entries) {
        const QString &id = entry.peer.id;
        switch (entry.outcome) {
        case GroupEntry::Outcome::Changed:
        case GroupEntry::Outcome::Unchanged:
            // The form of a removed peer stays, for a new peer made from it.
            if (action == GroupAction::Remove) {
                peer_list->remove_peer(id);
                break;
            }
            // A status refresh may have answered meanwhile: its row and the
            // loaded peer take the new state alone.
            if (const std::optional<WgPeer> now = peer_list->peer_with_id(id))
                peer_list->replace_peer(id, with_disabled(*now, disabled));
            if (const WgPeer &loaded = peer_form->loaded_peer(); loaded.id == id)
                peer_form->set_loaded_peer(with_disabled(loaded, disabled));
            break;
        case GroupEntry::Outcome::Planned: // a dry run is the command line's alone
            break;
        case GroupEntry::Outcome::Failed:
            failures << QStringLiteral("%1: %2").arg(peer_box_name(entry.peer), shown_failure(entry));
            break;
        case GroupEntry::Outcome::NotTried:
            failures << tr("%1: не беше опитан, връзката с рутера прекъсна").arg(peer_box_name(entry.peer));
            break;
        }
    }
    if (failures.isEmpty())
        return;
    QString said;
    if (one) {
        const QString why = shown_failure(result.entries.constFirst());
        const QString &named = peer_box_name(peers.constFirst());
        said = action == GroupAction::Remove ? tr("Не успях да премахна peer %1: %2").arg(named, why)
               : disabled                    ? tr("Не успях да изключа peer %1: %2").arg(named, why)
                                             : tr("Не успях да включа peer %1: %2").arg(named, why);
    } else {
        const QString count = QString::number(failures.size());
        const QString of = QString::number(peers.size());
        said = (action == GroupAction::Remove ? tr("Не успях да премахна %1 от %2 peers:").arg(count, of)
                : disabled                    ? tr("Не успях да изключа %1 от %2 peers:").arg(count, of)
                                              : tr("Не успях да включа %1 от %2 peers:").arg(count, of))
               + QLatin1Char('\n') + failures.join(QLatin1Char('\n'));
    }
    QMessageBox::critical(this, tr("Грешка"), said);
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

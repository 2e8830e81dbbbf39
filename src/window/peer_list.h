#pragma once

#include "peer_values.h"

#include <QSet>
#include <QWidget>

#include <optional>

class PeerFilterModel;
class PeerTableModel;
class PeerTableView;
class QAction;
class QHBoxLayout;
class QKeySequence;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The chosen interface's peers: the table with its search, the actions on the
// selected peers, the note that the status may be stale and the status
// refresh's period. It reads and writes nothing on the router: a choice and an
// action are signals, and the window tells it which peer is loaded. Moving
// through the rows and selecting several only selects; a row is chosen (its
// peer loaded) by Enter or a plain click.
class PeerList : public QWidget {
    Q_OBJECT

public:
    enum class Action { Enable, Disable, Remove, NewKeys };
    Q_ENUM(Action)

    explicit PeerList(QWidget *parent = nullptr);

    // No list read: empty and disabled, nothing loaded.
    void clear();
    // A list read: its peers in the router's order, or the note that there are none.
    void set_peers(const QList<WgPeer> &peers);
    // A read of the same list merged into the rows: the selection and the loaded peer stay.
    void merge_peers(const QList<WgPeer> &peers);
    // The row of the peer `id` takes `peer` (a peer put back has a new id).
    void replace_peer(const QString &id, const WgPeer &peer);
    // The peer `id` gone from the list; a loaded one is no longer loaded.
    void remove_peer(const QString &id);
    // The loaded peer (none for an empty id): the selection follows it while a row shows it.
    void select_peer(const QString &id);
    // The current row's peer, while its row is selected.
    std::optional<WgPeer> chosen_peer() const;
    // The selected rows' peers, in the table's order.
    QList<WgPeer> selected_peers() const;
    std::optional<WgPeer> peer_with_id(const QString &id) const;
    std::optional<WgPeer> peer_with_key(const QString &public_key) const;
    // A list was read, with peers or none.
    bool listed() const;
    // Whether its peers keep their names first in their comments (a router without peer names).
    bool names_in_comments() const;
    // Why the status shown may be stale; empty when it is not.
    void show_status_failure(const QString &failure);
    // The columns' widths, order and sort, as the window remembers them.
    QByteArray header_state() const;
    // A state from header_state(); one that does not fit the columns is ignored.
    void restore_header_state(const QByteArray &state);

signals:
    // The user chose a peer to load; none (WgPeer()) for a new peer.
    void peer_chosen(const WgPeer &peer);
    // Enable, Disable and Remove carry every selected peer; NewKeys the one selected.
    void action_requested(PeerList::Action action, const QList<WgPeer> &peers);
    // Time to read the status of the peers again.
    void refresh_due();
    // A column was resized or moved, or the sort changed.
    void header_changed();

private:
    QAction *_add_action(const QString &text, const QKeySequence &shortcut, const char *name);
    void _add_button(QAction *action);
    void _request(Action action);
    QList<int> _selected_rows() const;
    void _on_selection();
    void _on_row_chosen(const QModelIndex &index);
    void _select_loaded();
    void _show_selection();
    void _update_actions();
    void _update_state();
    void _choose(const WgPeer &peer);

    PeerTableModel *model = nullptr; // in the router's order
    PeerFilterModel *filter = nullptr; // their order and filter in the table
    PeerTableView *table = nullptr;
    QLineEdit *filter_input = nullptr;
    QPushButton *new_peer_btn = nullptr;
    QHBoxLayout *actions_row = nullptr; // a button per action on the selected peer
    QAction *enable_action = nullptr;
    QAction *disable_action = nullptr;
    QAction *new_keys_action = nullptr;
    QLabel *status_note_lbl = nullptr;
    QTimer *status_timer = nullptr; // tests shorten it
    QString loaded_id; // the loaded peer's
    // The ids of the rows the user selected last: a filter that hides some
    // and shows them again, or a status read, gives the same selection back.
    QSet<QString> selected_ids;
    bool syncing = false; // the table's selection is set here, not by the user
};

Q_DECLARE_METATYPE(WgPeer)

#include "peer_list.h"

#include "peer_table_model.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Often enough to see a client come and go, rarely enough for a router with
// thousands of peers.
constexpr int status_refresh_ms = 5000;

// Set while the table's selection is set here (to the loaded peer, or back
// to the user's after a filter or a status read) and while rows go: such a
// selection is not the user's to remember.
class Syncing {
public:
    explicit Syncing(bool &flag) : flag(flag), was(flag) { flag = true; }
    ~Syncing() { flag = was; }
    Syncing(const Syncing &) = delete;
    Syncing &operator=(const Syncing &) = delete;

private:
    bool &flag;
    bool was;
};

// The table's selected rows, top to bottom.
QList<int> shown_selected_rows(const QItemSelectionModel &selection)
{
    QList<int> rows;
    for (const QModelIndex &index : selection.selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

PeerList::PeerList(QWidget *parent) : QWidget(parent)
{
    // The rows sit in the window's column as if laid out there.
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("peer_list_layout"));
    column->setContentsMargins(0, 0, 0, 0);
    auto *peers_row = new QHBoxLayout;
    peers_row->setObjectName(QStringLiteral("peers_row"));
    column->addLayout(peers_row);

    model = new PeerTableModel(this);
    model->setObjectName(QStringLiteral("peer_model"));
    filter = new PeerFilterModel(model, PeerTableModel::SortRole, PeerTableModel::FilterRole,
                                 PeerTableModel::PrefixFilterRole, this);
    filter->setObjectName(QStringLiteral("peer_filter"));
    table = new PeerTableView;
    table->setObjectName(QStringLiteral("peer_table"));
    table->setModel(filter);
    table->setEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the table at once: the arrows, Page Up/Down, Home and End move between rows.
    table->setTabKeyNavigation(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(true);
    table->sortByColumn(-1, Qt::AscendingOrder); // the router's order until a header is clicked
    table->setWordWrap(false);
    table->setAlternatingRowColors(true);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Thousands of rows: one fixed row height, no row numbers.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->verticalHeader()->hide();
    QHeaderView *columns = table->horizontalHeader();
    columns->setStretchLastSection(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < PeerTableModel::column_count(); ++c)
        columns->resizeSection(c, PeerTableModel::column_width(c));
    connect(columns, &QHeaderView::sectionResized, this, &PeerList::header_changed);
    connect(columns, &QHeaderView::sectionMoved, this, &PeerList::header_changed);
    connect(columns, &QHeaderView::sortIndicatorChanged, this, &PeerList::header_changed);
    // A few rows at the least, so a 720-pixel screen still has the form and its result below.
    table->setMinimumHeight(120);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeerList::_on_selection);
    connect(table, &PeerTableView::row_chosen, this, &PeerList::_on_row_chosen);
    connect(model, &QAbstractItemModel::dataChanged, this, &PeerList::_update_actions);

    const QString table_name = tr("Peer за из&брания интерфейс:");
    auto *label = new QLabel(table_name);
    label->setBuddy(table);
    // A table is not named by its buddy as a field is; a name is read without its mnemonic.
    table->setAccessibleName(QString(table_name).remove(QLatin1Char('&')));
    peers_row->addWidget(label);
    filter_input = new QLineEdit;
    filter_input->setObjectName(QStringLiteral("peer_filter_input"));
    filter_input->setPlaceholderText(tr("Търсене по име, коментар, адрес или ключ (Ctrl+F)"));
    filter_input->setClearButtonEnabled(true);
    filter_input->setAccessibleName(tr("Търсене на peer"));
    peers_row->addWidget(filter_input, 1);
    connect(filter_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        {
            const Syncing guard(syncing);
            filter->set_filter_text(text);
        }
        _show_selection();
        // The selection stays in view as the rows around it come and go.
        const QModelIndex current = table->currentIndex();
        if (current.isValid() && table->selectionModel()->isSelected(current))
            table->scrollTo(current);
    });
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        filter_input->setFocus(Qt::ShortcutFocusReason);
        filter_input->selectAll();
    });
    new_peer_btn = new QPushButton(tr("<С&ъздай нов peer>"));
    new_peer_btn->setObjectName(QStringLiteral("new_peer_btn"));
    new_peer_btn->setToolTip(tr("Празен формуляр за нов peer; избраният peer се освобождава"));
    new_peer_btn->setEnabled(false);
    peers_row->addWidget(new_peer_btn);
    connect(new_peer_btn, &QPushButton::clicked, this, [this] { _choose(WgPeer()); });
    column->addWidget(table);

    // Each action on the selected peers is an entry of the table's context
    // menu and a shortcut while the table has the focus, and but for the new
    // keys (the peer form has their button) a button here.
    actions_row = new QHBoxLayout;
    actions_row->setObjectName(QStringLiteral("peer_actions_row"));
    column->addLayout(actions_row);
    enable_action = _add_action(tr("Включи"), QKeySequence(Qt::CTRL + Qt::Key_E), "enable_peer");
    connect(enable_action, &QAction::triggered, this, [this] { _request(Action::Enable); });
    _add_button(enable_action);
    disable_action = _add_action(tr("Изключи"), QKeySequence(Qt::CTRL + Qt::Key_D), "disable_peer");
    connect(disable_action, &QAction::triggered, this, [this] { _request(Action::Disable); });
    _add_button(disable_action);
    new_keys_action = _add_action(tr("Нови ключове…"), QKeySequence(Qt::CTRL + Qt::Key_K), "new_keys_peer");
    connect(new_keys_action, &QAction::triggered, this, [this] { _request(Action::NewKeys); });
    QAction *remove = _add_action(tr("Премахни…"), QKeySequence::Delete, "remove_peer");
    connect(remove, &QAction::triggered, this, [this] { _request(Action::Remove); });
    _add_button(remove);
    QAction *copy_key = _add_action(tr("Копирай публичния ключ"), QKeySequence::Copy, "copy_key");
    connect(copy_key, &QAction::triggered, this, [this] {
        QStringList keys;
        for (const WgPeer &peer : selected_peers())
            keys.append(peer.public_key);
        QGuiApplication::clipboard()->setText(keys.join(QLatin1Char('\n')));
    });
    _add_button(copy_key);
    actions_row->addStretch();
    status_note_lbl = new QLabel;
    status_note_lbl->setObjectName(QStringLiteral("status_note_lbl"));
    status_note_lbl->setStyleSheet(QStringLiteral("color: #666;"));
    status_note_lbl->setWordWrap(true);
    status_note_lbl->hide();
    actions_row->addWidget(status_note_lbl);

    auto *refresh_status = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh_status, &QShortcut::activated, this, &PeerList::refresh_due);
    status_timer = new QTimer(this);
    status_timer->setObjectName(QStringLiteral("status_timer"));
    // Only while a user can see the table.
    connect(status_timer, &QTimer::timeout, this, [this] {
        if (isVisible() && !window()->isMinimized())
            emit refresh_due();
    });
    status_timer->start(status_refresh_ms);
}

QByteArray PeerList::header_state() const
{
    return table->horizontalHeader()->saveState();
}

void PeerList::restore_header_state(const QByteArray &state)
{
    table->horizontalHeader()->restoreState(state);
}

QAction *PeerList::_add_action(const QString &text, const QKeySequence &shortcut, const char *name)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText)));
    action->setEnabled(false);
    table->addAction(action);
    return action;
}

void PeerList::_add_button(QAction *action)
{
    auto *button = new QToolButton;
    button->setObjectName(action->objectName() + QStringLiteral("_btn"));
    button->setDefaultAction(action);
    actions_row->addWidget(button);
}

// Enabled only while it applies to the selection, so the selected peers are its own.
void PeerList::_request(Action action)
{
    emit action_requested(action, selected_peers());
}

void PeerList::clear()
{
    loaded_id.clear();
    selected_ids.clear();
    show_status_failure(QString());
    model->set_peers({});
    table->set_placeholder(QString());
    table->setEnabled(false);
    new_peer_btn->setEnabled(false);
    _update_actions();
}

void PeerList::set_peers(const QList<WgPeer> &peers)
{
    loaded_id.clear();
    selected_ids.clear();
    show_status_failure(QString());
    model->set_peers(peers);
    _update_state();
}

void PeerList::merge_peers(const QList<WgPeer> &peers)
{
    {
        const Syncing guard(syncing);
        model->merge_status(peers);
    }
    show_status_failure(QString());
    _show_selection();
    _update_state();
}

void PeerList::replace_peer(const QString &id, const WgPeer &peer)
{
    if (const int row = model->row_of_id(id); row >= 0)
        model->replace_peer(row, peer);
}

void PeerList::remove_peer(const QString &id)
{
    if (const int row = model->row_of_id(id); row >= 0) {
        const Syncing guard(syncing);
        model->remove_peer_row(row);
    }
    selected_ids.remove(id);
    _update_state();
    // The form of a removed peer stays, for a new peer made from it.
    if (loaded_id == id)
        _choose(WgPeer());
}

void PeerList::select_peer(const QString &id)
{
    loaded_id = id;
    _select_loaded();
}

std::optional<WgPeer> PeerList::chosen_peer() const
{
    const QModelIndex current = table->currentIndex();
    if (!current.isValid() || !table->selectionModel()->isRowSelected(current.row(), current.parent()))
        return std::nullopt;
    return model->listed(filter->mapToSource(current).row());
}

QList<WgPeer> PeerList::selected_peers() const
{
    QList<WgPeer> peers;
    for (const int row : _selected_rows())
        peers.append(model->listed(row));
    return peers;
}

std::optional<WgPeer> PeerList::peer_with_id(const QString &id) const
{
    const int row = model->row_of_id(id);
    if (row < 0)
        return std::nullopt;
    return model->listed(row);
}

std::optional<WgPeer> PeerList::peer_with_key(const QString &public_key) const
{
    const int row = model->row_of_key(public_key);
    if (row < 0)
        return std::nullopt;
    return model->listed(row);
}

bool PeerList::names_in_comments() const
{
    return model->keeps_names_in_comments();
}

bool PeerList::listed() const
{
    return model->rowCount() > 0 || !table->placeholder().isEmpty();
}

void PeerList::show_status_failure(const QString &failure)
{
    status_note_lbl->setText(failure);
    status_note_lbl->setVisible(!failure.isEmpty());
}

// The model's rows of the selected peers, in the table's order.
QList<int> PeerList::_selected_rows() const
{
    QList<int> rows = shown_selected_rows(*table->selectionModel());
    for (int &row : rows)
        row = filter->mapToSource(filter->index(row, 0)).row();
    return rows;
}

// Selecting only selects: what the user selected is remembered, and nothing is chosen.
void PeerList::_on_selection()
{
    if (!syncing) {
        selected_ids.clear();
        for (const int row : _selected_rows())
            if (const QString &id = model->peer(row).id; !id.isEmpty())
                selected_ids.insert(id);
    }
    _update_actions();
}

// Enter or a plain click on a row: its peer is loaded, unless it already is,
// so choosing the loaded row again keeps what was typed or made for it.
void PeerList::_on_row_chosen(const QModelIndex &index)
{
    const WgPeer peer = model->listed(filter->mapToSource(index).row());
    if (!peer.id.isEmpty() && peer.id == loaded_id)
        _select_loaded();
    else
        _choose(peer);
}

// `peer` (none for a new peer) chosen whether or not the filter shows it.
void PeerList::_choose(const WgPeer &peer)
{
    loaded_id = peer.id;
    emit peer_chosen(peer);
    _select_loaded();
}

// The table's selection is the loaded peer, when a row shows it.
void PeerList::_select_loaded()
{
    selected_ids.clear();
    if (!loaded_id.isEmpty())
        selected_ids.insert(loaded_id);
    const Syncing guard(syncing);
    const int row = model->row_of_id(loaded_id);
    const QModelIndex shown = row < 0 ? QModelIndex() : filter->mapFromSource(model->index(row, 0));
    if (!shown.isValid()) {
        table->clearSelection();
        return;
    }
    table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(shown);
}

// The table selects the remembered peers' rows that it shows, after its rows
// changed under the selection; left alone when it already does.
void PeerList::_show_selection()
{
    QList<int> wanted;
    if (!selected_ids.isEmpty())
        for (int shown = 0; shown < filter->rowCount(); ++shown)
            if (selected_ids.contains(model->peer(filter->mapToSource(filter->index(shown, 0)).row()).id))
                wanted.append(shown);
    QItemSelectionModel *selection = table->selectionModel();
    if (wanted == shown_selected_rows(*selection))
        return;
    // Runs of neighbours as one range each.
    QItemSelection rows;
    for (int first = 0; first < wanted.size();) {
        int last = first;
        while (last + 1 < wanted.size() && wanted.at(last + 1) == wanted.at(last) + 1)
            ++last;
        rows.select(filter->index(wanted.at(first), 0), filter->index(wanted.at(last), 0));
        first = last + 1;
    }
    const Syncing guard(syncing);
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!table->currentIndex().isValid() && !rows.isEmpty())
        selection->setCurrentIndex(rows.first().topLeft(), QItemSelectionModel::NoUpdate);
}

void PeerList::_update_actions()
{
    const QList<int> rows = _selected_rows();
    bool any_disabled = false;
    bool any_enabled = false;
    for (const int row : rows)
        (model->peer(row).disabled ? any_disabled : any_enabled) = true;
    for (QAction *action : table->actions())
        action->setEnabled(!rows.isEmpty());
    enable_action->setEnabled(any_disabled);
    disable_action->setEnabled(any_enabled);
    new_keys_action->setEnabled(rows.size() == 1);
}

// After a read of the peers: the table is enabled with them, or says that
// there are none.
void PeerList::_update_state()
{
    const bool has_rows = model->rowCount() > 0;
    table->set_placeholder(has_rows ? QString() : tr("Няма peers за този интерфейс"));
    table->setEnabled(has_rows);
    new_peer_btn->setEnabled(has_rows);
    _update_actions();
}

#include "peer_list.h"

#include "peer_table_model.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Often enough to see a client come and go, rarely enough for a router with
// thousands of peers.
constexpr int status_refresh_ms = 5000;

// Set while the table's selection is made to follow the loaded peer, and
// while rows go (filtered out, removed): a single-selection view then
// selects a neighbour by itself, which must choose nothing.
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
    table->setSelectionMode(QAbstractItemView::SingleSelection);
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
    table->setMinimumHeight(180);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeerList::_on_selection);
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
        _sync_selection();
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
    connect(new_peer_btn, &QPushButton::clicked, this, [this] { _choose(QString()); });
    column->addWidget(table);

    // Each action on the selected peer is a button here, an entry of the
    // table's context menu and a shortcut while the table has the focus.
    actions_row = new QHBoxLayout;
    actions_row->setObjectName(QStringLiteral("peer_actions_row"));
    column->addLayout(actions_row);
    enable_action = _add_action(tr("Включи"), QKeySequence(Qt::CTRL + Qt::Key_E), "enable_peer");
    connect(enable_action, &QAction::triggered, this, [this] {
        if (const auto peer = chosen_peer())
            emit action_requested(Action::Enable, *peer);
    });
    disable_action = _add_action(tr("Изключи"), QKeySequence(Qt::CTRL + Qt::Key_D), "disable_peer");
    connect(disable_action, &QAction::triggered, this, [this] {
        if (const auto peer = chosen_peer())
            emit action_requested(Action::Disable, *peer);
    });
    QAction *remove = _add_action(tr("Премахни…"), QKeySequence::Delete, "remove_peer");
    connect(remove, &QAction::triggered, this, [this] {
        if (const auto peer = chosen_peer())
            emit action_requested(Action::Remove, *peer);
    });
    QAction *copy_key = _add_action(tr("Копирай публичния ключ"), QKeySequence::Copy, "copy_key");
    connect(copy_key, &QAction::triggered, this, [this] {
        if (const auto peer = chosen_peer())
            QGuiApplication::clipboard()->setText(peer->public_key);
    });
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

QAction *PeerList::_add_action(const QString &text, const QKeySequence &shortcut, const char *name)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText)));
    action->setEnabled(false);
    table->addAction(action);
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(name) + QStringLiteral("_btn"));
    button->setDefaultAction(action);
    actions_row->addWidget(button);
    return action;
}

void PeerList::clear()
{
    loaded_id.clear();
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
    _sync_selection();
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
    _update_state();
    // The form of a removed peer stays, for a new peer made from it.
    if (loaded_id == id)
        _choose(QString());
    else
        _sync_selection();
}

void PeerList::select_peer(const QString &id)
{
    loaded_id = id;
    _sync_selection();
}

std::optional<WgPeer> PeerList::chosen_peer() const
{
    const int row = _selected_row();
    if (row < 0)
        return std::nullopt;
    return model->listed(row);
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

// The model's row of the peer selected in the table; -1 when none is.
int PeerList::_selected_row() const
{
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : filter->mapToSource(selected.first()).row();
}

// A choice of the user's: a row chooses its peer. A selection that only
// empties (its row filtered out, gone from the router) chooses nothing.
void PeerList::_on_selection()
{
    _update_actions();
    if (syncing)
        return;
    const int row = _selected_row();
    if (row < 0)
        return;
    loaded_id = model->peer(row).id;
    emit peer_chosen(model->listed(row));
}

// `id`'s peer (none for empty) chosen whether or not the filter shows it.
void PeerList::_choose(const QString &id)
{
    loaded_id = id;
    const std::optional<WgPeer> peer = peer_with_id(id);
    emit peer_chosen(peer.value_or(WgPeer()));
    _sync_selection();
}

// The table's selection shows the loaded peer, when a row shows it.
void PeerList::_sync_selection()
{
    const Syncing guard(syncing);
    const int row = model->row_of_id(loaded_id);
    const QModelIndex shown = row < 0 ? QModelIndex() : filter->mapFromSource(model->index(row, 0));
    if (!shown.isValid()) {
        table->clearSelection();
        return;
    }
    if (_selected_row() != row)
        table->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(shown);
}

void PeerList::_update_actions()
{
    const int row = _selected_row();
    for (QAction *action : table->actions())
        action->setEnabled(row >= 0);
    if (row >= 0) {
        enable_action->setEnabled(model->peer(row).disabled);
        disable_action->setEnabled(!model->peer(row).disabled);
    }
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

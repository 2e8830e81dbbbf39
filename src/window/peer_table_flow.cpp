#include "entry_labels.h"
#include "failure_words.h"
#include "main_window.h"
#include "peer_attributes.h"
#include "peer_choice.h"
#include "peer_edit.h"
#include "peer_ops.h"
#include "peer_table_model.h"
#include "router_work.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {

// Often enough to see a client come and go, rarely enough for a router with
// thousands of peers.
constexpr int status_refresh_ms = 5000;

// Set while the table's selection is made to follow the loaded peer, and
// while rows go (filtered out, removed): a single-selection view then
// selects a neighbour by itself, which must load nothing.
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

void MainWindow::_build_peer_table(QHBoxLayout *peers_row)
{
    peer_model = new PeerTableModel(this);
    peer_filter = new PeerFilterModel(peer_model, PeerTableModel::SortRole, PeerTableModel::FilterRole,
                                      PeerTableModel::PrefixFilterRole, this);
    peer_table = new PeerTableView;
    peer_table->setObjectName(QStringLiteral("peer_table"));
    peer_table->setModel(peer_filter);
    peer_table->setEnabled(false);
    peer_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    peer_table->setSelectionMode(QAbstractItemView::SingleSelection);
    peer_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    peer_table->setSortingEnabled(true);
    peer_table->sortByColumn(-1, Qt::AscendingOrder); // the router's order until a header is clicked
    peer_table->setWordWrap(false);
    peer_table->setAlternatingRowColors(true);
    peer_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Thousands of rows: one fixed row height, no row numbers.
    peer_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    peer_table->verticalHeader()->setDefaultSectionSize(peer_table->fontMetrics().height() + 8);
    peer_table->verticalHeader()->hide();
    QHeaderView *columns = peer_table->horizontalHeader();
    columns->setStretchLastSection(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < PeerTableModel::column_count(); ++column)
        columns->resizeSection(column, PeerTableModel::column_width(column));
    peer_table->setMinimumHeight(180);
    peer_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(peer_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::_on_table_selection);
    connect(peer_model, &QAbstractItemModel::dataChanged, this, &MainWindow::_update_peer_actions);

    const QString table_name = tr("Peer за избрания интерфейс:");
    auto *label = new QLabel(table_name);
    label->setBuddy(peer_table);
    // A table is not named by its buddy as a field is.
    peer_table->setAccessibleName(table_name);
    peers_row->addWidget(label);
    peer_filter_input = new QLineEdit;
    peer_filter_input->setObjectName(QStringLiteral("peer_filter_input"));
    peer_filter_input->setPlaceholderText(tr("Търсене по име, коментар, адрес или ключ (Ctrl+F)"));
    peer_filter_input->setClearButtonEnabled(true);
    peer_filter_input->setAccessibleName(tr("Търсене на peer"));
    peers_row->addWidget(peer_filter_input, 1);
    connect(peer_filter_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        {
            const Syncing syncing(_syncing_table);
            peer_filter->set_filter_text(text);
        }
        _sync_table_selection();
    });
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        peer_filter_input->setFocus(Qt::ShortcutFocusReason);
        peer_filter_input->selectAll();
    });
    new_peer_btn = new QPushButton(tr("<Създай нов peer>"));
    new_peer_btn->setObjectName(QStringLiteral("new_peer_btn"));
    new_peer_btn->setToolTip(tr("Празен формуляр за нов peer; избраният peer се освобождава"));
    new_peer_btn->setEnabled(false);
    peers_row->addWidget(new_peer_btn);
    connect(new_peer_btn, &QPushButton::clicked, this, &MainWindow::on_new_peer);

    // Each action on the selected peer is a button here, an entry of the
    // table's context menu and a shortcut while the table has the focus.
    peer_actions_row = new QHBoxLayout;
    peer_actions_row->setObjectName(QStringLiteral("peer_actions_row"));
    enable_peer_action = _add_peer_action(tr("Включи"), QKeySequence(Qt::CTRL + Qt::Key_E),
                                          "enable_peer", &MainWindow::on_enable_peer);
    disable_peer_action = _add_peer_action(tr("Изключи"), QKeySequence(Qt::CTRL + Qt::Key_D),
                                           "disable_peer", &MainWindow::on_disable_peer);
    remove_peer_action = _add_peer_action(tr("Премахни…"), QKeySequence::Delete, "remove_peer",
                                          &MainWindow::on_remove_peer);
    copy_key_action = _add_peer_action(tr("Копирай публичния ключ"), QKeySequence::Copy, "copy_key",
                                       &MainWindow::on_copy_peer_key);
    peer_actions_row->addStretch();
    status_note_lbl = new QLabel;
    status_note_lbl->setObjectName(QStringLiteral("status_note_lbl"));
    status_note_lbl->setStyleSheet(QStringLiteral("color: #666;"));
    status_note_lbl->setWordWrap(true);
    status_note_lbl->hide();
    peer_actions_row->addWidget(status_note_lbl);

    auto *refresh_status = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh_status, &QShortcut::activated, this, &MainWindow::on_refresh_status);
    status_timer = new QTimer(this);
    status_timer->setObjectName(QStringLiteral("status_timer"));
    connect(status_timer, &QTimer::timeout, this, &MainWindow::_status_tick);
    status_timer->start(status_refresh_ms);
}

QAction *MainWindow::_add_peer_action(const QString &text, const QKeySequence &shortcut, const char *name,
                                      void (MainWindow::*handler)())
{
    auto *action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText)));
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, handler);
    peer_table->addAction(action);
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(name) + QStringLiteral("_btn"));
    button->setDefaultAction(action);
    peer_actions_row->addWidget(button);
    return action;
}

// The model's row of the peer selected in the table; -1 when none is.
int MainWindow::_selected_peer_row() const
{
    const QModelIndexList selected = peer_table->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : peer_filter->mapToSource(selected.first()).row();
}

// A choice of the user's: a row loads its peer. A selection that only
// empties (its row filtered out, gone from the router) unloads nothing.
void MainWindow::_on_table_selection()
{
    _update_peer_actions();
    if (_syncing_table)
        return;
    const int row = _selected_peer_row();
    if (row >= 0)
        on_peer_selected(row);
}

// Loads the model's row `row` (or, out of range, no peer) as a choice does,
// whether or not the filter shows it.
void MainWindow::_choose_peer_row(int row)
{
    on_peer_selected(row);
    _sync_table_selection();
}

// The table's selection shows the loaded peer, when a row shows it.
void MainWindow::_sync_table_selection()
{
    const Syncing syncing(_syncing_table);
    const int row = peer_model->row_of_id(peer_id(current_peer));
    const QModelIndex shown = row < 0 ? QModelIndex() : peer_filter->mapFromSource(peer_model->index(row, 0));
    if (!shown.isValid()) {
        peer_table->clearSelection();
        return;
    }
    if (_selected_peer_row() != row) {
        peer_table->selectionModel()->setCurrentIndex(
            shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    peer_table->scrollTo(shown);
}

void MainWindow::_update_peer_actions()
{
    const int row = _selected_peer_row();
    const bool chosen = row >= 0 && api;
    for (QAction *action : peer_table->actions())
        action->setEnabled(chosen);
    if (chosen) {
        enable_peer_action->setEnabled(peer_model->peer(row).disabled);
        disable_peer_action->setEnabled(!peer_model->peer(row).disabled);
    }
}

void MainWindow::on_new_peer()
{
    _choose_peer_row(-1);
}

void MainWindow::on_enable_peer()
{
    _switch_peer(false);
}

void MainWindow::on_disable_peer()
{
    _switch_peer(true);
}

// Enabling and disabling go through the same in-place edit as the command
// line's enable and disable: the peer keeps its key and settings.
void MainWindow::_switch_peer(bool disabled)
{
    const ApiPool::Action action(api_pool.get());
    const int row = _selected_peer_row();
    if (row < 0 || !api)
        return;
    const RouterRecord peer = peer_model->record(row);
    PeerFields change;
    change.disabled = disabled;
    const PeerEditResult edited =
        router_work->run(disabled ? tr("Изключване на peer...") : tr("Включване на peer..."),
                         [&] { return edit_peer(*api, peer, change); });
    if (!edited.ok) {
        QMessageBox::critical(this, tr("Грешка"),
                              (disabled ? tr("Не успях да изключа peer %1: %2") : tr("Не успях да включа peer %1: %2"))
                                  .arg(peer_box_name(peer), shown_failure(edited)));
        return;
    }
    // A status refresh may have answered meanwhile: its row and current_peer
    // take the new state alone.
    const QString id = peer_id(peer);
    const QString state = edited.peer.value(peer_attr::disabled);
    if (const int now = peer_model->row_of_id(id); now >= 0) {
        RouterRecord record = peer_model->record(now);
        record.insert(peer_attr::disabled, state);
        peer_model->replace_record(now, record);
    }
    if (peer_id(current_peer) == id)
        current_peer.insert(peer_attr::disabled, state);
}

void MainWindow::on_remove_peer()
{
    const ApiPool::Action action(api_pool.get());
    const int row = _selected_peer_row();
    if (row < 0 || !api)
        return;
    const RouterRecord peer = peer_model->record(row);
    const auto answer = QMessageBox::question(
        this, tr("Премахване на peer"),
        tr("Да премахна ли peer %1 от рутера? Устройството с неговата конфигурация вече няма да "
           "може да се свързва.")
            .arg(peer_box_name(peer)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const RouterResult removed =
        router_work->run(tr("Премахване на peer..."), [&] { return remove_peer(*api, peer); });
    if (!removed.ok) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Не успях да премахна peer %1: %2").arg(peer_box_name(peer), shown_failure(removed)));
        return;
    }
    const QString id = peer_id(peer);
    if (const int now = peer_model->row_of_id(id); now >= 0) {
        const Syncing syncing(_syncing_table);
        peer_model->remove_peer_row(now);
    }
    _update_table_state();
    // The form of a removed peer stays, for a new peer made from it.
    if (peer_id(current_peer) == id)
        _choose_peer_row(-1);
    else
        _sync_table_selection();
}

void MainWindow::on_copy_peer_key()
{
    const int row = _selected_peer_row();
    if (row >= 0)
        QGuiApplication::clipboard()->setText(peer_model->peer(row).public_key);
}

// Reads the status of the table's peers without a wait: the window takes
// input meanwhile, and the answer merges into the rows when it comes.
void MainWindow::on_refresh_status()
{
    // Only a list that was read (with peers, or none) is refreshed.
    if (!api || interface_name.isEmpty() || status_in_flight
        || (peer_model->rowCount() == 0 && peer_table->placeholder().isEmpty()))
        return;
    status_in_flight = true;
    const quint64 generation = peers_generation;
    router_work->post(
        [api = api, iface = interface_name] { return list_peer_status(*api, iface); },
        [this, generation](const RouterRead<QList<RouterRecord>> &read) {
            status_in_flight = false;
            // For an earlier list (another interface, a reload, another
            // connection): dropped. Failed: the table stays as it is, says
            // that it may be stale, and the next refresh asks again.
            if (generation != peers_generation)
                return;
            if (!read.ok) {
                _show_status_failure(tr("Състоянието не е обновено: %1").arg(shown_failure(read)));
                return;
            }
            _merge_peers(read.value);
        });
}

// A read of the chosen interface's peers, merged into the rows: the selection
// and the loaded peer stay.
void MainWindow::_merge_peers(const QList<RouterRecord> &peers)
{
    {
        const Syncing syncing(_syncing_table);
        peer_model->merge_status(peers);
    }
    _show_status_failure(QString());
    _sync_table_selection();
    _update_table_state();
}

void MainWindow::_show_status_failure(const QString &failure)
{
    status_note_lbl->setText(failure);
    status_note_lbl->setVisible(!failure.isEmpty());
}

// The timer's refresh, while a user can see the table and no press waits.
void MainWindow::_status_tick()
{
    if (isVisible() && !isMinimized() && !router_work->busy())
        on_refresh_status();
}

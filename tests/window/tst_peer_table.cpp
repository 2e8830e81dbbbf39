// The peer table through the real window on the simulated router: its status
// columns, its order and filter, the choice of a peer, the actions on the
// selected peer, and the status refresh that runs while the user works.

#include "peer_ops.h"
#include "peer_status.h"
#include "peer_table_model.h"
#include "router_view.h"
#include "workflow_fixture.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QAbstractItemModelTester>
#include <QToolButton>
#include <QtTest>

namespace {

// Drives the main window's peer table against a simulated router and checks what it shows and how
// it reacts. Helpers build a router with three peers on wg0 in distinct states, plus key-like
// texts. TableFixture opens a window with the periodic status timer stopped and connects to that
// router. It then reads back the shown names, clicks rows, finds a peer's router record and
// collects the status prints sent. Slots act through widgets and shortcuts, call the window's
// refresh slots directly, or drive PeerTableModel alone. They then compare the table, the form,
// the router's records, the boxes shown and the commands sent.
const QString iface = QStringLiteral("wg0");

// Typed key by key, letters of any alphabet.
void type_into(QWidget *field, const QString &text)
{
    // Each character goes out as its own key event carrying the character as text with
    // Qt::Key_unknown. Characters with no matching Qt::Key code still arrive as typed input, and a
    // filter field sees every intermediate string, as when a user types.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A key-like text, a different one for each byte.
QString key_of(char byte)
{
    // SHA-256 gives 32 bytes, which base64 turns into 44 characters ending in '='. That has the
    // length and alphabet of a WireGuard public key. The same byte always yields the same text, so
    // a test can recompute a peer's key from its letter.
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(1, byte), QCryptographicHash::Sha256).toBase64());
}

// Computed once at namespace scope and shared by the data functions and the tests. Cells show only
// their first 8 characters followed by an ellipsis.
const QString key_alpha = key_of('a');
const QString key_bravo = key_of('b');
const QString key_charlie = key_of('c');

// wg0 with three peers in these states:
//   alpha   connected now, 2 min 5 s ago, 1536 bytes in, 900 out, keepalive 25 s
//   bravo   disabled, an endpoint set on the router, 59 s ago, 900 in, 10240 out, no keepalive
//   charlie never seen, two addresses, 10240 in, 1536 out, keepalive 1 min 30 s
void load_status_router(RouterSim &sim)
{
    sim.add_item(demo::interfaces, {{"name", iface}, {"public-key", key_of('s')}, {"listen-port", "51820"}});
    sim.add_item(demo::addresses, {{"address", "10.0.0.1/24"}, {"interface", iface}});
    // alpha carries the current endpoint the router last saw, while bravo carries an endpoint set
    // in its configuration. The Endpoint column shows whichever is present, as host:port. The rx
    // and tx values are picked so that every numeric column sorts the three peers in a different
    // order, e.g. received 900 < 1536 < 10240 gives bravo, alpha, charlie.
    sim.add_item(demo::peers, RouterSim::new_peer({{"interface", iface}, {"name", "alpha"}, {"comment", "Лаптоп"},
                                                   {"allowed-address", "10.0.0.2/32"}, {"public-key", key_alpha},
                                                   {"current-endpoint-address", "198.51.100.4"},
                                                   {"current-endpoint-port", "40001"}, {"last-handshake", "2m5s"},
                                                   {"rx", "1536"}, {"tx", "900"}, {"persistent-keepalive", "25s"}}));
    sim.add_item(demo::peers, RouterSim::new_peer({{"interface", iface}, {"name", "bravo"}, {"comment", "Телефон"},
                                                   {"allowed-address", "10.0.0.3/32"}, {"public-key", key_bravo},
                                                   {"endpoint-address", "vpn.example.org"}, {"endpoint-port", "51820"},
                                                   {"last-handshake", "59s"}, {"rx", "900"}, {"tx", "10240"},
                                                   {"disabled", "true"}}));
    // charlie has no last-handshake and no endpoint, which the table shows as "никога" and an
    // empty cell. Its second allowed address lets the filter test match an IPv6 network through
    // the comma-joined address text.
    sim.add_item(demo::peers, RouterSim::new_peer({{"interface", iface}, {"name", "charlie"},
                                                   {"allowed-address", "10.0.0.4/32,fd00::4/128"},
                                                   {"public-key", key_charlie}, {"rx", "10240"}, {"tx", "1536"},
                                                   {"persistent-keepalive", "1m30s"}}));
}

// A window shown and active on the status router, its peers listed.
struct TableFixture : WorkflowFixture {
    // The router is filled before connecting, so the first read lists all three peers. The timer
    // is stopped before the window is shown, so no status print runs until a test asks for one.
    // Showing and activating the window lets shortcut and focus tests reach an active window.
    TableFixture() : WorkflowFixture(Content::Empty)
    {
        load_status_router(sim);
        parts(w).status_timer->stop(); // refreshed when a test says
        w.show();
        w.activateWindow();
        connect_and_refresh();
    }

    // The view's model, whose rows follow the table's current sort and filter.
    // parts(w).peer_model, by contrast, keeps the router's order; the tests compare both.
    QAbstractItemModel *view_model() const { return parts(w).peer_table->model(); }

    // The names in the table as it shows them, top to bottom.
    QStringList shown_names() const
    {
        // Reads the Name column row by row, so the list reflects sorting and filtering, and is
        // empty when no row passes the filter.
        QStringList names;
        for (int row = 0; row < view_model()->rowCount(); ++row)
            names << view_model()->index(row, PeerTableModel::Name).data().toString();
        return names;
    }

    // The table's row that shows the peer named `name`; -1 when none does.
    int shown_row(const QString &name) const { return shown_names().indexOf(name); }

    // Clicks with the mouse rather than setting the selection, so the window reacts as to a user
    // and loads the peer into the form. scrollTo keeps the cell's rectangle inside the viewport
    // before its centre is clicked. The name must be shown, since shown_row gives -1 otherwise.
    void click_row(const QString &name)
    {
        PeerTableView *table = parts(w).peer_table;
        const QModelIndex index = view_model()->index(shown_row(name), PeerTableModel::Comment);
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    }

    // Reads the simulated router's current records, so it sees changes a test made behind the
    // window's back. It returns the first record with that name, or an empty record, which tests
    // compare with an empty current_peer.
    RouterRecord router_peer(const QString &name) const
    {
        for (const RouterRecord &peer : sim.items(demo::peers))
            if (peer.value(QStringLiteral("name")) == name)
                return peer;
        return RouterRecord();
    }

    // The peers' status prints the window sent.
    QList<QStringList> status_prints() const
    {
        // Keeps only peers print commands carrying exactly one =.proplist= word, the shape of the
        // status read built by status_print below. Other commands in the log do not count.
        QList<QStringList> prints;
        for (const QStringList &words : commands())
            if (words.value(0) == demo::peers + QStringLiteral("/print")
                && words.filter(QStringLiteral("=.proplist=")).size() == 1)
                prints << words;
        return prints;
    }
};

// The last column, the peer's persistent keepalive.
int keepalive_column()
{
    // Relies on keepalive being the final column; the header list in the_columns_show_the_status
    // ends with Keepalive among its nine columns.
    return PeerTableModel::column_count() - 1;
}

// The status print of wg0: only what the table shows.
QStringList status_print()
{
    // The expected status read: the peers print path, a query limited to wg0, and a proplist of
    // peer_status_attributes joined by commas, compared word for word with what the window sent.
    return {demo::peers + QStringLiteral("/print"), QStringLiteral("?interface=") + iface,
            QStringLiteral("=.proplist=") + peer_status_attributes().join(QLatin1Char(','))};
}

} // namespace

// QtTest runs each private slot as a test, calling init before every one. A slot with a matching
// _data function runs once per row that function adds, fetching the row's values with QFETCH.
class TestPeerTable : public QObject {
    Q_OBJECT

private slots:
    void init();
    void the_columns_show_the_status();
    void names_kept_in_comments_are_shown_as_names();
    void numbers_sort_as_numbers_data();
    void numbers_sort_as_numbers();
    void the_filter_narrows_as_you_type_data();
    void the_filter_narrows_as_you_type();
    void the_filter_keeps_the_loaded_peer();
    void ctrl_f_reaches_the_filter();
    void a_row_loads_its_peer_and_new_peer_clears();
    void actions_on_the_selected_peer_data();
    void actions_on_the_selected_peer();
    void moving_through_rows_loads_nothing_until_enter();
    void new_keys_from_the_table_data();
    void new_keys_from_the_table();
    void every_shortcut_is_its_own();
    void a_status_refresh_keeps_selection_and_form();
    void a_removed_loaded_peer_keeps_the_form();
    void refresh_keeps_the_form_and_merges_data();
    void refresh_keeps_the_form_and_merges();
    void rows_added_elsewhere_merge_in_place_data();
    void rows_added_elsewhere_merge_in_place();
    void the_models_keep_their_contract();
    void a_merge_puts_rows_where_the_router_lists_them_data();
    void a_merge_puts_rows_where_the_router_lists_them();
    void a_failed_status_refresh_says_so();
    void a_status_refresh_leaves_input_free();
    void the_timer_refreshes_a_shown_window();
    void a_stale_status_is_dropped_data();
    void a_stale_status_is_dropped();
};

void TestPeerTable::init()
{
    // Copy rows compare the clipboard with one peer's key, so a text left by an earlier test must
    // not be mistaken for this test's copy.
    QGuiApplication::clipboard()->clear();
}

// A router without peer names keeps them first in the comments: the list
// showed "<no name>" for every peer there.
void TestPeerTable::names_kept_in_comments_are_shown_as_names()
{
    // The model alone, without a window, fed records the way a status read would produce them.
    PeerTableModel model;
    // These records have no name key, so the part of the comment before the first " | " becomes
    // the name: "oc | Лаптоп | …" shows as "oc".
    model.set_peers(wg_peer_list(
        {{{"comment", "oc | Лаптоп | Клиентско устройство с IP: 10.0.0.2"}, {"allowed-address", "10.0.0.2/32"}},
         {{"comment", "phone | Клиентско устройство с IP: 10.0.0.3"}, {"allowed-address", "10.0.0.3/32"}}}));
    QCOMPARE(model.index(0, PeerTableModel::Name).data().toString(), QStringLiteral("oc"));
    QCOMPARE(model.index(1, PeerTableModel::Name).data().toString(), QStringLiteral("phone"));
    // A router that names its peers: a comment's first part is no name.
    model.set_peers(wg_peer_list({{{"name", "alpha"}, {"comment", "oc | Лаптоп"}, {"allowed-address", "10.0.0.2/32"}},
                                  {{"name", ""}, {"comment", "desk | Бюро"}, {"allowed-address", "10.0.0.3/32"}}}));
    QCOMPARE(model.index(0, PeerTableModel::Name).data().toString(), QStringLiteral("alpha"));
    QCOMPARE(model.index(1, PeerTableModel::Name).data().toString(), QStringLiteral("<без име>"));
}

void TestPeerTable::the_columns_show_the_status()
{
    TableFixture f;
    QAbstractItemModel *model = f.view_model();
    QStringList headers;
    // Reads the horizontal headers in column order; the comparison below also fixes the column
    // count at nine.
    for (int column = 0; column < model->columnCount(); ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Име", "Коментар", "Адрес", "Ключ", "Endpoint", "Последен handshake",
                                   "Получени", "Изпратени", "Keepalive"}));

    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells;
    }
    // Traced for alpha: the key shortens to 8 characters and "…", and the current endpoint joins
    // as host:port. 2m5s reads "2 мин 5 сек", 1536 bytes is 1536/1024 = 1,5 КиБ with a decimal
    // comma, 900 stays in bytes, and 25s reads "25 сек". charlie's missing handshake reads
    // "никога" and bravo's missing keepalive is empty.
    QCOMPARE(rows, (QList<QStringList>{
                       {"alpha", "Лаптоп", "10.0.0.2/32", key_alpha.left(8) + QChar(0x2026), "198.51.100.4:40001",
                        "2 мин 5 сек", "1,5 КиБ", "900 Б", "25 сек"},
                       {"bravo", "Телефон", "10.0.0.3/32", key_bravo.left(8) + QChar(0x2026), "vpn.example.org:51820",
                        "59 сек", "900 Б", "10,0 КиБ", ""},
                       {"charlie", "", "10.0.0.4/32,fd00::4/128", key_charlie.left(8) + QChar(0x2026), "", "никога",
                        "10,0 КиБ", "1,5 КиБ", "1 мин 30 сек"}}));

    // The disabled peer is greyed across its row and says why; the others are not.
    for (int column = 0; column < model->columnCount(); ++column) {
        QVERIFY(model->index(1, column).data(Qt::ForegroundRole).isValid());
        QCOMPARE(model->index(1, column).data(Qt::ToolTipRole).toString(), QStringLiteral("Изключен"));
        QVERIFY(!model->index(0, column).data(Qt::ForegroundRole).isValid());
    }
    // Numbers line up on the right.
    QCOMPARE(model->index(0, PeerTableModel::Received).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
             int(Qt::AlignRight));
}

void TestPeerTable::numbers_sort_as_numbers_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("names");
    // Traced: received ascending 900 bravo, 1536 alpha, 10240 charlie. Sent descending 10240
    // bravo, 1536 charlie, 900 alpha. Handshake ascending 59 s bravo, 125 s alpha, then charlie,
    // who was never seen.
    QTest::newRow("received, 900 B before 1.5 KiB")
        << int(PeerTableModel::Received) << Qt::AscendingOrder << QStringList{"bravo", "alpha", "charlie"};
    QTest::newRow("sent, most first") << int(PeerTableModel::Sent) << Qt::DescendingOrder
                                      << QStringList{"bravo", "charlie", "alpha"};
    QTest::newRow("handshake, never after the oldest")
        << int(PeerTableModel::Handshake) << Qt::AscendingOrder << QStringList{"bravo", "alpha", "charlie"};
    // As text, "1 мин 30 сек" would sort before "25 сек". In seconds, charlie's 90 comes after
    // alpha's 25, and bravo, with no keepalive, comes first.
    QTest::newRow("keepalive, in seconds, none first")
        << keepalive_column() << Qt::AscendingOrder << QStringList{"bravo", "alpha", "charlie"};
    QTest::newRow("name, as text") << int(PeerTableModel::Name) << Qt::DescendingOrder
                                   << QStringList{"charlie", "bravo", "alpha"};
}

void TestPeerTable::numbers_sort_as_numbers()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, names);
    TableFixture f;
    QCOMPARE(f.shown_names(), (QStringList{"alpha", "bravo", "charlie"})); // the router's order
    QHeaderView *header = parts(f.w).peer_table->horizontalHeader();
    // A point 5 pixels into the section and halfway down the header lands on that column's header
    // cell, wherever earlier columns put it.
    const QPoint on_section(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_section);
    // The first click sorts by the column; when the indicator shows the other direction, a second
    // click on the same spot flips it.
    if (header->sortIndicatorOrder() != order)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_section);
    // Confirms the clicks hit the intended section before the names are checked.
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(f.shown_names(), names);
}

void TestPeerTable::the_filter_narrows_as_you_type_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    // Matches are by part of a name, comment, address, current or configured endpoint, or the
    // start of a key, ignoring case and surrounding spaces.
    QTest::newRow("part of a name") << "alp" << QStringList{"alpha"};
    QTest::newRow("a comment, in any case") << "ТЕЛЕФОН" << QStringList{"bravo"};
    QTest::newRow("an address") << "10.0.0.4" << QStringList{"charlie"};
    QTest::newRow("a routed IPv6 network") << "fd00::" << QStringList{"charlie"};
    QTest::newRow("an endpoint") << "198.51" << QStringList{"alpha"};
    QTest::newRow("the endpoint set on the router") << "vpn.example" << QStringList{"bravo"};
    QTest::newRow("the start of a key") << key_bravo.left(6) << QStringList{"bravo"};
    // Six characters from the middle of alpha's key match no row: keys match only from their
    // start.
    QTest::newRow("the inside of a key is no match") << key_alpha.mid(12, 6) << QStringList{};
    QTest::newRow("spaces around") << "  charlie " << QStringList{"charlie"};
    QTest::newRow("nothing shows it") << "zzz" << QStringList{};
}

void TestPeerTable::the_filter_narrows_as_you_type()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    TableFixture f;
    // Typed key by key so the filter applies after each keystroke, as a user would see it.
    type_into(parts(f.w).peer_filter_input, typed);
    QCOMPARE(f.shown_names(), names);
    // Clearing the field restores every row in the router's order, so the filter leaves no sorting
    // behind.
    parts(f.w).peer_filter_input->clear();
    QCOMPARE(f.shown_names(), (QStringList{"alpha", "bravo", "charlie"}));
}

void TestPeerTable::the_filter_keeps_the_loaded_peer()
{
    TableFixture f;
    f.click_row(QStringLiteral("bravo"));
    parts(f.w).peer_comment->setText(QStringLiteral("typed"));

    type_into(parts(f.w).peer_filter_input, QStringLiteral("a"));
    // All three names contain "a", so bravo is still shown and still chosen; chosen_peer_entry
    // gives its row 1 in the router's order.
    QCOMPARE(chosen_peer_entry(f.w), 1);
    // Filtered out, the loaded peer stays loaded; back in view, it is selected again.
    type_into(parts(f.w).peer_filter_input, QStringLiteral("lp"));
    QCOMPARE(f.shown_names(), QStringList{"alpha"});
    QCOMPARE(chosen_peer_entry(f.w), -1);
    QCOMPARE(parts(f.w).current_peer, f.router_peer(QStringLiteral("bravo")));
    QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("typed"));
    parts(f.w).peer_filter_input->clear();
    // Back in view, bravo is selected again without being reloaded, so the typed comment survives.
    QCOMPARE(chosen_peer_entry(f.w), 1);
    QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("typed"));
}

void TestPeerTable::ctrl_f_reaches_the_filter()
{
    TableFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    // Focus is put in another field first, so the check shows that the Find shortcut moved it.
    parts(f.w).peer_comment->setFocus();
    QTest::keySequence(&f.w, QKeySequence::Find);
    // Retried until true, since focus may move only after the event loop has run.
    QTRY_VERIFY(parts(f.w).peer_filter_input->hasFocus());
}

void TestPeerTable::a_row_loads_its_peer_and_new_peer_clears()
{
    TableFixture f;
    // The click goes through a view sorted by name, descending: charlie, bravo, alpha.
    parts(f.w).peer_table->sortByColumn(PeerTableModel::Name, Qt::DescendingOrder);
    f.click_row(QStringLiteral("bravo"));
    QCOMPARE(parts(f.w).current_peer, f.router_peer(QStringLiteral("bravo")));
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("bravo"));
    QCOMPARE(parts(f.w).peer_allowed->text(), QStringLiteral("10.0.0.3/32"));
    QCOMPARE(parts(f.w).peer_pub->text(), key_bravo);
    QVERIFY(parts(f.w).update_btn->isEnabled());
    // bravo is disabled, so only enabling it is offered.
    QVERIFY(parts(f.w).enable_peer_action->isEnabled()); // bravo is disabled
    QVERIFY(!parts(f.w).disable_peer_action->isEnabled());

    // Starting a new peer clears the loaded record and the selection but keeps the typed name. The
    // key is cleared and remove is disabled, and no box is shown.
    QTest::mouseClick(parts(f.w).new_peer_btn, Qt::LeftButton);
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QCOMPARE(chosen_peer_entry(f.w), -1);
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("bravo")); // kept for the new peer
    QCOMPARE(parts(f.w).peer_pub->text(), QString());
    QVERIFY(!parts(f.w).remove_peer_action->isEnabled());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestPeerTable::actions_on_the_selected_peer_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("action"); // the object name of the action
    QTest::addColumn<bool>("by_shortcut"); // else its button
    QTest::addColumn<QString>("answer");   // to the question: "", "No", "Enter", "Yes"
    QTest::addColumn<QStringList>("left"); // the peers on the router and in the table after
    QTest::addColumn<bool>("disabled");    // the peer's state after, when it is left

    // Each row acts on the peer clicked first. For remove, the queued answer decides whether the
    // peer is gone from both the router and the table.
    const QStringList all{"alpha", "bravo", "charlie"};
    QTest::newRow("disable by its button") << "alpha" << "disable_peer" << false << "" << all << true;
    QTest::newRow("disable by Ctrl+D") << "alpha" << "disable_peer" << true << "" << all << true;
    QTest::newRow("enable by its button") << "bravo" << "enable_peer" << false << "" << all << false;
    QTest::newRow("enable by Ctrl+E") << "bravo" << "enable_peer" << true << "" << all << false;
    QTest::newRow("remove answered No") << "alpha" << "remove_peer" << false << "No" << all << false;
    // Enter on the removal question answers No, so all three peers remain.
    QTest::newRow("remove answered with Enter: No") << "alpha" << "remove_peer" << true << "Enter" << all << false;
    QTest::newRow("remove answered Yes") << "alpha" << "remove_peer" << false << "Yes"
                                         << QStringList{"bravo", "charlie"} << false;
    QTest::newRow("remove by Delete") << "charlie" << "remove_peer" << true << "Yes"
                                      << QStringList{"alpha", "bravo"} << false;
    // Copy is checked against the full key of the record read before the action.
    QTest::newRow("copy the key by Ctrl+C") << "charlie" << "copy_key" << true << "" << all << false;
    QTest::newRow("copy the key by its button") << "alpha" << "copy_key" << false << "" << all << false;
}

void TestPeerTable::actions_on_the_selected_peer()
{
    QFETCH(QString, peer);
    QFETCH(QString, action);
    QFETCH(bool, by_shortcut);
    QFETCH(QString, answer);
    QFETCH(QStringList, left);
    QFETCH(bool, disabled);

    TableFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    // The context menu offers every action of the row.
    QCOMPARE(parts(f.w).peer_table->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(parts(f.w).peer_table->actions(),
             (QList<QAction *>{parts(f.w).enable_peer_action, parts(f.w).disable_peer_action,
                               f.w.findChild<QAction *>(QStringLiteral("new_keys_peer")),
                               parts(f.w).remove_peer_action, parts(f.w).copy_key_action}));
    f.click_row(peer);
    const RouterRecord before = f.router_peer(peer);
    // The answer is queued before the action, so the question box finds it when it opens.
    if (answer == QLatin1String("Enter"))
        f.boxes.push_enter();
    else if (!answer.isEmpty())
        f.boxes.push(answer == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No);
    f.sim.clear_received();

    auto *chosen = f.w.findChild<QAction *>(action);
    QVERIFY(chosen && chosen->isEnabled());
    // The shortcut is sent to the table with focus on it; otherwise the row's tool button, named
    // after the action with "_btn", is clicked.
    if (by_shortcut) {
        parts(f.w).peer_table->setFocus();
        QTest::keySequence(parts(f.w).peer_table, chosen->shortcut());
    } else {
        QTest::mouseClick(f.w.findChild<QToolButton *>(action + QStringLiteral("_btn")), Qt::LeftButton);
    }

    // Only removal asks. Its question names the peer between „ and “ and says the device will no
    // longer connect.
    if (action == QLatin1String("remove_peer")) {
        QCOMPARE(f.boxes.seen(),
                 (QList<SeenBox>{{QMessageBox::Question, QStringLiteral("Премахване на peer"),
                                  QStringLiteral("Да премахна ли peer „%1“ от рутера? Устройството с неговата "
                                                 "конфигурация вече няма да може да се свързва.")
                                      .arg(peer)}}));
    } else {
        QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    }
    QCOMPARE(f.boxes.problems(), QStringList());
    // The router's list and the table agree right after the action, with no refresh run by the
    // test.
    QStringList on_router;
    for (const RouterRecord &record : f.sim.items(demo::peers))
        on_router << record.value(QStringLiteral("name"));
    QCOMPARE(on_router, left);
    QCOMPARE(f.shown_names(), left);

    if (action == QLatin1String("copy_key"))
        QCOMPARE(QGuiApplication::clipboard()->text(), wg_peer(before).public_key);
    // The removed peer was the loaded one: nothing is loaded now, yet the form keeps its typed
    // name.
    if (!left.contains(peer)) {
        // The removed peer was loaded: nothing is now; its typed fields stay for a new one.
        QVERIFY(parts(f.w).current_peer.isEmpty());
        QCOMPARE(parts(f.w).peer_name->text(), peer);
        return;
    }
    // Enabling or disabling changes only the disabled flag: the same .id and key remain, so the
    // record is edited in place.
    const RouterRecord after = f.router_peer(peer);
    QCOMPARE(wg_peer(after).disabled, disabled);
    QCOMPARE(after.value(QStringLiteral(".id")), before.value(QStringLiteral(".id")));
    QCOMPARE(after.value(QStringLiteral("public-key")), before.value(QStringLiteral("public-key")));
    // The row shows the new state at once, greyed or not, and stays selected.
    const QModelIndex row = f.view_model()->index(f.shown_row(peer), 0);
    QCOMPARE(row.data(Qt::ForegroundRole).isValid(), disabled);
    // The selection is checked through the peer's .id, so it holds the same peer's row in
    // peer_model after the change.
    QCOMPARE(chosen_peer_entry(f.w), parts(f.w).peer_model->row_of_id(before.value(QStringLiteral(".id"))));
    QCOMPARE(parts(f.w).enable_peer_action->isEnabled(), disabled);
    QCOMPARE(parts(f.w).disable_peer_action->isEnabled(), !disabled);
}

// The keys move the selection through the rows while the form keeps the
// loaded peer and what was typed into it; Enter loads the selected row.
void TestPeerTable::moving_through_rows_loads_nothing_until_enter()
{
    TableFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    f.click_row(QStringLiteral("alpha"));
    const RouterRecord alpha = f.router_peer(QStringLiteral("alpha"));
    parts(f.w).peer_comment->setText(QStringLiteral("typed"));
    PeerTableView *table = parts(f.w).peer_table;
    table->setFocus();
    // Traced from alpha: Down bravo, End charlie, Up bravo, Home alpha. PageDown stops at charlie,
    // the last of three rows, and Up returns to bravo.
    const std::pair<Qt::Key, const char *> moves[] = {{Qt::Key_Down, "bravo"},    {Qt::Key_End, "charlie"},
                                                      {Qt::Key_Up, "bravo"},      {Qt::Key_Home, "alpha"},
                                                      {Qt::Key_PageDown, "charlie"}, {Qt::Key_Up, "bravo"}};
    // At every step the selection moves, while the loaded peer stays alpha and the typed comment
    // stays.
    for (const auto &[key, to] : moves) {
        QTest::keyClick(table, key);
        QCOMPARE(parts(f.w).peer_model->peer(chosen_peer_entry(f.w)).name, QLatin1String(to));
        QCOMPARE(parts(f.w).current_peer, alpha);
        QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("typed"));
    }
    // Enter loads the selected bravo, and its router comment replaces the typed text.
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(parts(f.w).current_peer, f.router_peer(QStringLiteral("bravo")));
    QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("Телефон"));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestPeerTable::new_keys_from_the_table_data()
{
    QTest::addColumn<QStringList>("selected"); // after alpha was loaded
    QTest::addColumn<bool>("by_shortcut");     // else from the context menu
    QTest::addColumn<QString>("answer");       // "Yes", "No"; empty: not asked
    QTest::addColumn<QString>("loaded");       // the peer loaded after

    // Each row starts with alpha loaded, then sets the selection. With two rows selected the
    // action is disabled, nothing is asked, and alpha stays loaded.
    QTest::newRow("the loaded peer, answered No") << QStringList{"alpha"} << true << "No" << "alpha";
    QTest::newRow("a peer only selected is loaded first, answered Yes")
        << QStringList{"bravo"} << true << "Yes" << "bravo";
    QTest::newRow("from the context menu, answered No") << QStringList{"charlie"} << false << "No" << "charlie";
    QTest::newRow("two selected: not offered") << QStringList{"alpha", "bravo"} << true << "" << "alpha";
}

// "Нови ключове…" in the table is the form's new keys for the one selected
// peer: loaded first when it is not, then asked about as from the form.
void TestPeerTable::new_keys_from_the_table()
{
    QFETCH(QStringList, selected);
    QFETCH(bool, by_shortcut);
    QFETCH(QString, answer);
    QFETCH(QString, loaded);

    TableFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    f.click_row(QStringLiteral("alpha"));
    PeerTableView *table = parts(f.w).peer_table;
    table->setFocus();
    // The selection is set through the selection model, not by clicks, so selecting loads nothing:
    // the action itself must load bravo or charlie first.
    table->clearSelection();
    for (const QString &name : selected)
        table->selectionModel()->select(f.view_model()->index(f.shown_row(name), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const RouterRecord before = f.router_peer(loaded);
    auto *new_keys = f.w.findChild<QAction *>(QStringLiteral("new_keys_peer"));
    // The action is enabled only for a single selected row, the cases where a question is
    // expected.
    QCOMPARE(new_keys->isEnabled(), !answer.isEmpty());
    if (!answer.isEmpty())
        f.boxes.push(answer == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No);
    // The shortcut goes to the focused table; otherwise the action is triggered directly, as its
    // context-menu entry would.
    if (by_shortcut)
        QTest::keySequence(table, new_keys->shortcut());
    else
        new_keys->trigger();

    // The boxes name the peer between „ and “. A Yes adds a second box reporting that the keys
    // were made.
    const QString named = QStringLiteral("„%1“").arg(loaded);
    QList<SeenBox> asked;
    if (!answer.isEmpty())
        asked << box::new_keys(named);
    if (answer == QLatin1String("Yes"))
        asked << box::new_keys_done(named);
    QCOMPARE(f.boxes.seen(), asked);
    QCOMPARE(f.boxes.problems(), QStringList());
    const RouterRecord after = f.router_peer(loaded);
    // The .id stays and the public key differs only after Yes, so new keys replace the key in
    // place.
    QCOMPARE(after.value(QStringLiteral(".id")), before.value(QStringLiteral(".id")));
    QCOMPARE(after.value(QStringLiteral("public-key")) != before.value(QStringLiteral("public-key")),
             answer == QLatin1String("Yes"));
    QCOMPARE(parts(f.w).current_peer.value(QStringLiteral(".id")), before.value(QStringLiteral(".id")));
    QCOMPARE(parts(f.w).peer_name->text(), loaded);
    if (selected.size() == 1)
        QCOMPARE(parts(f.w).peer_model->peer(chosen_peer_entry(f.w)).name, loaded);
}

// No two actions of the window answer the same keys.
void TestPeerTable::every_shortcut_is_its_own()
{
    TableFixture f;
    // Keyed by the shortcut's text, so two actions bound to the same keys land in one list.
    QMap<QString, QStringList> owners; // keys -> what answers them
    for (const QAction *action : f.w.findChildren<QAction *>())
        for (const QKeySequence &keys : action->shortcuts())
            owners[keys.toString()] << action->objectName();
    for (const QShortcut *shortcut : f.w.findChildren<QShortcut *>())
        owners[shortcut->key().toString()] << shortcut->objectName();
    // Any key text with more than one owner fails, and the message lists them all.
    for (auto owner = owners.cbegin(); owner != owners.cend(); ++owner)
        QVERIFY2(owner->size() == 1, qPrintable(owner.key() + QStringLiteral(": ") + owner->join(QLatin1Char(' '))));
    // Ctrl+K is the shortcut of new_keys_peer and of nothing else.
    QCOMPARE(owners.value(QStringLiteral("Ctrl+K")), QStringList{"new_keys_peer"});
}

void TestPeerTable::a_status_refresh_keeps_selection_and_form()
{
    TableFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    // Sorted by bytes received, descending, so the refreshed values also reorder the rows.
    parts(f.w).peer_table->sortByColumn(PeerTableModel::Received, Qt::DescendingOrder);
    f.click_row(QStringLiteral("bravo"));
    const RouterRecord bravo = f.router_peer(QStringLiteral("bravo"));
    parts(f.w).peer_comment->setFocus();
    type_into(parts(f.w).peer_comment, QStringLiteral(" и още"));

    // The router counts traffic; another administrator removes one peer and adds another.
    const QString alpha_id = f.router_peer(QStringLiteral("alpha")).value(QStringLiteral(".id"));
    // 1000000 bytes become 1000000/1024 ≈ 976,6 КиБ in the cell checked below.
    QVERIFY(f.sim.set_item(demo::peers, alpha_id, {{"rx", "1000000"}, {"last-handshake", "3s"}}));
    QVERIFY(f.sim.remove_item(demo::peers, f.router_peer(QStringLiteral("charlie")).value(QStringLiteral(".id"))));
    f.sim.add_item(demo::peers, RouterSim::new_peer({{"interface", iface}, {"name", "delta"},
                                                     {"allowed-address", "10.0.0.5/32"},
                                                     {"public-key", key_of('d')}, {"rx", "5"}}));
    // Signal spies record how the model changes, so the test can tell a merge from a rebuild.
    f.sim.clear_received();
    QSignalSpy resets(parts(f.w).peer_model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(parts(f.w).peer_model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(parts(f.w).peer_model, &QAbstractItemModel::rowsRemoved);

    // Sent to the window, so the Refresh keys work while focus is in the comment field.
    QTest::keySequence(&f.w, QKeySequence::Refresh);
    // In received order, descending: alpha 1000000, bravo 900, delta 5. charlie is gone.
    QTRY_COMPARE(f.shown_names(), (QStringList{"alpha", "bravo", "delta"}));

    // The refresh is one status print and nothing more.
    QCOMPARE(f.commands(), QList<QStringList>{status_print()});
    // No reset, one insert for delta and one removal for charlie: the rows are merged, which keeps
    // the view's selection and scroll.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count(), 1);
    const QModelIndex alpha = f.view_model()->index(f.shown_row(QStringLiteral("alpha")), 0);
    QCOMPARE(alpha.siblingAtColumn(PeerTableModel::Received).data().toString(), QStringLiteral("976,6 КиБ"));
    QCOMPARE(alpha.siblingAtColumn(PeerTableModel::Handshake).data().toString(), QStringLiteral("3 сек"));
    // The selection, the loaded peer and the typed text are as the user left them.
    QCOMPARE(parts(f.w).peer_model->peer(chosen_peer_entry(f.w)).name, QStringLiteral("bravo"));
    QCOMPARE(parts(f.w).current_peer, bravo);
    QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("Телефон и още"));
    // Focus stays in the comment field, and the text typed there remains " и още" after "Телефон".
    QVERIFY(parts(f.w).peer_comment->hasFocus());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestPeerTable::a_removed_loaded_peer_keeps_the_form()
{
    TableFixture f;
    f.click_row(QStringLiteral("alpha"));
    const RouterRecord alpha = f.router_peer(QStringLiteral("alpha"));
    parts(f.w).peer_name->setText(QStringLiteral("alpha-2"));
    QVERIFY(f.sim.remove_item(demo::peers, alpha.value(QStringLiteral(".id"))));

    // The status refresh is called directly instead of through its shortcut.
    f.w.on_refresh_status();
    QTRY_COMPARE(f.shown_names(), (QStringList{"bravo", "charlie"}));
    // Nothing else is chosen in its place; the save will tell the peer is gone.
    QCOMPARE(chosen_peer_entry(f.w), -1);
    QCOMPARE(parts(f.w).current_peer, alpha);
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("alpha-2"));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

using RouterChange = std::function<void(TableFixture &)>;
// Registers the std::function type so QTest can carry it in a data column.
Q_DECLARE_METATYPE(RouterChange)

void TestPeerTable::refresh_keeps_the_form_and_merges_data()
{
    QTest::addColumn<RouterChange>("change");
    QTest::addColumn<QStringList>("names"); // the table's, in the router's order
    QTest::addColumn<bool>("kept");         // bravo stays loaded, else its form is a new peer's
    QTest::addColumn<QString>("alpha_received");
    const auto id_of = [](TableFixture &f, const char *name) {
        return f.router_peer(QLatin1String(name)).value(QStringLiteral(".id"));
    };
    // The router's comment for bravo changes to "Таблет". The table shows it, while the loaded
    // form keeps "Телефон".
    QTest::newRow("status and comment changed")
        << RouterChange([id_of](TableFixture &f) {
               QVERIFY(f.sim.set_item(demo::peers, id_of(f, "alpha"), {{"rx", "1000000"}, {"last-handshake", "3s"}}));
               QVERIFY(f.sim.set_item(demo::peers, id_of(f, "bravo"), {{"comment", "Таблет"}}));
           })
        << QStringList{"alpha", "bravo", "charlie"} << true << QStringLiteral("976,6 КиБ");
    QTest::newRow("a peer added")
        << RouterChange([](TableFixture &f) {
               f.sim.add_item(demo::peers, RouterSim::new_peer({{"interface", iface}, {"name", "delta"},
                                                                {"allowed-address", "10.0.0.5/32"},
                                                                {"public-key", key_of('d')}}));
           })
        << QStringList{"alpha", "bravo", "charlie", "delta"} << true << QStringLiteral("1,5 КиБ");
    QTest::newRow("another peer removed")
        << RouterChange([id_of](TableFixture &f) { QVERIFY(f.sim.remove_item(demo::peers, id_of(f, "alpha"))); })
        << QStringList{"bravo", "charlie"} << true << QString();
    // Removing the loaded bravo clears the form to a new peer's, and its buttons turn off.
    QTest::newRow("the chosen peer removed")
        << RouterChange([id_of](TableFixture &f) { QVERIFY(f.sim.remove_item(demo::peers, id_of(f, "bravo"))); })
        << QStringList{"alpha", "charlie"} << false << QStringLiteral("1,5 КиБ");
}

// "Обнови" reads the router anew into the table as the status refresh does:
// the selection and the form's edits stay; a peer gone is no longer loaded.
void TestPeerTable::refresh_keeps_the_form_and_merges()
{
    QFETCH(RouterChange, change);
    QFETCH(QStringList, names);
    QFETCH(bool, kept);
    QFETCH(QString, alpha_received);
    TableFixture f;
    f.click_row(QStringLiteral("bravo"));
    const RouterRecord bravo = f.router_peer(QStringLiteral("bravo"));
    parts(f.w).peer_name->setText(QStringLiteral("bravo-2"));
    // A typed private key must also survive the full read.
    parts(f.w).private_key_input->setText(QStringLiteral("typed key"));
    change(f);
    QSignalSpy resets(parts(f.w).peer_model, &QAbstractItemModel::modelReset);
    // Enabled by hand, since the test's connection was not made through the button, which would
    // otherwise leave it enabled.
    parts(f.w).refresh_btn->setEnabled(true); // as a connection made by the button leaves it

    QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton);

    // The button's full read also merges: rows follow the router's order, and no reset is
    // signalled.
    QCOMPARE(f.shown_names(), names);
    QCOMPARE(resets.count(), 0);
    // Each row's comment and address match the router's current record, so changed values reach
    // the table.
    for (int row = 0; row < names.size(); ++row) {
        const RouterRecord peer = f.router_peer(names.at(row));
        QCOMPARE(f.view_model()->index(row, PeerTableModel::Comment).data().toString(),
                 peer.value(QStringLiteral("comment")));
        QCOMPARE(f.view_model()->index(row, PeerTableModel::Address).data().toString(),
                 peer.value(QStringLiteral("allowed-address")));
    }
    // alpha's received cell is checked only where alpha shows in row 0; where alpha was removed
    // the expected text is unused.
    if (f.shown_row(QStringLiteral("alpha")) == 0)
        QCOMPARE(f.view_model()->index(0, PeerTableModel::Received).data().toString(), alpha_received);
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("bravo-2"));
    QCOMPARE(parts(f.w).private_key_input->text(), QStringLiteral("typed key"));
    // The interface choice, its address and the key-generation button are as they were before the
    // read.
    QCOMPARE(parts(f.w).iface_combo->currentText(), parts(f.w).iface_combo->itemText(0));
    QCOMPARE(parts(f.w).iface_addr_lbl->text(), QStringLiteral("10.0.0.1/24"));
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    if (kept) {
        QCOMPARE(parts(f.w).peer_model->peer(chosen_peer_entry(f.w)).name, QStringLiteral("bravo"));
        QCOMPARE(parts(f.w).current_peer, bravo);
        QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("Телефон"));
        QVERIFY(parts(f.w).update_btn->isEnabled());
    } else {
        QCOMPARE(chosen_peer_entry(f.w), -1);
        QVERIFY(parts(f.w).current_peer.isEmpty());
        // Only the name field is left out, as removing a loaded peer elsewhere also keeps the
        // typed name.
        QCOMPARE((QStringList{parts(f.w).peer_comment->text(), parts(f.w).peer_allowed->text(),
                              parts(f.w).peer_pub->text(), parts(f.w).peer_client_lbl->text()}),
                 (QStringList{"", "", "", ""}));
        QVERIFY(!parts(f.w).update_btn->isEnabled());
        QVERIFY(!parts(f.w).new_keys_btn->isEnabled());
        QVERIFY(!parts(f.w).remove_peer_action->isEnabled());
    }
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestPeerTable::rows_added_elsewhere_merge_in_place_data()
{
    QTest::addColumn<RouterChange>("change");
    QTest::addColumn<int>("column"); // sorted by, descending; -1 for the router's order
    QTest::addColumn<QStringList>("names"); // the table's, top to bottom
    // A peer named `name` (its key and host told by its first letter), `rx` bytes received.
    const auto add = [](TableFixture &f, const char *name, const char *rx) {
        f.sim.add_item(demo::peers,
                       RouterSim::new_peer({{"interface", iface}, {"name", QLatin1String(name)},
                                            {"comment", QStringLiteral("от %1").arg(QLatin1String(name))},
                                            {"allowed-address", QStringLiteral("10.0.0.%1/32").arg(int(name[0]))},
                                            {"public-key", key_of(name[0])}, {"rx", QLatin1String(rx)},
                                            {"persistent-keepalive", "15s"}}));
    };
    // Column -1 leaves the router's order, in which the new peers follow the others as added:
    // delta, then Able.
    QTest::newRow("in the router's order, after the others")
        << RouterChange([add](TableFixture &f) {
               add(f, "delta", "5000");
               add(f, "Able", "1");
           })
        << -1 << QStringList{"alpha", "bravo", "charlie", "delta", "Able"};
    // Received, descending: charlie 10240, delta 5000, bravo 900, Able 1, with alpha removed.
    QTest::newRow("by bytes received, while the first goes")
        << RouterChange([add](TableFixture &f) {
               QVERIFY(f.sim.remove_item(demo::peers, f.router_peer(QStringLiteral("alpha")).value(".id")));
               add(f, "delta", "5000");
               add(f, "Able", "1");
           })
        << int(PeerTableModel::Received) << QStringList{"charlie", "delta", "bravo", "Able"};
    // Name, descending: delta, charlie, bravo, alpha, then Able, whose capital sorts below the
    // lowercase names. charlie's new byte count does not affect the order.
    QTest::newRow("by name, while another changes")
        << RouterChange([add](TableFixture &f) {
               QVERIFY(f.sim.set_item(demo::peers, f.router_peer(QStringLiteral("charlie")).value(".id"),
                                      {{"rx", "7"}}));
               add(f, "delta", "5000");
               add(f, "Able", "1");
           })
        << int(PeerTableModel::Name) << QStringList{"delta", "charlie", "bravo", "alpha", "Able"};
}

// Peers another administrator adds come into the table by a status refresh
// where the router lists them and where the order puts them, each with its
// own values; the selection and the form stay.
void TestPeerTable::rows_added_elsewhere_merge_in_place()
{
    QFETCH(RouterChange, change);
    QFETCH(int, column);
    QFETCH(QStringList, names);
    TableFixture f;
    // Sorted before bravo is chosen, so the selection has to follow bravo to wherever the merge
    // puts it.
    parts(f.w).peer_table->sortByColumn(column, Qt::DescendingOrder);
    f.click_row(QStringLiteral("bravo"));
    const RouterRecord bravo = f.router_peer(QStringLiteral("bravo"));
    parts(f.w).peer_comment->setText(QStringLiteral("typed"));
    change(f);
    QSignalSpy resets(parts(f.w).peer_model, &QAbstractItemModel::modelReset);

    f.w.on_refresh_status();
    QTRY_COMPARE(f.shown_names(), names);

    QCOMPARE(resets.count(), 0);
    // The source model must list the peers exactly as the router does, whatever order the view
    // shows.
    QStringList router_order;
    for (const RouterRecord &peer : f.sim.items(demo::peers))
        router_order << peer.value(QStringLiteral("name"));
    QStringList model_order;
    for (int row = 0; row < parts(f.w).peer_model->rowCount(); ++row)
        model_order << parts(f.w).peer_model->peer(row).name;
    QCOMPARE(model_order, router_order);
    // Each shown row is compared with the router's record through the same formatters the model
    // uses: the shortened key, the byte text and the keepalive age.
    for (int row = 0; row < names.size(); ++row) {
        const WgPeer peer = wg_peer(f.router_peer(names.at(row)));
        const auto cell = [&](int at) { return f.view_model()->index(row, at).data().toString(); };
        QCOMPARE((QStringList{cell(PeerTableModel::Comment), cell(PeerTableModel::Address),
                              cell(PeerTableModel::Key), cell(PeerTableModel::Received), cell(keepalive_column())}),
                 (QStringList{peer.comment, peer.allowed_address.text, peer.public_key.left(8) + QChar(0x2026),
                              format_bytes(peer.rx), peer.keepalive_seconds ? format_age(*peer.keepalive_seconds)
                                                                           : QString()}));
    }
    QCOMPARE(parts(f.w).peer_model->peer(chosen_peer_entry(f.w)).name, QStringLiteral("bravo"));
    // The view's selected row is bravo's shown row, so the selection moved along with the inserted
    // rows.
    QCOMPARE(f.shown_row(QStringLiteral("bravo")),
             parts(f.w).peer_table->selectionModel()->selectedRows().value(0).row());
    QCOMPARE(parts(f.w).current_peer, bravo);
    QCOMPARE(parts(f.w).peer_comment->text(), QStringLiteral("typed"));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

// The table's model and its order and filter keep the item models' contract
// through a fill, merges of every kind, a filter, a sort and a new fill.
void TestPeerTable::the_models_keep_their_contract()
{
    TableFixture f;
    // Both testers report any break of the item-model contract as a test failure while the steps
    // below run.
    const QAbstractItemModelTester peers(parts(f.w).peer_model,
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QAbstractItemModelTester shown(f.view_model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto id_of = [&f](const char *name) {
        return f.router_peer(QLatin1String(name)).value(QStringLiteral(".id"));
    };
    const auto add = [&f](const char *name, char key) {
        f.sim.add_item(demo::peers, RouterSim::new_peer({{"interface", iface}, {"name", QLatin1String(name)},
                                                         {"public-key", key_of(key)}}));
    };
    const auto refresh = [&f](const QStringList &names) {
        f.w.on_refresh_status();
        QTRY_COMPARE(f.shown_names(), names);
    };

    // Traced: alpha now has 20000 bytes, so it leads charlie's 10240 and bravo's 900 in received
    // order, descending.
    parts(f.w).peer_table->sortByColumn(PeerTableModel::Received, Qt::DescendingOrder);
    QVERIFY(f.sim.set_item(demo::peers, id_of("alpha"), {{"rx", "20000"}, {"persistent-keepalive", "10s"}}));
    refresh({"alpha", "charlie", "bravo"});
    QVERIFY(f.sim.remove_item(demo::peers, id_of("bravo")));
    add("delta", 'd');
    add("echo", 'e');
    // bravo is removed and delta and echo are added in one read, which merges a removal and two
    // insertions together.
    refresh({"alpha", "charlie", "delta", "echo"});
    // Column -1 returns the view to the router's order before the filter is typed.
    parts(f.w).peer_table->sortByColumn(-1, Qt::AscendingOrder);
    type_into(parts(f.w).peer_filter_input, QStringLiteral("e"));
    // alpha has no "e" in its name and stays hidden; charlie, delta and echo remain.
    QCOMPARE(f.shown_names(), (QStringList{"charlie", "delta", "echo"}));
    QVERIFY(f.sim.remove_item(demo::peers, id_of("alpha")));
    QVERIFY(f.sim.remove_item(demo::peers, id_of("charlie")));
    add("foxtrot", 'f');
    // alpha and charlie go and foxtrot comes while the filter hides foxtrot, so an insertion lands
    // outside the shown rows.
    refresh({"delta", "echo"});
    parts(f.w).peer_filter_input->clear();
    QCOMPARE(f.shown_names(), (QStringList{"delta", "echo", "foxtrot"}));
    // A full read of the same peers leaves the same rows.
    f.w.on_refresh_all();
    QCOMPARE(f.shown_names(), (QStringList{"delta", "echo", "foxtrot"}));
    // With no peers on the router, the merge empties the table, and refilling for wg0 keeps it
    // empty.
    f.sim.clear_items(demo::peers);
    refresh({});
    f.w.populate_peers_for_iface(iface);
    QCOMPARE(f.shown_names(), QStringList());
}

// Peers as a status read lists them: "a:1" is the peer named a with .id *a
// and 1 byte received.
QList<WgPeer> status_records(const QStringList &peers)
{
    QList<RouterRecord> records;
    for (const QString &peer : peers) {
        // Everything before the first colon is the name and everything after is the rx text; the
        // .id is the name with "*" in front.
        const QString name = peer.section(QLatin1Char(':'), 0, 0);
        records << RouterRecord{{".id", "*" + name}, {"name", name}, {"rx", peer.section(QLatin1Char(':'), 1)}};
    }
    return wg_peer_list(records);
}

void TestPeerTable::a_merge_puts_rows_where_the_router_lists_them_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QStringList three{"a:1", "b:2", "c:3"};
    // Traced: x is inserted between a and b, and the three kept rows keep their values.
    QTest::newRow("one added between two") << three << QStringList{"a:1", "x:5", "b:2", "c:3"};
    // w comes before a and z after c, x goes between a and c, and b is removed.
    QTest::newRow("added at both ends and between, one gone")
        << three << QStringList{"w:9", "a:1", "x:5", "c:3", "z:7"};
    // a and c go, x takes a place before b, y comes after it, and b's bytes change from 2 to 20.
    QTest::newRow("added where others went, values changed")
        << three << QStringList{"x:5", "b:20", "y:6"};
    // c moves from last to first with 30 bytes; a and b follow unchanged.
    QTest::newRow("a kept one listed first now") << three << QStringList{"c:30", "a:1", "b:2"};
    QTest::newRow("all new") << three << QStringList{"x:5", "y:6"};
    // Merging into an empty model is a pure insertion.
    QTest::newRow("into none") << QStringList{} << QStringList{"x:5", "y:6"};
}

// The model on its own, with a status read no simulated administrator can
// make: peers new to the table listed between those it holds.
void TestPeerTable::a_merge_puts_rows_where_the_router_lists_them()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    PeerTableModel model;
    // The tester checks every signal the merge emits against the model's rows.
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.set_peers(status_records(before));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    model.merge_status(status_records(after));

    // No reset, and the rows match the new read in order and bytes, so moves and inserts kept the
    // row set consistent.
    QCOMPARE(resets.count(), 0);
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.peer(row).name + QLatin1Char(':') + QString::number(model.peer(row).rx);
    QCOMPARE(rows, after);
    // The Received cells show the merged bytes, not the old ones.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.index(row, PeerTableModel::Received).data().toString(), format_bytes(model.peer(row).rx));
}

// A status read that fails says so beside the table, until one succeeds.
void TestPeerTable::a_failed_status_refresh_says_so()
{
    TableFixture f;
    // isVisibleTo the window judges the label by itself and its parents, whatever the window's own
    // state.
    QVERIFY(!parts(f.w).status_note_lbl->isVisibleTo(&f.w));
    const QString charlie = f.router_peer(QStringLiteral("charlie")).value(QStringLiteral(".id"));
    // charlie's sent bytes change on the router, so a later successful read is visible in the
    // table.
    QVERIFY(f.sim.set_item(demo::peers, charlie, {{"tx", "2048"}}));
    // Only the next peers print fails, with a fatal reply carrying this message.
    f.sim.fatal_next(QStringLiteral("out of memory"), demo::peers + QStringLiteral("/print"));

    f.w.on_refresh_status();
    QTRY_VERIFY(parts(f.w).status_note_lbl->isVisibleTo(&f.w));
    // The note names the failure with the router's message inside it.
    QCOMPARE(parts(f.w).status_note_lbl->text(),
             QStringLiteral("Състоянието не е обновено: The router ended the session (!fatal): b'out of memory'"));
    // Row 2 is charlie: the failed read left its 1536 bytes in place.
    QCOMPARE(f.view_model()->index(2, PeerTableModel::Sent).data().toString(), QStringLiteral("1,5 КиБ"));

    f.w.on_refresh_status();
    // The next read succeeds: 2048 bytes read 2,0 КиБ, and the note is hidden and emptied.
    QTRY_COMPARE(f.view_model()->index(2, PeerTableModel::Sent).data().toString(), QStringLiteral("2,0 КиБ"));
    QVERIFY(!parts(f.w).status_note_lbl->isVisibleTo(&f.w));
    QCOMPARE(parts(f.w).status_note_lbl->text(), QString());

    // Nor does it outlive the connection.
    f.sim.fatal_next(QStringLiteral("out of memory"), demo::peers + QStringLiteral("/print"));
    f.w.on_refresh_status();
    QTRY_VERIFY(parts(f.w).status_note_lbl->isVisibleTo(&f.w));
    // Disconnecting hides a note left from a failed read.
    f.w.on_disconnect();
    QVERIFY(!parts(f.w).status_note_lbl->isVisibleTo(&f.w));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

// The refresh takes seconds on a slow link; the window takes input meanwhile.
void TestPeerTable::a_status_refresh_leaves_input_free()
{
    TableFixture f;
    QVERIFY(f.sim.set_item(demo::peers, f.router_peer(QStringLiteral("charlie")).value(QStringLiteral(".id")),
                           {{"tx", "2048"}}));
    // The simulated router holds back its reply to the next peers print, so the reply is not there
    // when the call returns.
    f.sim.drip_next_reply(2, demo::peers + QStringLiteral("/print"));
    f.w.on_refresh_status();
    // The status read does not mark the window's router work as busy, so the form takes typed
    // input right away.
    QVERIFY(!parts(f.w).router_work->busy());
    type_into(parts(f.w).peer_name, QStringLiteral("typed"));
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("typed"));
    // Until the reply comes, charlie's old value stays; QTRY then waits for the new one.
    QCOMPARE(f.view_model()->index(2, PeerTableModel::Sent).data().toString(), QStringLiteral("1,5 КиБ"));
    QTRY_COMPARE(f.view_model()->index(2, PeerTableModel::Sent).data().toString(), QStringLiteral("2,0 КиБ"));
}

void TestPeerTable::the_timer_refreshes_a_shown_window()
{
    TableFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    // No status print yet, since the fixture stopped the timer before connecting.
    QCOMPARE(f.status_prints(), QList<QStringList>());
    // A 20 ms interval lets the first tick come within QTRY's wait.
    parts(f.w).status_timer->start(20);
    QTRY_VERIFY(!f.status_prints().isEmpty());
    // A timer tick sends the same status print as a manual refresh.
    QCOMPARE(f.status_prints().first(), status_print());
}

void TestPeerTable::a_stale_status_is_dropped_data()
{
    QTest::addColumn<bool>("other_interface"); // else the same one read again
    QTest::newRow("another interface chosen meanwhile") << true;
    QTest::newRow("the list read again meanwhile") << false;
}

// The refresh is queued on the router's thread before the press that changes
// the list, so its answer arrives while that press waits: it is dropped.
void TestPeerTable::a_stale_status_is_dropped()
{
    QFETCH(bool, other_interface);
    TableFixture f;
    // A second interface with one peer. After the full read below, the window can switch to wg1.
    f.sim.add_item(demo::interfaces, {{"name", "wg1"}, {"public-key", key_of('t')}, {"listen-port", "51821"}});
    f.sim.add_item(demo::addresses, {{"address", "10.1.0.1/24"}, {"interface", "wg1"}});
    f.sim.add_item(demo::peers, {{"interface", "wg1"}, {"name", "echo"}, {"public-key", key_of('e')}});
    f.w.on_refresh_all();
    f.sim.clear_received();
    QSignalSpy inserted(parts(f.w).peer_model, &QAbstractItemModel::rowsInserted);

    // The status read is started first, then the press that replaces the list follows before its
    // reply is handled.
    f.w.on_refresh_status();
    if (other_interface)
        f.choose_iface(1);
    else
        f.w.on_refresh_all();

    // The status print was sent once, for wg0, before the press.
    QCOMPARE(f.status_prints(), QList<QStringList>{status_print()}); // it did run, before the press
    const QStringList listed = other_interface ? QStringList{"echo"} : QStringList{"alpha", "bravo", "charlie"};
    QCOMPARE(f.shown_names(), listed);
    // No row insert came: the new list was set whole, and the late status reply was not merged
    // into it.
    QCOMPARE(inserted.count(), 0); // the lists came whole, never merged in
    // A refresh now is the new list's.
    f.sim.clear_received();
    f.w.on_refresh_status();
    QTRY_COMPARE(f.status_prints().size(), 1);
    // The query word of the new status print names the interface now shown: wg1 after the switch,
    // wg0 after a full read.
    QCOMPARE(f.status_prints().first().value(1), QStringLiteral("?interface=") + (other_interface ? "wg1" : "wg0"));
}

QTEST_MAIN(TestPeerTable)
#include "tst_peer_table.moc"

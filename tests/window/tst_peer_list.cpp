// The peer list alone, driven through its public interface and its widgets
// as a user finds them: no window, no router.

#include "peer_attributes.h"
#include "peer_list.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Each record's comment is its name plus " at home", and its public key is 43 copies of the name's
// first letter followed by '='. So phone's key is "ppp…p=", laptop's is all 'l' and desk's is all
// 'd'. The filter rows below rely on these fields.
RouterRecord peer(const QString &id, const QString &name, const QString &address, bool disabled = false)
{
    return {{peer_attr::id, id},
            {peer_attr::name, name},
            {peer_attr::comment, name + QStringLiteral(" at home")},
            {peer_attr::allowed_address, address},
            {peer_attr::public_key, QString(43, name.at(0)) + QLatin1Char('=')},
            {peer_attr::disabled, disabled ? QStringLiteral("true") : QStringLiteral("false")}};
}

// The three peers in the router's order are phone (*1, enabled), laptop (*2, disabled) and desk
// (*3, enabled). Sorted by name they read desk, laptop, phone, which is the "table's order" the
// sorted tests expect.
const WgPeer phone = wg_peer(peer(QStringLiteral("*1"), QStringLiteral("phone"), QStringLiteral("10.8.0.2/32")));
const WgPeer laptop =
    wg_peer(peer(QStringLiteral("*2"), QStringLiteral("laptop"), QStringLiteral("10.8.0.3/32"), true));
const WgPeer desk = wg_peer(peer(QStringLiteral("*3"), QStringLiteral("desk"), QStringLiteral("10.8.0.4/32")));

// The names of `peers`, in their order.
QStringList names(const QList<WgPeer> &peers)
{
    QStringList out;
    for (const WgPeer &peer : peers)
        out << peer.name;
    return out;
}

// A peer as these tests tell one from another: what the table shows of it; "none" for none.
QString seen(const std::optional<WgPeer> &peer)
{
    // A missing optional and a peer that is_listed rejects both read "none". A cleared choice and
    // an emitted empty peer therefore compare equal.
    if (!peer || !is_listed(*peer))
        return QStringLiteral("none");
    return QStringList{peer->id, peer->name, peer->comment, peer->allowed_address.text, peer->public_key,
                       peer->disabled ? QStringLiteral("off") : QStringLiteral("on")}
        .join(QLatin1Char('|'));
}

} // namespace

// Each test gets a fresh list from init(), filled with phone, laptop and desk. cleanup() destroys
// it, so no selection, filter or shown window carries over to the next test.
class TestPeerList : public QObject {
    Q_OBJECT

private slots:
    // QSignalSpy stores signal arguments as QVariants, so WgPeer, QList<WgPeer> and
    // PeerList::Action must be registered before any spy below can hold or value<>() them.
    void initTestCase();
    void init();
    void cleanup();
    void fills_and_empties();
    void filter_shows_matching_rows_data();
    void filter_shows_matching_rows();
    void choosing_a_row_tells_its_peer();
    void a_hidden_loaded_peer_is_no_choice();
    void tab_passes_the_table_in_one_stop_data();
    void tab_passes_the_table_in_one_stop();
    void keys_move_rows_and_enter_chooses_data();
    void keys_move_rows_and_enter_chooses();
    void a_plain_click_chooses_and_others_select_data();
    void a_plain_click_chooses_and_others_select();
    void actions_tell_the_chosen_peer_data();
    void actions_tell_the_chosen_peer();
    void actions_follow_the_selection_data();
    void actions_follow_the_selection();
    void merge_keeps_the_selection();
    void several_selected_survive_a_merge_and_the_filter();
    void removing_the_loaded_peer_chooses_a_new_one();
    void status_failure_and_refresh();

private:
    // The table is found by its object name, the same "peer_table" that the Tab test expects among
    // the focus stops.
    QTableView *table() const { return list->findChild<QTableView *>(QStringLiteral("peer_table")); }
    QStringList shown_names() const;
    QModelIndex shown_index(const QString &name) const;
    void select_row_of(const QString &name);
    void choose_row_of(const QString &name);
    void click_row_of(const QString &name, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QString current_name() const;
    bool show_and_focus_table();

    // The list is owned here and released in cleanup(), so spies made inside a test never outlive
    // the list they watch.
    std::unique_ptr<PeerList> list;
};

void TestPeerList::initTestCase()
{
    qRegisterMetaType<WgPeer>("WgPeer");
    qRegisterMetaType<QList<WgPeer>>("QList<WgPeer>");
    qRegisterMetaType<PeerList::Action>("PeerList::Action");
}

void TestPeerList::init()
{
    // Only the list is set; nothing is selected or chosen, which the button test's first check
    // relies on.
    list = std::make_unique<PeerList>();
    list->set_peers({phone, laptop, desk});
}

void TestPeerList::cleanup()
{
    list.reset();
}

// The names the table shows, top to bottom.
QStringList TestPeerList::shown_names() const
{
    QStringList names;
    // This is the model the view shows, so names come filtered by the search and in the view's
    // sort order, not the router's.
    const QAbstractItemModel *shown = table()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        names.append(shown->index(row, 0).data().toString());
    return names;
}

QModelIndex TestPeerList::shown_index(const QString &name) const
{
    // If `name` is not shown, indexOf gives -1 and the index is invalid. The helpers' QVERIFY
    // catches that before the index is used.
    return table()->model()->index(shown_names().indexOf(name), 1);
}

// The row that shows `name` selected alone and current, as the arrow keys leave it.
void TestPeerList::select_row_of(const QString &name)
{
    QVERIFY(shown_index(name).isValid());
    // The row is made current and the only selection without a click or a key, so no choosing
    // gesture reaches the list. A QVERIFY failure above only returns from this helper.
    table()->selectionModel()->setCurrentIndex(shown_index(name),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The row that shows `name` made current and chosen with Enter.
void TestPeerList::choose_row_of(const QString &name)
{
    select_row_of(name);
    // Return is the key the list takes as choosing the current row, as the "Return" row of the key
    // test confirms.
    QTest::keyClick(table(), Qt::Key_Return);
}

// A click on the row that shows `name`, with `modifiers` held; the list is shown.
void TestPeerList::click_row_of(const QString &name, Qt::KeyboardModifiers modifiers)
{
    QVERIFY(shown_index(name).isValid());
    // Mouse events for a view go to its viewport. visualRect has area only once the list is shown,
    // hence the shown precondition.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, table()->visualRect(shown_index(name)).center());
}

// The name on the table's current row; "none" when no row is current.
QString TestPeerList::current_name() const
{
    const QModelIndex current = table()->currentIndex();
    // The current index may sit on column 1, as shown_index uses that column, so the name is read
    // from column 0 of the same row.
    return current.isValid() ? current.siblingAtColumn(0).data().toString() : QStringLiteral("none");
}

// The list shown in an active window, the keyboard in its table.
bool TestPeerList::show_and_focus_table()
{
    list->show();
    // Keyboard tests need a really active window. A platform that never activates it makes this
    // return false, and the callers' QVERIFY fails at once rather than on a lost key.
    if (!QTest::qWaitForWindowActive(list.get()))
        return false;
    table()->setFocus();
    // setFocus can be refused, so the focus is checked, not assumed.
    return table()->hasFocus();
}

void TestPeerList::fills_and_empties()
{
    auto *new_peer = list->findChild<QPushButton *>(QStringLiteral("new_peer_btn"));
    QVERIFY(list->listed());
    QVERIFY(table()->isEnabled());
    QVERIFY(new_peer->isEnabled());
    QCOMPARE(shown_names(), (QStringList{"phone", "laptop", "desk"})); // the router's order

    // An empty read leaves listed() true, but the table and the New button are disabled.
    list->set_peers({}); // a list read with no peers is still a list
    QVERIFY(list->listed());
    QVERIFY(!table()->isEnabled());
    QVERIFY(!new_peer->isEnabled());

    // A row is set first so that clear() has something to drop. Afterwards the list is not listed,
    // shows nothing and has no chosen peer.
    list->set_peers({phone});
    list->clear();
    QVERIFY(!list->listed());
    QVERIFY(shown_names().isEmpty());
    QVERIFY(!table()->isEnabled());
    QVERIFY(!list->chosen_peer());
}

void TestPeerList::filter_shows_matching_rows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");

    // An empty filter shows every row in the router's order.
    QTest::newRow("none") << "" << QStringList{"phone", "laptop", "desk"};
    QTest::newRow("name") << "lap" << QStringList{"laptop"};
    // "desk at" matches only desk's comment "desk at home", not any name alone.
    QTest::newRow("comment") << "desk at" << QStringList{"desk"};
    QTest::newRow("address") << "10.8.0.2" << QStringList{"phone"};
    // Twenty 'p's match only phone's key of 43 'p's; no other field of any peer holds such a run.
    QTest::newRow("key") << QString(20, QLatin1Char('p')) << QStringList{"phone"};
    QTest::newRow("nothing") << "tablet" << QStringList{};
}

void TestPeerList::filter_shows_matching_rows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    auto *search = list->findChild<QLineEdit *>(QStringLiteral("peer_filter_input"));
    // keyClicks types one letter at a time, so the filter passes through each shorter text; only
    // the final rows are compared.
    QTest::keyClicks(search, text);
    QCOMPARE(shown_names(), shown);
}

void TestPeerList::choosing_a_row_tells_its_peer()
{
    // The spy starts before the choice, so the first emission is the Enter on laptop.
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    choose_row_of(QStringLiteral("laptop"));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(seen(chosen.at(0).at(0).value<WgPeer>()), seen(laptop));
    QCOMPARE(seen(list->chosen_peer()), seen(laptop));

    // The window's loading of another peer moves the selection, and is no choice.
    list->select_peer(desk.id);
    // After select_peer, chosen_peer reports desk even though the count below stays at one.
    QCOMPARE(seen(list->chosen_peer()), seen(desk));
    QCOMPARE(chosen.count(), 1);

    // A new peer: the selection goes, and the choice is of none.
    list->findChild<QPushButton *>(QStringLiteral("new_peer_btn"))->click();
    // The New button emits a second time, with a peer that is_listed rejects.
    QCOMPARE(chosen.count(), 2);
    QVERIFY(!is_listed(chosen.at(1).at(0).value<WgPeer>()));
    QVERIFY(!list->chosen_peer());
}

void TestPeerList::a_hidden_loaded_peer_is_no_choice()
{
    // Phone is chosen before the spy exists, so only what the filter causes is counted.
    choose_row_of(QStringLiteral("phone"));
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    auto *search = list->findChild<QLineEdit *>(QStringLiteral("peer_filter_input"));
    QTest::keyClicks(search, QStringLiteral("desk"));
    QVERIFY(!list->chosen_peer()); // no neighbour chosen in its place
    search->clear();
    // Clearing the search brings phone back as the chosen peer, still with no emission.
    QCOMPARE(seen(list->chosen_peer()), seen(phone));
    QCOMPARE(chosen.count(), 0);
}

void TestPeerList::tab_passes_the_table_in_one_stop_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("stops"); // where the focus is after each key

    // Phone is enabled, so the enable button is off and drops out of the Tab chain. The stop after
    // the table is therefore disable_peer_btn.
    QTest::newRow("Tab in from the search")
        << "peer_filter_input" << int(Qt::Key_Tab) << QStringList{"new_peer_btn", "peer_table", "disable_peer_btn"};
    QTest::newRow("Shift+Tab back from the buttons")
        << "disable_peer_btn" << int(Qt::Key_Backtab) << QStringList{"peer_table", "new_peer_btn", "peer_filter_input"};
}

// Tab passes the table as one stop, never cell by cell, and passing it chooses nothing.
void TestPeerList::tab_passes_the_table_in_one_stop()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QStringList, stops);

    QVERIFY(show_and_focus_table());
    select_row_of(QStringLiteral("phone")); // "Включи" is off, "Изключи" on
    const QModelIndex current = table()->currentIndex();
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    // The walk starts at `from` by name, so the same loop serves both directions.
    list->findChild<QWidget *>(from)->setFocus(Qt::OtherFocusReason);
    QStringList passed;
    for (int i = 0; i < stops.size(); ++i) {
        // Each key goes to whatever widget holds the focus now, as a user's keys would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        passed << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(passed, stops);
    // An unchanged current index shows that Tab never moved from cell to cell inside the table.
    QCOMPARE(table()->currentIndex(), current);
    QCOMPARE(chosen.count(), 0);
}

void TestPeerList::keys_move_rows_and_enter_chooses_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("chosen");

    QTest::newRow("Down") << "phone" << int(Qt::Key_Down) << 0 << "laptop" << false;
    QTest::newRow("Up") << "desk" << int(Qt::Key_Up) << 0 << "laptop" << false;
    // With three rows, paging reaches the ends: Page Down from phone lands on desk and Page Up
    // from desk on phone.
    QTest::newRow("Page Down") << "phone" << int(Qt::Key_PageDown) << 0 << "desk" << false;
    QTest::newRow("Page Up") << "desk" << int(Qt::Key_PageUp) << 0 << "phone" << false;
    QTest::newRow("Home: the first row") << "desk" << int(Qt::Key_Home) << 0 << "phone" << false;
    QTest::newRow("End: the last row") << "phone" << int(Qt::Key_End) << 0 << "desk" << false;
    QTest::newRow("Return") << "laptop" << int(Qt::Key_Return) << 0 << "laptop" << true;
    // Key_Enter is the keypad key, so it carries KeypadModifier.
    QTest::newRow("Enter") << "laptop" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "laptop" << true;
}

// Moving selects the row moved to and chooses nothing; Enter chooses the current row.
void TestPeerList::keys_move_rows_and_enter_chooses()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    QFETCH(bool, chosen);

    QVERIFY(show_and_focus_table());
    select_row_of(from);
    QSignalSpy told(list.get(), &PeerList::peer_chosen);
    // The modifiers travel as int in the data and are cast back here.
    QTest::keyClick(table(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(current_name(), to);
    // The row moved to is also the only selected one.
    QCOMPARE(names(list->selected_peers()), QStringList{to});
    QCOMPARE(told.count(), chosen ? 1 : 0);
    if (chosen)
        QCOMPARE(told.at(0).at(0).value<WgPeer>().name, to);
}

void TestPeerList::a_plain_click_chooses_and_others_select_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("selected"); // in the table's order: desk, laptop, phone
    QTest::addColumn<QString>("chosen");       // empty: no choice

    QTest::newRow("a click chooses") << "click" << "phone" << QStringList{"phone"} << "phone";
    // Laptop is already loaded by the first click, so clicking it again emits nothing.
    QTest::newRow("a click on the loaded row chooses it no more") << "click" << "laptop" << QStringList{"laptop"} << "";
    QTest::newRow("Ctrl+click adds a row") << "ctrl+click" << "desk" << QStringList{"desk", "laptop"} << "";
    QTest::newRow("Shift+click extends") << "shift+click" << "phone" << QStringList{"laptop", "phone"} << "";
    // Both Shift keys start from laptop, the row the first click left current. Down extends to
    // phone and Up to desk.
    QTest::newRow("Shift+Down extends") << "shift+down" << "" << QStringList{"laptop", "phone"} << "";
    QTest::newRow("Shift+Up extends") << "shift+up" << "" << QStringList{"desk", "laptop"} << "";
}

// After the laptop was chosen with a click, on a table sorted against the
// router's order: a plain click chooses, the rest only select, and the
// actions carry what is selected, in the table's order.
void TestPeerList::a_plain_click_chooses_and_others_select()
{
    QFETCH(QString, gesture);
    QFETCH(QString, row);
    QFETCH(QStringList, selected);
    QFETCH(QString, chosen);

    // Sorting by name makes the table's order differ from the router's, so a list handed on in the
    // router's order would fail the checks.
    table()->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(shown_names(), (QStringList{"desk", "laptop", "phone"}));
    QVERIFY(show_and_focus_table());
    QSignalSpy told(list.get(), &PeerList::peer_chosen);
    // This plain click chooses laptop and leaves it current, the anchor for the Shift gestures
    // below.
    click_row_of(QStringLiteral("laptop"));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.takeFirst().at(0).value<WgPeer>().name, QStringLiteral("laptop"));

    if (gesture == QLatin1String("click"))
        click_row_of(row);
    else if (gesture == QLatin1String("ctrl+click"))
        click_row_of(row, Qt::ControlModifier);
    else if (gesture == QLatin1String("shift+click"))
        click_row_of(row, Qt::ShiftModifier);
    else
        QTest::keyClick(table(), gesture == QLatin1String("shift+down") ? Qt::Key_Down : Qt::Key_Up, Qt::ShiftModifier);

    QCOMPARE(names(list->selected_peers()), selected);
    QCOMPARE(told.count(), chosen.isEmpty() ? 0 : 1);
    if (!chosen.isEmpty())
        QCOMPARE(told.at(0).at(0).value<WgPeer>().name, chosen);
    QSignalSpy requested(list.get(), &PeerList::action_requested);
    // Triggering the action directly shows that removal carries the whole selection, in table
    // order.
    list->findChild<QAction *>(QStringLiteral("remove_peer"))->trigger();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).value<PeerList::Action>(), PeerList::Action::Remove);
    QCOMPARE(names(requested.at(0).at(1).value<QList<WgPeer>>()), selected);
}

void TestPeerList::actions_follow_the_selection_data()
{
    QTest::addColumn<QStringList>("selected"); // in the table's order: desk, laptop (disabled), phone
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("disable");
    QTest::addColumn<bool>("new_keys");

    // Enable needs a disabled peer among those selected and disable needs an enabled one. New keys
    // is on for exactly one peer, and remove is on for any non-empty selection.
    QTest::newRow("none") << QStringList{} << false << false << false;
    QTest::newRow("an enabled peer") << QStringList{"phone"} << false << true << true;
    QTest::newRow("a disabled peer") << QStringList{"laptop"} << true << false << true;
    QTest::newRow("a disabled and an enabled") << QStringList{"laptop", "phone"} << true << true << false;
    QTest::newRow("enabled ones") << QStringList{"desk", "phone"} << false << true << false;
    QTest::newRow("all") << QStringList{"desk", "laptop", "phone"} << true << true << false;
}

// Each action by its shortcut in the table: enabled by the selected peers'
// states, it carries them all (the new keys only one); the copy gives their
// keys one per line.
void TestPeerList::actions_follow_the_selection()
{
    QFETCH(QStringList, selected);
    QFETCH(bool, enable);
    QFETCH(bool, disable);
    QFETCH(bool, new_keys);

    table()->sortByColumn(0, Qt::AscendingOrder);
    QVERIFY(show_and_focus_table());
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    // Selected against the table's order.
    for (auto name = selected.crbegin(); name != selected.crend(); ++name)
        table()->selectionModel()->select(shown_index(*name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(names(list->selected_peers()), selected);

    // For each action this table gives its object name, whether the selection enables it, and the
    // Action it should emit.
    const struct {
        const char *name;
        bool enabled;
        PeerList::Action action;
    } actions[] = {{"enable_peer", enable, PeerList::Action::Enable},
                   {"disable_peer", disable, PeerList::Action::Disable},
                   {"new_keys_peer", new_keys, PeerList::Action::NewKeys},
                   {"remove_peer", !selected.isEmpty(), PeerList::Action::Remove}};
    for (const auto &expected : actions) {
        auto *action = list->findChild<QAction *>(QLatin1String(expected.name));
        QVERIFY2(action, expected.name);
        QVERIFY2(table()->actions().contains(action), expected.name); // in the context menu
        QCOMPARE(action->isEnabled(), expected.enabled);
        QSignalSpy requested(list.get(), &PeerList::action_requested);
        // The shortcut is sent to the focused table, so it must work from the table and not just
        // from a button.
        QTest::keySequence(table(), action->shortcut());
        QCOMPARE(requested.count(), expected.enabled ? 1 : 0);
        if (expected.enabled) {
            QCOMPARE(requested.at(0).at(0).value<PeerList::Action>(), expected.action);
            QCOMPARE(names(requested.at(0).at(1).value<QList<WgPeer>>()), selected);
        }
    }

    // The clipboard is seeded so that an empty selection can be shown to leave it untouched.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(table(), QKeySequence::Copy);
    QStringList keys;
    // The expected text is the selected peers' keys in table order, one per line.
    for (const WgPeer &peer : list->selected_peers())
        keys << peer.public_key;
    QCOMPARE(QGuiApplication::clipboard()->text(), selected.isEmpty() ? QStringLiteral("before") : keys.join('\n'));
    // None of the shortcuts or the copy counts as a choice.
    QCOMPARE(chosen.count(), 0);
}

void TestPeerList::actions_tell_the_chosen_peer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<PeerList::Action>("action");

    // Laptop is disabled, so only enable applies to it; phone is enabled, so only disable applies
    // to it.
    QTest::newRow("enable a disabled peer") << "enable_peer_btn" << "laptop" << true << PeerList::Action::Enable;
    QTest::newRow("enable an enabled peer") << "enable_peer_btn" << "phone" << false << PeerList::Action::Enable;
    QTest::newRow("disable an enabled peer") << "disable_peer_btn" << "phone" << true << PeerList::Action::Disable;
    QTest::newRow("disable a disabled peer") << "disable_peer_btn" << "laptop" << false << PeerList::Action::Disable;
    QTest::newRow("remove") << "remove_peer_btn" << "desk" << true << PeerList::Action::Remove;
}

void TestPeerList::actions_tell_the_chosen_peer()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QFETCH(PeerList::Action, action);

    // The buttons are looked up as QToolButton; a wrong name or type gives null and stops the test
    // here.
    auto *pressed = list->findChild<QToolButton *>(button);
    QVERIFY(pressed);
    QVERIFY(!pressed->isEnabled()); // nothing selected yet
    select_row_of(name);
    QCOMPARE(pressed->isEnabled(), enabled);
    QSignalSpy requested(list.get(), &PeerList::action_requested);
    pressed->click();
    // QAbstractButton::click does nothing on a disabled button, so no request may appear.
    if (!enabled) {
        QCOMPARE(requested.count(), 0);
        return;
    }
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).value<PeerList::Action>(), action);
    const QList<WgPeer> told = requested.at(0).at(1).value<QList<WgPeer>>();
    QCOMPARE(told.size(), 1);
    // The one peer handed on is exactly the one chosen_peer reports, field by field.
    QCOMPARE(seen(told.first()), seen(list->chosen_peer()));
    QCOMPARE(list->chosen_peer()->name, name);
}

void TestPeerList::merge_keeps_the_selection()
{
    choose_row_of(QStringLiteral("desk"));
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    // This laptop keeps id *2 but is now enabled; tablet is new with id *4, and phone is absent.
    const WgPeer laptop_on =
        wg_peer(peer(QStringLiteral("*2"), QStringLiteral("laptop"), QStringLiteral("10.8.0.3/32")));
    const WgPeer tablet =
        wg_peer(peer(QStringLiteral("*4"), QStringLiteral("tablet"), QStringLiteral("10.8.0.5/32")));
    // Another administrator enabled the laptop, removed the phone and added a tablet.
    list->merge_peers({laptop_on, desk, tablet});
    // The rows take the merged list's order, with phone gone and tablet at the end.
    QCOMPARE(shown_names(), (QStringList{"laptop", "desk", "tablet"}));
    QCOMPARE(seen(list->chosen_peer()), seen(desk));
    // peer_with_id finds laptop by its id and gives the merged, enabled fields.
    QCOMPARE(seen(list->peer_with_id(laptop.id)), seen(laptop_on));
    QCOMPARE(chosen.count(), 0);

    // The copy of the key is the chosen peer's.
    list->findChild<QAction *>(QStringLiteral("copy_key"))->trigger();
    // The copied key is desk's, 43 'd's and '=', not the key of any other row.
    QCOMPARE(QGuiApplication::clipboard()->text(), desk.public_key);
}

// The rows a user selected stay selected through a status read and come back
// when a search that hid some is cleared; none is chosen meanwhile.
void TestPeerList::several_selected_survive_a_merge_and_the_filter()
{
    QVERIFY(show_and_focus_table());
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    select_row_of(QStringLiteral("phone"));
    // Ctrl+Down moves the current row without selecting; twice from phone reaches desk, skipping
    // laptop.
    QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    // Ctrl+Space toggles the current row, desk, into the selection beside phone.
    QTest::keyClick(table(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(names(list->selected_peers()), (QStringList{"phone", "desk"}));

    const WgPeer tablet = wg_peer(peer(QStringLiteral("*4"), QStringLiteral("tablet"), QStringLiteral("10.8.0.5/32")));
    // Tablet arrives first, and the selected rows are matched across the reordering.
    list->merge_peers({tablet, phone, desk});
    QCOMPARE(shown_names(), (QStringList{"tablet", "phone", "desk"}));
    QCOMPARE(names(list->selected_peers()), (QStringList{"phone", "desk"}));

    auto *search = list->findChild<QLineEdit *>(QStringLiteral("peer_filter_input"));
    QTest::keyClicks(search, QStringLiteral("desk"));
    // The search hides phone, so only desk is handed on while it stands.
    QCOMPARE(names(list->selected_peers()), QStringList{"desk"});
    // A merge while phone is hidden still must not lose it from the selection.
    list->merge_peers({tablet, phone, desk});
    search->clear();
    QCOMPARE(names(list->selected_peers()), (QStringList{"phone", "desk"}));
    QCOMPARE(chosen.count(), 0);

    // What the user selects while the search hides rows is what is kept.
    QTest::keyClicks(search, QStringLiteral("tab"));
    QCOMPARE(shown_names(), QStringList{"tablet"});
    // Only tablet is visible, so the view's selection is tablet alone. Once cleared, the search
    // restores that selection, not the earlier phone and desk.
    table()->selectionModel()->select(shown_index(QStringLiteral("tablet")),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    search->clear();
    QCOMPARE(names(list->selected_peers()), QStringList{"tablet"});
    QCOMPARE(chosen.count(), 0);
}

void TestPeerList::removing_the_loaded_peer_chooses_a_new_one()
{
    choose_row_of(QStringLiteral("phone"));
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    // Removing laptop, which is not chosen, changes nothing about the choice.
    list->remove_peer(laptop.id); // another one: the choice stays
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(seen(list->chosen_peer()), seen(phone));
    // Removing the chosen phone emits once, with a peer that is_listed rejects, and leaves no
    // chosen peer.
    list->remove_peer(phone.id);
    QCOMPARE(chosen.count(), 1);
    QVERIFY(!is_listed(chosen.at(0).at(0).value<WgPeer>()));
    QCOMPARE(shown_names(), QStringList{"desk"});
    QVERIFY(!list->chosen_peer());
}

void TestPeerList::status_failure_and_refresh()
{
    auto *note = list->findChild<QLabel *>(QStringLiteral("status_note_lbl"));
    list->show();
    // An exposed window is enough here, since the note's visibility needs the list shown but not
    // focused.
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    list->show_status_failure(QStringLiteral("stale"));
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("stale"));
    // A successful read hides the failure note again.
    list->merge_peers({phone, laptop, desk}); // a read that came through
    QVERIFY(!note->isVisible());

    QSignalSpy due(list.get(), &PeerList::refresh_due);
    auto *timer = list->findChild<QTimer *>(QStringLiteral("status_timer"));
    // A 10 ms interval makes the first tick quick. While shown, a tick emits refresh_due.
    timer->start(10);
    QVERIFY(due.wait());
    list->hide(); // no refresh that nobody sees
    const int before = due.count();
    QSignalSpy ticks(timer, &QTimer::timeout);
    // Waiting on timeout proves the timer still ticks while hidden, so the unchanged count comes
    // from the list, not from a stopped timer.
    QVERIFY(ticks.wait());
    QCOMPARE(due.count(), before);
}

// QTEST_MAIN builds the QApplication that the widgets, focus and clipboard above need.
QTEST_MAIN(TestPeerList)
#include "tst_peer_list.moc"

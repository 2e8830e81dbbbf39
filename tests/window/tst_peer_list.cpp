// The peer list alone, driven through its public interface and its widgets
// as a user finds them: no window, no router.

#include "peer_attributes.h"
#include "peer_list.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

RouterRecord peer(const QString &id, const QString &name, const QString &address, bool disabled = false)
{
    return {{peer_attr::id, id},
            {peer_attr::name, name},
            {peer_attr::comment, name + QStringLiteral(" at home")},
            {peer_attr::allowed_address, address},
            {peer_attr::public_key, QString(43, name.at(0)) + QLatin1Char('=')},
            {peer_attr::disabled, disabled ? QStringLiteral("true") : QStringLiteral("false")}};
}

const WgPeer phone = wg_peer(peer(QStringLiteral("*1"), QStringLiteral("phone"), QStringLiteral("10.8.0.2/32")));
const WgPeer laptop =
    wg_peer(peer(QStringLiteral("*2"), QStringLiteral("laptop"), QStringLiteral("10.8.0.3/32"), true));
const WgPeer desk = wg_peer(peer(QStringLiteral("*3"), QStringLiteral("desk"), QStringLiteral("10.8.0.4/32")));

// A peer as these tests tell one from another: what the table shows of it; "none" for none.
QString seen(const std::optional<WgPeer> &peer)
{
    if (!peer || !is_listed(*peer))
        return QStringLiteral("none");
    return QStringList{peer->id, peer->name, peer->comment, peer->allowed_address.text, peer->public_key,
                       peer->disabled ? QStringLiteral("off") : QStringLiteral("on")}
        .join(QLatin1Char('|'));
}

} // namespace

class TestPeerList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fills_and_empties();
    void filter_shows_matching_rows_data();
    void filter_shows_matching_rows();
    void choosing_a_row_tells_its_peer();
    void a_hidden_loaded_peer_is_no_choice();
    void actions_tell_the_chosen_peer_data();
    void actions_tell_the_chosen_peer();
    void merge_keeps_the_selection();
    void removing_the_loaded_peer_chooses_a_new_one();
    void status_failure_and_refresh();

private:
    QAbstractItemView *table() const { return list->findChild<QAbstractItemView *>(QStringLiteral("peer_table")); }
    QStringList shown_names() const;
    void select_row_of(const QString &name);

    std::unique_ptr<PeerList> list;
};

void TestPeerList::initTestCase()
{
    qRegisterMetaType<WgPeer>("WgPeer");
}

void TestPeerList::init()
{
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
    const QAbstractItemModel *shown = table()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        names.append(shown->index(row, 0).data().toString());
    return names;
}

// A user's click on the row that shows `name`.
void TestPeerList::select_row_of(const QString &name)
{
    const int row = shown_names().indexOf(name);
    QVERIFY(row >= 0);
    table()->selectionModel()->setCurrentIndex(table()->model()->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TestPeerList::fills_and_empties()
{
    auto *new_peer = list->findChild<QPushButton *>(QStringLiteral("new_peer_btn"));
    QVERIFY(list->listed());
    QVERIFY(table()->isEnabled());
    QVERIFY(new_peer->isEnabled());
    QCOMPARE(shown_names(), (QStringList{"phone", "laptop", "desk"})); // the router's order

    list->set_peers({}); // a list read with no peers is still a list
    QVERIFY(list->listed());
    QVERIFY(!table()->isEnabled());
    QVERIFY(!new_peer->isEnabled());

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

    QTest::newRow("none") << "" << QStringList{"phone", "laptop", "desk"};
    QTest::newRow("name") << "lap" << QStringList{"laptop"};
    QTest::newRow("comment") << "desk at" << QStringList{"desk"};
    QTest::newRow("address") << "10.8.0.2" << QStringList{"phone"};
    QTest::newRow("key") << QString(20, QLatin1Char('p')) << QStringList{"phone"};
    QTest::newRow("nothing") << "tablet" << QStringList{};
}

void TestPeerList::filter_shows_matching_rows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    auto *search = list->findChild<QLineEdit *>(QStringLiteral("peer_filter_input"));
    QTest::keyClicks(search, text);
    QCOMPARE(shown_names(), shown);
}

void TestPeerList::choosing_a_row_tells_its_peer()
{
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    select_row_of(QStringLiteral("laptop"));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(seen(chosen.at(0).at(0).value<WgPeer>()), seen(laptop));
    QCOMPARE(seen(list->chosen_peer()), seen(laptop));

    // The window's loading of another peer moves the selection, and is no choice.
    list->select_peer(desk.id);
    QCOMPARE(seen(list->chosen_peer()), seen(desk));
    QCOMPARE(chosen.count(), 1);

    // A new peer: the selection goes, and the choice is of none.
    list->findChild<QPushButton *>(QStringLiteral("new_peer_btn"))->click();
    QCOMPARE(chosen.count(), 2);
    QVERIFY(!is_listed(chosen.at(1).at(0).value<WgPeer>()));
    QVERIFY(!list->chosen_peer());
}

void TestPeerList::a_hidden_loaded_peer_is_no_choice()
{
    select_row_of(QStringLiteral("phone"));
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    auto *search = list->findChild<QLineEdit *>(QStringLiteral("peer_filter_input"));
    QTest::keyClicks(search, QStringLiteral("desk"));
    QVERIFY(!list->chosen_peer()); // no neighbour chosen in its place
    search->clear();
    QCOMPARE(seen(list->chosen_peer()), seen(phone));
    QCOMPARE(chosen.count(), 0);
}

void TestPeerList::actions_tell_the_chosen_peer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<PeerList::Action>("action");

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

    auto *pressed = list->findChild<QToolButton *>(button);
    QVERIFY(pressed);
    QVERIFY(!pressed->isEnabled()); // nothing selected yet
    select_row_of(name);
    QCOMPARE(pressed->isEnabled(), enabled);
    QSignalSpy requested(list.get(), &PeerList::action_requested);
    pressed->click();
    if (!enabled) {
        QCOMPARE(requested.count(), 0);
        return;
    }
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).value<PeerList::Action>(), action);
    QCOMPARE(seen(requested.at(0).at(1).value<QList<WgPeer>>().value(0)), seen(list->chosen_peer()));
    QCOMPARE(list->chosen_peer()->name, name);
}

void TestPeerList::merge_keeps_the_selection()
{
    select_row_of(QStringLiteral("desk"));
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    const WgPeer laptop_on =
        wg_peer(peer(QStringLiteral("*2"), QStringLiteral("laptop"), QStringLiteral("10.8.0.3/32")));
    const WgPeer tablet =
        wg_peer(peer(QStringLiteral("*4"), QStringLiteral("tablet"), QStringLiteral("10.8.0.5/32")));
    // Another administrator enabled the laptop, removed the phone and added a tablet.
    list->merge_peers({laptop_on, desk, tablet});
    QCOMPARE(shown_names(), (QStringList{"laptop", "desk", "tablet"}));
    QCOMPARE(seen(list->chosen_peer()), seen(desk));
    QCOMPARE(seen(list->peer_with_id(laptop.id)), seen(laptop_on));
    QCOMPARE(chosen.count(), 0);

    // The copy of the key is the chosen peer's.
    list->findChild<QAction *>(QStringLiteral("copy_key"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), desk.public_key);
}

void TestPeerList::removing_the_loaded_peer_chooses_a_new_one()
{
    select_row_of(QStringLiteral("phone"));
    QSignalSpy chosen(list.get(), &PeerList::peer_chosen);
    list->remove_peer(laptop.id); // another one: the choice stays
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(seen(list->chosen_peer()), seen(phone));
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
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    list->show_status_failure(QStringLiteral("stale"));
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("stale"));
    list->merge_peers({phone, laptop, desk}); // a read that came through
    QVERIFY(!note->isVisible());

    QSignalSpy due(list.get(), &PeerList::refresh_due);
    auto *timer = list->findChild<QTimer *>(QStringLiteral("status_timer"));
    timer->start(10);
    QVERIFY(due.wait());
    list->hide(); // no refresh that nobody sees
    const int before = due.count();
    QSignalSpy ticks(timer, &QTimer::timeout);
    QVERIFY(ticks.wait());
    QCOMPARE(due.count(), before);
}

QTEST_MAIN(TestPeerList)
#include "tst_peer_list.moc"

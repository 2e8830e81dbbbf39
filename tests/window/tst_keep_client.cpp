// A client just made is never dropped unasked: a real window on the simulated
// router, every way of leaving the client's configuration answered "go back"
// (everything stays as it was) and "give up the key" (the way goes on), and
// nothing asked once the configuration is copied or saved.

#include "workflow_fixture.h"

#include "keys.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// How the client shown was made.
enum class Made {
    Generated, // on the router, as "phone2"
    Rekeyed,   // new keys for the demo's "phone"
    Local,     // without a router, as "laptop2"
    Withheld,  // a generation the router did not take: its configuration is not offered
};
// The ways of leaving it.
enum class Way {
    AnotherRow,       // a click on the demo's "laptop"
    NewPeer,          // "<Създай нов peer>"
    AnotherInterface, // "wg-b" in the list of interfaces
    Disconnect,       // "Прекъсни"
    Close,            // "ЗАТВОРИ"
    SessionEnd,       // the desktop's logout
    GenerateAgain,    // another client made
    NewKeysOnAnother, // "laptop" chosen and given new keys
    Connect,          // the router connected after a local client: its interfaces read
};
// What the user did with the configuration first.
enum class Before { Nothing, EditedByHand, Copied, Saved };
enum class Answer { GoBack, Drop };
Q_DECLARE_METATYPE(Made)
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Answer)

namespace {

const QString key_c = QStringLiteral("mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=");
const QString question_title = QStringLiteral("Клиентът не е запазен");

// What the desktop session's end saw of the window.
struct SessionSeen {
    int asked_leave = 0;
    int released = 0;
    int cancelled = 0;
};

MainWindow::SessionEnd session_end(SessionSeen &seen, bool may_interact)
{
    return {[&seen, may_interact] {
                ++seen.asked_leave;
                return may_interact;
            },
            [&seen] { ++seen.released; }, [&seen] { ++seen.cancelled; }};
}

// What going back must leave as it was.
struct Shown {
    QString conf;
    QString private_key;
    QString qr;
    int row;
    QString loaded_id;
    int iface_entry;
    QString iface;
    bool connected;
    bool visible;
};

Shown shown(MainWindow &w)
{
    return {parts(w).conf_text->toPlainText(),
            parts(w).private_key_input->text(),
            shown_qr_text(w),
            chosen_peer_entry(w),
            MainWindowParts::part<PeerForm>(w, "peer_form")->loaded_peer().id,
            parts(w).iface_combo->currentIndex(),
            parts(w).interface_name,
            parts(w).api != nullptr,
            w.isVisible()};
}

void verify_same(MainWindow &w, const Shown &was)
{
    const Shown now = shown(w);
    QCOMPARE(now.conf, was.conf);
    QCOMPARE(now.private_key, was.private_key);
    QCOMPARE(now.qr, was.qr);
    QCOMPARE(now.row, was.row);
    QCOMPARE(now.loaded_id, was.loaded_id);
    QCOMPARE(now.iface_entry, was.iface_entry);
    QCOMPARE(now.iface, was.iface);
    QCOMPARE(now.connected, was.connected);
    QCOMPARE(now.visible, was.visible);
}

// The public key of the private key in the configuration shown.
QString shown_client_key(MainWindow &w)
{
    const QString conf = parts(w).conf_text->toPlainText();
    const QString line = conf.section(QStringLiteral("PrivateKey = "), 1).section(QLatin1Char('\n'), 0, 0);
    return wg_pub_from_priv_b64(line).value_or(QString());
}

// A click on the row of peer `index` (in the router's order), as a user chooses it.
void click_row(MainWindow &w, int index)
{
    PeerTableView *table = parts(w).peer_table;
    const QModelIndex row = parts(w).peer_filter->mapFromSource(parts(w).peer_model->index(index, 0));
    table->scrollTo(row);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(row).center());
}

void connect_shown(WorkflowFixture &f)
{
    f.connect_and_refresh();
    MainWindowParts::part<ConnectionBar>(f.w, "connection_bar")->show_state(ConnectionBar::State::Connected);
}

// How the question names the client `made`.
QString named(Made made)
{
    return made == Made::Rekeyed ? QStringLiteral("„phone“")
           : made == Made::Local ? QStringLiteral("„laptop2“")
                                 : QStringLiteral("„phone2“");
}

// Shows the window and makes the client as `made` says.
void make(WorkflowFixture &f, Made made)
{
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    switch (made) {
    case Made::Generated:
    case Made::Withheld:
        connect_shown(f);
        parts(f.w).peer_name->setText(QStringLiteral("phone2"));
        if (made == Made::Withheld)
            f.sim.fatal_next(QStringLiteral("out of memory"), QStringLiteral("/interface/wireguard/peers/print"));
        QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
        if (made == Made::Withheld)
            QCOMPARE(parts(f.w).qr_label->text(), box::not_registered_qr);
        else
            QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::done_registered});
        return;
    case Made::Rekeyed:
        connect_shown(f);
        click_row(f.w, 1);
        f.boxes.push(QMessageBox::Yes);
        QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);
        QCOMPARE(f.boxes.seen(), (QList<SeenBox>{box::new_keys(QStringLiteral("„phone“")),
                                                 box::new_keys_done(QStringLiteral("„phone“"))}));
        return;
    case Made::Local:
        parts(f.w).host_input->setText(QStringLiteral("192.168.5.1"));
        parts(f.w).peer_name->setText(QStringLiteral("laptop2"));
        parts(f.w).peer_allowed->setText(QStringLiteral("10.9.0.5/32"));
        QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
        QCOMPARE(f.boxes.seen(), (QList<SeenBox>{box::no_connection, box::done_local}));
        return;
    }
}

void do_before(WorkflowFixture &f, Before before, const QTemporaryDir &dir)
{
    switch (before) {
    case Before::Nothing:
        return;
    case Before::EditedByHand:
        parts(f.w).conf_text->moveCursor(QTextCursor::End);
        QTest::keyClick(parts(f.w).conf_text, Qt::Key_Return);
        QTest::keyClicks(parts(f.w).conf_text, QStringLiteral("# my phone"));
        QTRY_COMPARE(shown_qr_text(f.w), parts(f.w).conf_text->toPlainText());
        return;
    case Before::Copied:
        QTest::mouseClick(parts(f.w).copy_btn, Qt::LeftButton);
        return;
    case Before::Saved: {
        const QString path = dir.filePath(QStringLiteral("client.conf"));
        f.boxes.push_dialog([path](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
        });
        QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);
        QVERIFY(!read_file(path).isEmpty());
        return;
    }
    }
}

void leave(WorkflowFixture &f, Way way, SessionSeen &session)
{
    switch (way) {
    case Way::AnotherRow:
        click_row(f.w, 0);
        return;
    case Way::NewPeer:
        QTest::mouseClick(parts(f.w).new_peer_btn, Qt::LeftButton);
        return;
    case Way::AnotherInterface:
        f.choose_iface(1);
        return;
    case Way::Disconnect: {
        // The parts hold the connection: they must be gone before it closes.
        QPushButton *disconnect = parts(f.w).disconnect_btn;
        QTest::mouseClick(disconnect, Qt::LeftButton);
        return;
    }
    case Way::Close:
        QTest::mouseClick(parts(f.w).header_close_btn, Qt::LeftButton);
        return;
    case Way::SessionEnd:
        f.w.on_session_ending(session_end(session, true));
        return;
    case Way::GenerateAgain:
        parts(f.w).peer_name->setText(QStringLiteral("phone3")); // "phone2" is taken
        QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
        return;
    case Way::NewKeysOnAnother:
        click_row(f.w, 0);
        if (chosen_peer_entry(f.w) != 0)
            return;
        f.boxes.push(QMessageBox::Yes);
        QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);
        return;
    case Way::Connect:
        f.connect_and_refresh();
        return;
    }
}

// The way went on as it does with nothing to keep.
void verify_went_on(WorkflowFixture &f, Way way, const Shown &was, const SessionSeen &session, bool asked)
{
    const Shown now = shown(f.w);
    const QString laptop_id = f.sim.items(demo::peers).at(0).value(QStringLiteral(".id"));
    switch (way) {
    case Way::AnotherRow:
        QCOMPARE(now.row, 0);
        QCOMPARE(now.loaded_id, laptop_id);
        QCOMPARE(now.conf, QString());
        return;
    case Way::NewPeer:
        QCOMPARE(now.row, -1);
        QCOMPARE(now.loaded_id, QString());
        QCOMPARE(now.conf, QString());
        return;
    case Way::AnotherInterface:
        QCOMPARE(now.iface_entry, 1);
        QCOMPARE(now.iface, QStringLiteral("wg-b"));
        QCOMPARE(now.conf, QString());
        return;
    case Way::Disconnect:
        QVERIFY(!now.connected);
        QCOMPARE(now.conf, QString());
        QCOMPARE(now.private_key, QString());
        return;
    case Way::Close:
        QVERIFY(!now.visible);
        return;
    case Way::SessionEnd:
        QCOMPARE(session.cancelled, 0);
        QCOMPARE(session.released, asked ? 1 : 0);
        verify_same(f.w, was); // the session ends the program as it is
        return;
    case Way::GenerateAgain:
        QVERIFY(now.private_key != was.private_key);
        QCOMPARE(wg_pub_from_priv_b64(now.private_key), std::optional<QString>(shown_client_key(f.w)));
        return;
    case Way::NewKeysOnAnother: {
        QCOMPARE(now.loaded_id, laptop_id);
        const QList<RouterRecord> laptop = peers_with_key(f.sim, shown_client_key(f.w));
        QCOMPARE(laptop.size(), 1);
        QCOMPARE(laptop.first().value(QStringLiteral("name")), QStringLiteral("laptop"));
        return;
    }
    case Way::Connect:
        QVERIFY(now.connected);
        QCOMPARE(now.iface, demo::iface);
        QCOMPARE(now.conf, QString());
        return;
    }
}

// The boxes titled as the question.
int questions(const QList<SeenBox> &boxes)
{
    return int(std::count_if(boxes.begin(), boxes.end(),
                             [](const SeenBox &box) { return box.title == question_title; }));
}

} // namespace

class TestKeepClient : public QObject {
    Q_OBJECT

private slots:
    void leaving_a_client_just_made_data();
    void leaving_a_client_just_made();
    void new_keys_again_for_the_same_client_ask_only_their_own_question();
    void its_own_row_chosen_again_keeps_it();
    void a_session_end_that_may_not_ask_goes_on();
    void a_withheld_client_registered_by_a_save_counts_again();
    void a_save_without_its_private_key_asks_first();
};

void TestKeepClient::leaving_a_client_just_made_data()
{
    QTest::addColumn<Made>("made");
    QTest::addColumn<Way>("way");
    QTest::addColumn<Before>("before");
    QTest::addColumn<Answer>("answer");

    const QList<QPair<QString, Way>> connected_ways{
        {"another row", Way::AnotherRow},       {"a new peer", Way::NewPeer},
        {"another interface", Way::AnotherInterface}, {"disconnect", Way::Disconnect},
        {"close", Way::Close},                  {"the session ends", Way::SessionEnd},
        {"generate again", Way::GenerateAgain}, {"new keys on another peer", Way::NewKeysOnAnother}};
    const QList<QPair<QString, Way>> local_ways{{"close", Way::Close},
                                                {"the session ends", Way::SessionEnd},
                                                {"generate again", Way::GenerateAgain},
                                                {"connect", Way::Connect}};
    const auto add = [](const QString &made_name, Made made, const QPair<QString, Way> &way, Before before,
                        Answer answer) {
        static const QMap<Before, QString> before_names{{Before::Nothing, QString()},
                                                        {Before::EditedByHand, "edited by hand, "},
                                                        {Before::Copied, "copied, "},
                                                        {Before::Saved, "saved, "}};
        const bool asked = made != Made::Withheld && (before == Before::Nothing || before == Before::EditedByHand);
        const QString answered = !asked ? QStringLiteral("not asked")
                                 : answer == Answer::GoBack ? QStringLiteral("go back")
                                                            : QStringLiteral("drop");
        const QString name = QStringLiteral("%1, %2%3: %4").arg(made_name, before_names.value(before), way.first, answered);
        QTest::newRow(name.toUtf8().constData()) << made << way.second << before << answer;
    };
    for (const auto &way : connected_ways) {
        add("generated", Made::Generated, way, Before::Nothing, Answer::GoBack);
        add("generated", Made::Generated, way, Before::Nothing, Answer::Drop);
        add("generated", Made::Generated, way, Before::Copied, Answer::Drop);
        add("generated", Made::Generated, way, Before::Saved, Answer::Drop);
    }
    for (const auto &way : {connected_ways.at(0), connected_ways.at(4)})
        add("generated", Made::Generated, way, Before::EditedByHand, Answer::GoBack);
    for (const auto &way : {connected_ways.at(0), connected_ways.at(1), connected_ways.at(3), connected_ways.at(4)}) {
        add("re-keyed", Made::Rekeyed, way, Before::Nothing, Answer::GoBack);
        add("re-keyed", Made::Rekeyed, way, Before::Nothing, Answer::Drop);
    }
    add("re-keyed", Made::Rekeyed, connected_ways.at(0), Before::Copied, Answer::Drop);
    for (const auto &way : local_ways) {
        add("local", Made::Local, way, Before::Nothing, Answer::GoBack);
        add("local", Made::Local, way, Before::Nothing, Answer::Drop);
    }
    add("local", Made::Local, local_ways.at(3), Before::Saved, Answer::Drop);
    // Nothing offered to keep it with, and no peer on the router holds its key.
    for (const auto &way : {connected_ways.at(0), connected_ways.at(4)})
        add("withheld", Made::Withheld, way, Before::Nothing, Answer::Drop);
}

void TestKeepClient::leaving_a_client_just_made()
{
    QFETCH(Made, made);
    QFETCH(Way, way);
    QFETCH(Before, before);
    QFETCH(Answer, answer);

    QTemporaryDir dir;
    WorkflowFixture f;
    f.sim.add_item(demo::interfaces, {{"name", "wg-b"}, {"public-key", key_c}, {"listen-port", "51821"}});
    f.sim.add_item(demo::addresses, {{"address", "10.9.0.1/24"}, {"interface", "wg-b"}});
    make(f, made);
    do_before(f, before, dir);
    if (QTest::currentTestFailed())
        return;
    const Shown was = shown(f.w);
    const int boxes_before = f.boxes.seen().size();
    const bool asked = made != Made::Withheld && (before == Before::Nothing || before == Before::EditedByHand);
    if (asked && answer == Answer::GoBack)
        f.boxes.push_enter(); // the default button
    else if (asked)
        f.boxes.push(QMessageBox::Discard);
    f.sim.clear_received();
    SessionSeen session;

    leave(f, way, session);

    const QList<SeenBox> seen = f.boxes.seen().mid(boxes_before);
    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(f.boxes.pending(), 0);
    QCOMPARE(questions(seen), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(seen.first(), box::unkept_client(named(made)));
        QCOMPARE(f.boxes.default_buttons().at(boxes_before), QMessageBox::Cancel);
    }
    if (asked && answer == Answer::GoBack) {
        QCOMPARE(seen.size(), 1);
        Shown kept = was;
        kept.connected = kept.connected || way == Way::Connect; // the router connected, nothing read
        verify_same(f.w, kept);
        QCOMPARE(f.commands(), QList<QStringList>());
        QCOMPARE(session.cancelled, way == Way::SessionEnd ? 1 : 0);
        QCOMPARE(session.released, 0);
        // Still unkept: the next way out asks again.
        f.boxes.push(QMessageBox::Cancel);
        f.w.close();
        QVERIFY(f.w.isVisible());
        QCOMPARE(questions(f.boxes.seen().mid(boxes_before)), 2);
        return;
    }
    verify_went_on(f, way, was, session, asked);
    // Given up, or kept: closing asks nothing.
    if (way != Way::GenerateAgain && way != Way::NewKeysOnAnother) {
        f.w.close();
        QVERIFY(!f.w.isVisible());
        QCOMPARE(questions(f.boxes.seen().mid(boxes_before)), asked ? 1 : 0);
    }
}

// The unkept client's old key opens nothing once the router has its new one.
void TestKeepClient::new_keys_again_for_the_same_client_ask_only_their_own_question()
{
    WorkflowFixture f;
    make(f, Made::Generated);
    if (QTest::currentTestFailed())
        return;
    const QString first_key = shown_client_key(f.w);
    f.boxes.push(QMessageBox::Yes);

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen().mid(1), (QList<SeenBox>{box::new_keys(QStringLiteral("„phone2“")),
                                                    box::new_keys_done(QStringLiteral("„phone2“"))}));
    const QString new_key = shown_client_key(f.w);
    QVERIFY(new_key != first_key);
    QCOMPARE(peers_with_key(f.sim, new_key).size(), 1);
    // Its new configuration is as unkept as the first.
    f.w.close();
    QCOMPARE(f.boxes.seen().last(), box::unkept_client(QStringLiteral("„phone2“")));
    QVERIFY(f.w.isVisible());
}

// The row of the client just made chosen again (a click, Enter) changes
// nothing, and asks nothing.
void TestKeepClient::its_own_row_chosen_again_keeps_it()
{
    WorkflowFixture f;
    make(f, Made::Generated);
    if (QTest::currentTestFailed())
        return;
    const Shown was = shown(f.w);
    QCOMPARE(was.row, 2);
    auto *peer_list = MainWindowParts::part<PeerList>(f.w, "peer_list");

    click_row(f.w, 2);
    emit peer_list->peer_chosen(*peer_list->chosen_peer()); // as Enter on its row chooses it

    QCOMPARE(f.boxes.seen().size(), 1);
    verify_same(f.w, was);
}

// A logout that gives the window no leave to ask is not stopped, and nothing
// is asked at all while nothing is unkept.
void TestKeepClient::a_session_end_that_may_not_ask_goes_on()
{
    WorkflowFixture f;
    SessionSeen idle;
    f.w.on_session_ending(session_end(idle, true));
    QCOMPARE(idle.asked_leave, 0);

    make(f, Made::Local);
    if (QTest::currentTestFailed())
        return;
    SessionSeen session;
    f.w.on_session_ending(session_end(session, false));

    QCOMPARE(session.asked_leave, 1);
    QCOMPARE(session.cancelled, 0);
    QCOMPARE(session.released, 0);
    QCOMPARE(questions(f.boxes.seen()), 0);
}

// Saved by "ЗАПАЗИ / ОБНОВИ ДАННИ" as the warning says, the client is on the
// router with the key made: from then on it is asked about.
void TestKeepClient::a_withheld_client_registered_by_a_save_counts_again()
{
    WorkflowFixture f;
    make(f, Made::Withheld);
    if (QTest::currentTestFailed())
        return;
    parts(f.w).peer_allowed->setText(QStringLiteral("10.8.0.9/32"));
    QTest::mouseClick(parts(f.w).update_btn, Qt::LeftButton);
    QCOMPARE(f.boxes.seen().last(), box::created);
    QCOMPARE(peers_with_key(f.sim, shown_client_key(f.w)).size(), 1);
    QVERIFY(parts(f.w).copy_btn->isEnabled());

    f.w.close();

    QCOMPARE(f.boxes.seen().last(), box::unkept_client(QStringLiteral("„phone2“")));
}

// A save with the private-key field emptied leaves no configuration to show.
void TestKeepClient::a_save_without_its_private_key_asks_first()
{
    WorkflowFixture f;
    make(f, Made::Generated);
    if (QTest::currentTestFailed())
        return;
    parts(f.w).private_key_input->clear();
    Shown was = shown(f.w);
    f.boxes.push_enter();
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).update_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(questions(f.boxes.seen()), 1);
    QCOMPARE(f.commands(), QList<QStringList>());
    verify_same(f.w, was);

    f.boxes.push(QMessageBox::Discard);
    f.boxes.push(QMessageBox::Ok);
    QTest::mouseClick(parts(f.w).update_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(questions(f.boxes.seen()), 2);
    QCOMPARE(parts(f.w).conf_text->toPlainText(), QString());
    f.w.close();
    QVERIFY(!f.w.isVisible());
}

QTEST_MAIN(TestKeepClient)
#include "tst_keep_client.moc"

// A press that waits on a router that stops answering: the window keeps
// painting and running its timers, takes no other input, shows a busy cursor
// and then a progress whose "Отказ" ends the press at once with the step's
// failure box. A write stopped that way is looked up, never sent again.

#include "router_work.h"
#include "window_language.h"
#include "workflow_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Long enough that only "Отказ" ends a wait within the test's time.
const Timeouts patient{60000, 60000, 60000, 4 * 1024 * 1024, 120000};

const QString peers_add = demo::peers + QStringLiteral("/add");

// Paint events the window receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What the test saw while the press waited.
struct Seen {
    QString waiting_for;
    bool busy_cursor = false;
    bool progress_modal = false;
    QString title;
    bool title_fits = false; // in a bold title bar beside its buttons
    QString cancel_text;
    int ticks_before_cancel = 0;
    int paints_before_cancel = 0;
    bool second_press = false;
};

using Arm = std::function<void(RouterSim &)>;
using Press = std::function<void(WorkflowFixture &)>;

} // namespace

Q_DECLARE_METATYPE(Arm)
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(SeenBox)

class TestRouterWait : public QObject {
    Q_OBJECT

private slots:
    void a_silent_router_is_waited_for_until_cancelled_data();
    void a_silent_router_is_waited_for_until_cancelled();
};

void TestRouterWait::a_silent_router_is_waited_for_until_cancelled_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<Press>("press");
    QTest::addColumn<QString>("waiting_for");
    QTest::addColumn<QList<SeenBox>>("boxes");
    QTest::addColumn<int>("adds");
    QTest::addColumn<bool>("generated"); // a configuration shown, but not offered

    const Press generate = [](WorkflowFixture &f) {
        QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
    };
    QTest::newRow("refresh: the interfaces' read")
        << "bg" << Arm([](RouterSim &s) { s.go_silent_after(0); })
        << Press([](WorkflowFixture &f) { QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton); })
        << QStringLiteral("Четене на WireGuard интерфейсите...")
        << QList<SeenBox>{{QMessageBox::Critical, QStringLiteral("Грешка"),
                           QStringLiteral("Неуспешно четене на WireGuard интерфейсите: cancelled")}}
        << 0 << false;
    // The cancelled read worded as the rest of the English window.
    QTest::newRow("refresh in English: the interfaces' read")
        << "en" << Arm([](RouterSim &s) { s.go_silent_after(0); })
        << Press([](WorkflowFixture &f) { QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton); })
        << QStringLiteral("Reading the WireGuard interfaces…")
        << QList<SeenBox>{{QMessageBox::Critical, QStringLiteral("Error"),
                           QStringLiteral("Could not read the WireGuard interfaces: the wait was cancelled")}}
        << 0 << false;
    // The endpoint's read is cancelled; the used addresses' then fails unsent.
    QTest::newRow("generation: the first read")
        << "bg" << Arm([](RouterSim &s) { s.go_silent_after(0); }) << generate
        << QStringLiteral("Създаване на клиента на рутера...")
        << QList<SeenBox>{box::registration_failed(QStringLiteral("cancelled"))} << 0 << true;
    // The router took nothing: the lookup on a new connection says so, and
    // the add is not sent again.
    QTest::newRow("generation: the add's reply, looked up")
        << "bg" << Arm([](RouterSim &s) { s.stall_next_reply(peers_add); }) << generate
        << QStringLiteral("Създаване на клиента на рутера...")
        << QList<SeenBox>{box::registration_failed(QStringLiteral("cancelled"))} << 1 << true;
}

void TestRouterWait::a_silent_router_is_waited_for_until_cancelled()
{
    QFETCH(QString, language);
    QFETCH(Arm, arm);
    QFETCH(Press, press);
    QFETCH(QString, waiting_for);
    QFETCH(QList<SeenBox>, boxes);
    QFETCH(int, adds);
    QFETCH(bool, generated);

    const WindowLanguage window_language(language);
    WorkflowFixture f;
    parts(f.w).router_link->set_timeouts(patient);
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.connect_and_refresh();
    parts(f.w).refresh_btn->setEnabled(true); // as a connection made by the button leaves it
    const int peers_before = f.sim.items(demo::peers).size();
    f.sim.clear_received();
    arm(f.sim);
    int refreshes = 0; // a press while the other waits must not start
    QObject::connect(parts(f.w).refresh_btn, &QPushButton::clicked, [&refreshes] { ++refreshes; });

    PaintCounter painted;
    f.w.installEventFilter(&painted);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    // Once the progress shows: look, ask for a paint, try a second press
    // (which must wait), and press "Отказ" when the paint has arrived.
    Seen seen;
    QTimer watcher;
    int paints_asked = -1;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *progress = f.w.findChild<QDialog *>(QStringLiteral("router_wait"));
        if (!progress || !progress->isVisible())
            return;
        if (paints_asked < 0) {
            seen.waiting_for = progress->findChild<QLabel *>()->text();
            seen.busy_cursor = QApplication::overrideCursor()
                               && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            seen.progress_modal = QApplication::activeModalWidget() == progress
                                  && progress->windowModality() == Qt::WindowModal;
            seen.title = progress->windowTitle();
            QFont title_font = progress->font();
            title_font.setBold(true);
            seen.title_fits = QFontMetrics(title_font).elidedText(seen.title, Qt::ElideMiddle,
                                                                  progress->width() - title_bar_room(progress))
                              == seen.title;
            const int before = refreshes;
            QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton);
            seen.second_press = refreshes != before;
            paints_asked = painted.paints;
            f.w.update();
            return;
        }
        if (painted.paints == paints_asked)
            return;
        seen.ticks_before_cancel = ticks;
        seen.paints_before_cancel = painted.paints;
        watcher.stop();
        auto *stop = progress->findChild<QPushButton *>(QStringLiteral("router_wait_cancel"));
        seen.cancel_text = stop->text().remove(QLatin1Char('&')); // as shown
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    watcher.start(20);

    press(f);

    QCOMPARE(f.boxes.seen(), boxes);
    QCOMPARE(seen.waiting_for, waiting_for);
    QVERIFY(seen.busy_cursor);
    QVERIFY(seen.progress_modal);
    const bool english = language == QLatin1String("en");
    QCOMPARE(seen.title, english ? QStringLiteral("Waiting for the router") : QStringLiteral("Изчакване на рутера"));
    QVERIFY2(seen.title_fits, qPrintable(seen.title));
    QCOMPARE(seen.cancel_text, english ? QStringLiteral("Cancel") : QStringLiteral("Отказ"));
    QVERIFY(!seen.second_press);
    QVERIFY(seen.ticks_before_cancel > 0);
    QVERIFY(seen.paints_before_cancel > 0);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!f.w.findChild<QDialog *>(QStringLiteral("router_wait"))->isVisible());
    const QList<QStringList> received = f.sim.received();
    int adds_sent = 0;
    for (int i = 0; i < received.size(); ++i) {
        if (received[i].value(0) != peers_add)
            continue;
        ++adds_sent;
        QCOMPARE(received.value(i + 1).value(0), demo::peers + QStringLiteral("/print")); // the lookup
    }
    QCOMPARE(adds_sent, adds);
    QCOMPARE(f.sim.items(demo::peers).size(), peers_before);
    // A client the router does not hold is not offered to copy, save or scan.
    QCOMPARE(parts(f.w).conf_text->toPlainText().isEmpty(), !generated);
    QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(parts(f.w).qr_label->text(), generated ? box::not_registered_qr : QString());
    QVERIFY(!parts(f.w).copy_btn->isEnabled());
    QVERIFY(!parts(f.w).save_btn->isEnabled());
}

QTEST_MAIN(TestRouterWait)
#include "tst_router_wait.moc"

#include "isolated_settings.h"
#include "main_window.h"
#include "window_parts.h"
#include "window_icon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

// Sends a mouse event with the cursor at `global` through the application,
// so the window's event filter sees it first. Returns whether it was consumed
// or accepted.
static bool send_mouse(QWidget *target, QEvent::Type type, const QPoint &global,
                       Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons,
                      Qt::NoModifier);
    return QApplication::sendEvent(target, &event);
}

class TestFrame : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void frameless_window_with_title_and_start_size();
    void left_drag_moves_the_window_data();
    void left_drag_moves_the_window();
    void right_button_does_not_drag();
    void release_of_another_button_does_not_end_the_drag();
    void press_on_the_close_button_rectangle_is_not_a_drag();
    void header_maximises_and_restores_data();
    void header_maximises_and_restores();
    void minimise_button_minimises();
    void a_maximised_window_is_not_dragged();
    void the_size_grip_resizes_from_the_corner();
    void the_table_takes_the_extra_height();
    void icon_search_data();
    void icon_search();
    void ico_file_loads();
    void close_button_closes_the_window_and_ends_the_loop_with_0();

private:
    // A shown window at a known place.
    void place(MainWindow &window, const QPoint &at)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.move(at);
        QTRY_COMPARE(window.pos(), at);
    }

    IsolatedSettings isolated;
};

// Each window starts as a first run: nothing remembered of the one before.
void TestFrame::cleanup()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "KESTOVA", "Peerloom").clear();
}

void TestFrame::frameless_window_with_title_and_start_size()
{
    MainWindow window;
    QVERIFY(!window.parent());
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("Peerloom | Powered by Kestova"));
    QCOMPARE(window.windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
             Qt::Window | Qt::FramelessWindowHint);
    // As large as it needs to be, at least 1120 x 700, as far as the screen allows.
    QVERIFY(window.sizeHint().width() >= 1120 && window.sizeHint().height() >= 700);
    QCOMPARE(window.size(), window.sizeHint().boundedTo(window.screen()->availableGeometry().size()));
    QVERIFY(!window.isVisible());
}

void TestFrame::left_drag_moves_the_window_data()
{
    QTest::addColumn<QString>("part");
    QTest::newRow("on the label") << "header_label";
    QTest::newRow("on the header beside the label") << "header";
}

void TestFrame::left_drag_moves_the_window()
{
    QFETCH(QString, part);
    MainWindow window;
    place(window, QPoint(50, 60));
    QWidget *target = part == QLatin1String("header") ? static_cast<QWidget *>(parts(window).header)
                                                       : parts(window).header_label;
    const QPoint local = part == QLatin1String("header")
                             ? parts(window).header_label->geometry().topRight() + QPoint(20, 2)
                             : QPoint(5, 5);
    QVERIFY(!parts(window).header_close_btn->geometry().contains(local));
    const QPoint start = target->mapToGlobal(local);

    QVERIFY(send_mouse(target, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton));

    // The cursor keeps its offset from the window's corner all the way.
    QVERIFY(send_mouse(target, QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton));
    QTRY_COMPARE(window.pos(), QPoint(80, 80));
    QVERIFY(send_mouse(target, QEvent::MouseMove, start + QPoint(-10, 45), Qt::NoButton, Qt::LeftButton));
    QTRY_COMPARE(window.pos(), QPoint(40, 105));

    QVERIFY(send_mouse(target, QEvent::MouseButtonRelease, start + QPoint(-10, 45), Qt::LeftButton,
                       Qt::NoButton));
    // Released: the mouse moving on, even with the button down again, leaves the window be.
    send_mouse(target, QEvent::MouseMove, start + QPoint(60, 60), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(window.pos(), QPoint(40, 105));
    send_mouse(target, QEvent::MouseMove, start + QPoint(100, 100), Qt::NoButton, Qt::NoButton);
    QCoreApplication::processEvents();
    QCOMPARE(window.pos(), QPoint(40, 105));
}

void TestFrame::right_button_does_not_drag()
{
    MainWindow window;
    place(window, QPoint(50, 60));
    const QPoint start = parts(window).header_label->mapToGlobal(QPoint(5, 5));

    send_mouse(parts(window).header_label, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    send_mouse(parts(window).header_label, QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton,
               Qt::RightButton);
    QCoreApplication::processEvents();
    QCOMPARE(window.pos(), QPoint(50, 60));
    // Nor does the left button held afterwards, without a press of its own.
    send_mouse(parts(window).header_label, QEvent::MouseMove, start + QPoint(40, 30), Qt::NoButton,
               Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(window.pos(), QPoint(50, 60));
}

void TestFrame::release_of_another_button_does_not_end_the_drag()
{
    MainWindow window;
    place(window, QPoint(50, 60));
    const QPoint start = parts(window).header_label->mapToGlobal(QPoint(5, 5));

    send_mouse(parts(window).header_label, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send_mouse(parts(window).header_label, QEvent::MouseButtonPress, start, Qt::RightButton,
               Qt::LeftButton | Qt::RightButton);
    send_mouse(parts(window).header_label, QEvent::MouseButtonRelease, start, Qt::RightButton, Qt::LeftButton);
    send_mouse(parts(window).header_label, QEvent::MouseMove, start + QPoint(7, 9), Qt::NoButton, Qt::LeftButton);
    QTRY_COMPARE(window.pos(), QPoint(57, 69));
}

// The filter leaves a left press inside the close button's rectangle alone:
// it reaches the header's own handler, which notes the offset but starts no drag.
void TestFrame::press_on_the_close_button_rectangle_is_not_a_drag()
{
    MainWindow window;
    place(window, QPoint(50, 60));
    const QPoint on_button = parts(window).header_close_btn->mapToGlobal(QPoint(3, 3));

    send_mouse(parts(window).header, QEvent::MouseButtonPress, on_button, Qt::LeftButton, Qt::LeftButton);
    send_mouse(parts(window).header, QEvent::MouseMove, on_button + QPoint(4, 4), Qt::NoButton, Qt::LeftButton);
    QTRY_COMPARE(window.pos(), QPoint(54, 64));
}

void TestFrame::header_maximises_and_restores_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("the maximise button") << "button" << true;
    QTest::newRow("a double-click on the title") << "header_label" << true;
    QTest::newRow("a double-click on the header beside the title") << "header" << true;
    QTest::newRow("a double-click on the close button's place") << "close" << false;
}

// Maximised and back again the same way, the button offering what a press does.
void TestFrame::header_maximises_and_restores()
{
    QFETCH(QString, how);
    QFETCH(bool, toggles);
    MainWindow window;
    place(window, QPoint(50, 60));
    QPushButton *maximise = window.findChild<QPushButton *>("header_maximise_btn");
    QVERIFY(maximise);
    const auto act = [&] {
        if (how == QLatin1String("button")) {
            QTest::mouseClick(maximise, Qt::LeftButton);
            return;
        }
        QWidget *target = how == QLatin1String("header_label") ? static_cast<QWidget *>(parts(window).header_label)
                                                               : parts(window).header;
        const QPoint global = how == QLatin1String("close")
                                  ? parts(window).header_close_btn->mapToGlobal(QPoint(3, 3))
                                  : how == QLatin1String("header")
                                        ? parts(window).header_label->mapToGlobal(
                                              QPoint(parts(window).header_label->width() + 8, 2))
                                        : target->mapToGlobal(QPoint(5, 5));
        send_mouse(target, QEvent::MouseButtonDblClick, global, Qt::LeftButton, Qt::LeftButton);
    };

    act();
    QCOMPARE(window.isMaximized(), toggles);
    QCOMPARE(maximise->toolTip(), toggles ? QStringLiteral("Възстанови размера") : QStringLiteral("Максимизирай"));
    QCOMPARE(maximise->accessibleName(), maximise->toolTip());
    act();
    QVERIFY(!window.isMaximized());
    QCOMPARE(maximise->toolTip(), QStringLiteral("Максимизирай"));
    QVERIFY(window.isVisible());
}

void TestFrame::minimise_button_minimises()
{
    MainWindow window;
    place(window, QPoint(50, 60));
    QPushButton *minimise = window.findChild<QPushButton *>("header_minimise_btn");
    QVERIFY(minimise);
    QCOMPARE(minimise->accessibleName(), QStringLiteral("Минимизирай"));
    QTest::mouseClick(minimise, Qt::LeftButton);
    QVERIFY(window.isMinimized());
}

// A drag would leave it maximised somewhere else: it stays where it is.
void TestFrame::a_maximised_window_is_not_dragged()
{
    MainWindow window;
    place(window, QPoint(50, 60));
    window.showMaximized();
    QVERIFY(window.isMaximized());
    QTest::qWait(100); // wherever the platform puts a maximised window
    const QPoint at = window.pos();
    const QPoint start = parts(window).header_label->mapToGlobal(QPoint(5, 5));
    send_mouse(parts(window).header_label, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send_mouse(parts(window).header_label, QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton,
               Qt::LeftButton);
    send_mouse(parts(window).header_label, QEvent::MouseButtonRelease, start + QPoint(30, 20),
               Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    QCOMPARE(window.pos(), at);
}

// The grip sits in the window's bottom right corner and drags its size.
void TestFrame::the_size_grip_resizes_from_the_corner()
{
    MainWindow window;
    const QRect available = window.screen()->availableGeometry();
    place(window, available.topLeft());
    const QSize size = window.minimumSizeHint().expandedTo(available.size() * 0.6);
    window.resize(size);
    QTRY_COMPARE(window.size(), size);
    QVERIFY(available.contains(window.geometry().adjusted(0, 0, 40, 30)));
    auto *grip = window.findChild<QWidget *>("size_grip");
    QVERIFY(grip && grip->isVisible());
    QCOMPARE(QRect(grip->mapTo(&window, QPoint(0, 0)), grip->size()).bottomRight(),
             window.rect().bottomRight());

    const QPoint start = grip->mapToGlobal(grip->rect().center());
    send_mouse(grip, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send_mouse(grip, QEvent::MouseMove, start + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    send_mouse(grip, QEvent::MouseButtonRelease, start + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    QTRY_COMPARE(window.size(), size + QSize(40, 30));
    QCOMPARE(window.pos(), available.topLeft());
    // Still in its corner.
    QTRY_COMPARE(QRect(grip->mapTo(&window, QPoint(0, 0)), grip->size()).bottomRight(),
                 window.rect().bottomRight());
}

// A taller window gives its extra height to the table; the form and its
// output below keep theirs.
void TestFrame::the_table_takes_the_extra_height()
{
    MainWindow window;
    place(window, QPoint(0, 0));
    window.resize(1200, 900);
    QTRY_COMPARE(window.size(), QSize(1200, 900));
    QWidget *work = window.findChild<QWidget *>("work_pane");
    QVERIFY(work);
    const int table = parts(window).peer_table->height();
    const int below = work->height();
    window.resize(1200, 1100);
    QTRY_COMPARE(parts(window).peer_table->height(), table + 200);
    QCOMPARE(work->height(), below);
    QVERIFY(parts(window).client_output->height() <= below);
}

void TestFrame::icon_search_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");
    QTest::newRow("beside the program wins over icons/")
        << QStringList{"mikrotik.ico", "icons/mikrotik.ico", "resources/mikrotik.ico"}
        << "mikrotik.ico";
    QTest::newRow("icons/ wins over resources/")
        << QStringList{"icons/mikrotik.ico", "resources/mikrotik.ico"} << "icons/mikrotik.ico";
    QTest::newRow("only in resources/") << QStringList{"resources/mikrotik.ico"}
                                        << "resources/mikrotik.ico";
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("other names and folders are not looked at")
        << QStringList{"mikrotik.png", "icon/mikrotik.ico", "resources/icons/mikrotik.ico"} << "";
}

void TestFrame::icon_search()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    QTemporaryDir program_dir;
    const QDir dir(program_dir.path());
    for (const QString &file : files) {
        QVERIFY(dir.mkpath(QFileInfo(dir.filePath(file)).path()));
        QFile out(dir.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
    }

    const QString icon = find_window_icon(program_dir.path());
    if (found.isEmpty())
        QCOMPARE(icon, QString());
    else
        QCOMPARE(QFileInfo(icon).canonicalFilePath(), QFileInfo(dir.filePath(found)).canonicalFilePath());
}

// The ICO image plug-in is there to read the icon.
void TestFrame::ico_file_loads()
{
    QTemporaryDir program_dir;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    const QString path = QDir(program_dir.path()).filePath(QStringLiteral("mikrotik.ico"));
    QVERIFY(image.save(path, "ICO"));

    QCOMPARE(find_window_icon(program_dir.path()), path);
    const QIcon icon(path);
    QVERIFY(!icon.pixmap(32, 32).isNull());
}

// Run last: it runs the application's own event loop to its end, as main does.
void TestFrame::close_button_closes_the_window_and_ends_the_loop_with_0()
{
    MainWindow window;
    place(window, QPoint(50, 60));
    QTimer::singleShot(0, parts(window).header_close_btn,
                       [&window] { QTest::mouseClick(parts(window).header_close_btn, Qt::LeftButton); });
    // Ends a loop that the click failed to end, instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(60000);

    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestFrame)
#include "tst_app_frame.moc"

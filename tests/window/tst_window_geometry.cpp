// The window's layout is the user's: its size and place (maximised or not),
// the line between the table and the form, and the table's columns and sort
// are written to the settings as they change and come back in the next run,
// fitted into the screen the window opens on.

#include "isolated_settings.h"
#include "main_window.h"
#include "window_parts.h"

#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTest>

namespace {

// Returns a new QSettings handle on each call, so every read sees what the window has written by
// that moment rather than a cached copy.
QSettings stored()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "KESTOVA", "Peerloom");
}

// Gives null when no splitter of that object name exists; the tests use the result without
// checking.
QSplitter *splitter_of(const MainWindow &w)
{
    return w.findChild<QSplitter *>("main_splitter");
}

// What a window at `geometry` would remember.
QByteArray remembered_geometry(const QRect &geometry)
{
    // The window is built and never shown, so saveGeometry() yields the bytes the window itself
    // would store for `geometry`. Tests can then seed the settings without knowing that format.
    MainWindow w;
    w.setGeometry(geometry);
    return w.saveGeometry();
}

} // namespace

class TestWindowGeometry : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void the_layout_comes_back_in_the_next_window();
    void a_maximised_window_comes_back_maximised();
    void a_remembered_place_is_fitted_into_the_screen_data();
    void a_remembered_place_is_fitted_into_the_screen();
    void a_first_run_opens_within_the_screen();

private:
    // Built with the test object, before any window exists, so every window in every test reads
    // and writes this store.
    IsolatedSettings isolated;
};

// QTest runs this after each test function, and after each data row, so no remembered layout
// carries into the next case.
void TestWindowGeometry::cleanup()
{
    stored().clear();
}

void TestWindowGeometry::the_layout_comes_back_in_the_next_window()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The rect is offset by 30 and 40 and scaled to 80%, so it lies wholly inside the free area
    // and is kept as is. For a free area of 1920x1040 at the origin, it is 1536x832 at (30,40).
    const QRect placed(available.topLeft() + QPoint(30, 40), available.size() * 0.8);
    QList<int> split;
    {
        MainWindow first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        // The geometry is set only once the window is exposed, and QTRY_COMPARE waits until the
        // platform has applied it.
        first.setGeometry(placed);
        QTRY_COMPARE(first.geometry(), placed);
        QSplitter *splitter = splitter_of(first);
        const QList<int> sizes = splitter->sizes();
        // Moves 60 px from the second pane to the first, so the total width stays the same.
        splitter->setSizes({sizes.at(0) + 60, sizes.at(1) - 60});
        // As a drag of the handle reports it.
        QMetaObject::invokeMethod(splitter, "splitterMoved", Q_ARG(int, sizes.at(0) + 60), Q_ARG(int, 1));
        // Read after the move; these are the sizes the next window must restore.
        split = splitter->sizes();
        QHeaderView *columns = parts(first).peer_table->horizontalHeader();
        columns->resizeSection(1, 333);
        columns->setSortIndicator(2, Qt::DescendingOrder);
        // Written while the window is open, once the changes pause.
        QTRY_VERIFY(stored().contains("peers/header") && stored().contains("window/splitter")
                    && stored().contains("window/geometry"));
        // Waits until the stored state matches the current one, because a write made before the
        // drag would already satisfy contains().
        QTRY_COMPARE(stored().value("window/splitter").toByteArray(), splitter->saveState());
    }

    MainWindow second;
    // Compared before show(), so the place must already be restored while the window is being
    // built.
    QCOMPARE(second.geometry(), placed);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QCOMPARE(splitter_of(second)->sizes(), split);
    QHeaderView *columns = parts(second).peer_table->horizontalHeader();
    QCOMPARE(columns->sectionSize(1), 333);
    QCOMPARE(columns->sortIndicatorSection(), 2);
    QCOMPARE(columns->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestWindowGeometry::a_maximised_window_comes_back_maximised()
{
    {
        MainWindow first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QTest::mouseClick(first.findChild<QPushButton *>("header_maximise_btn"), Qt::LeftButton);
        QVERIFY(first.isMaximized());
        // Waits for the write, so the maximised state is stored before `first` is destroyed at the
        // end of the block.
        QTRY_VERIFY(stored().contains("window/geometry"));
    }
    MainWindow second;
    // The window has not been shown yet, so being maximised must come from its construction.
    QVERIFY(second.isMaximized());
}

void TestWindowGeometry::a_remembered_place_is_fitted_into_the_screen_data()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QRect>("remembered");
    QTest::addColumn<QRect>("expected");
    // The size is 60% of the free area, but never below the window's minimum size hint, so the
    // window cannot be made larger than the row expects.
    const QSize small = (available.size() * 0.6).expandedTo(MainWindow().minimumSizeHint());
    QTest::newRow("inside: kept")
        << QRect(available.topLeft() + QPoint(20, 10), small) << QRect(available.topLeft() + QPoint(20, 10), small);
    QTest::newRow("larger than the screen: the screen's free area")
        << QRect(available.topLeft(), available.size() + QSize(500, 400)) << available;
    QTest::newRow("larger and elsewhere: the screen's free area")
        << QRect(available.topLeft() - QPoint(300, 200), available.size() + QSize(900, 700)) << available;
    // QRect's bottomRight is inclusive. The expected top-left is therefore bottomRight minus
    // (width-1, height-1). For a 1920x1040 free area and a 1152x624 window, it is (768,416), with
    // the right edge at 1919.
    QTest::newRow("past the right and bottom: moved in whole")
        << QRect(available.bottomRight() - QPoint(100, 50), small)
        << QRect(available.bottomRight() - QPoint(small.width() - 1, small.height() - 1), small);
    QTest::newRow("above and left of the screen: moved in whole")
        << QRect(available.topLeft() - QPoint(500, 400), small) << QRect(available.topLeft(), small);
}

// The window of a larger or another screen still fits this one.
void TestWindowGeometry::a_remembered_place_is_fitted_into_the_screen()
{
    QFETCH(QRect, remembered);
    QFETCH(QRect, expected);
    // Stored before the window is built, as a previous run would have left it.
    stored().setValue("window/geometry", remembered_geometry(remembered));
    MainWindow w;
    QCOMPARE(w.geometry(), expected);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // frameGeometry includes the window decorations, so the outer frame must fit as well.
    QVERIFY(w.screen()->availableGeometry().contains(w.frameGeometry()));
}

// Nothing remembered: the window's own size, within the screen.
void TestWindowGeometry::a_first_run_opens_within_the_screen()
{
    MainWindow w;
    // With nothing stored, the expected size is the size hint, cut down to the free area of the
    // window's screen.
    QCOMPARE(w.size(), w.sizeHint().boundedTo(w.screen()->availableGeometry().size()));
    QVERIFY(w.screen()->availableGeometry().contains(w.geometry()));
}

QTEST_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"

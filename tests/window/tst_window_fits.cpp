// The window on a laptop screen, under Xvfb at the size ctest gives it: it
// opens inside the screen, the header stays in view, every control can be
// scrolled to, and the QR code of a local client, grabbed as the user sees
// it, reads back as the configuration.

#include "isolated_settings.h"
#include "main_window.h"
#include "window_parts.h"
#include "modal_answerer.h"
#include "qr_decode.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWheelEvent>

namespace {

// Where `widget` is, in the window's coordinates.
QRect rect_in(const QWidget *window, const QWidget *widget)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Turns the mouse wheel over the body, as a user does, until `widget` lies
// whole in view (or the body can scroll no further).
void scroll_to(MainWindow &w, QWidget *widget)
{
    QWidget *viewport = parts(w).body_scroll->viewport();
    for (int turn = 0; turn < 200 && !rect_in(&w, viewport).contains(rect_in(&w, widget)); ++turn) {
        const bool down = rect_in(&w, widget).bottom() > rect_in(&w, viewport).bottom();
        const bool right = rect_in(&w, widget).right() > rect_in(&w, viewport).right();
        const bool left = rect_in(&w, widget).left() < rect_in(&w, viewport).left();
        const QPoint step = (left || right) ? QPoint(right ? -120 : 120, 0)
                                            : QPoint(0, down ? -120 : 120);
        const QPoint at = viewport->rect().center();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), step, Qt::NoButton,
                          (left || right) ? Qt::AltModifier : Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(viewport, &wheel);
    }
}

} // namespace

class TestWindowFits : public QObject {
    Q_OBJECT

private slots:
    void opens_inside_the_screen();
    void every_control_can_be_reached();
    void the_qr_code_as_shown_reads_back();
    void the_focused_control_is_scrolled_into_view();
    void addresses_of_both_families_are_shown_whole_data();
    void addresses_of_both_families_are_shown_whole();

private:
    IsolatedSettings settings;
};

void TestWindowFits::opens_inside_the_screen()
{
    const QByteArray expected = qgetenv("PEERLOOM_SCREEN"); // as ctest started Xvfb
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height()), expected);

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect available = w.screen()->availableGeometry();
    QVERIFY2(available.contains(w.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(w.frameGeometry().x())
                            .arg(w.frameGeometry().y())
                            .arg(w.frameGeometry().width())
                            .arg(w.frameGeometry().height())));
    // Smaller than the window would like: the body scrolls, the header does not.
    QVERIFY(w.height() < w.sizeHint().height());
    QVERIFY(w.rect().contains(rect_in(&w, parts(w).header)));
    QVERIFY(w.rect().contains(rect_in(&w, parts(w).header_close_btn)));
    QVERIFY(!parts(w).body_scroll->isAncestorOf(parts(w).header));
    // Across the width nothing is cut: no sideways scrolling.
    QVERIFY(!parts(w).body_scroll->horizontalScrollBar()->isVisible());
}

// Every control lies whole inside the window once scrolled to, and stays
// inside the screen with it.
void TestWindowFits::every_control_can_be_reached()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<QWidget *> controls{parts(w).qr_label, parts(w).conf_text};
    for (QWidget *child : parts(w).body_scroll->widget()->findChildren<QWidget *>())
        if (qobject_cast<QAbstractButton *>(child) || qobject_cast<QLineEdit *>(child)
            || qobject_cast<QComboBox *>(child) || qobject_cast<QAbstractSpinBox *>(child))
            if (!child->parentWidget()->inherits("QAbstractSpinBox")) // the spin box's own editor
                controls << child;
    QVERIFY(controls.size() > 25);
    for (QWidget *control : controls) {
        scroll_to(w, control);
        QVERIFY2(rect_in(&w, parts(w).body_scroll->viewport()).contains(rect_in(&w, control)),
                 qPrintable(control->objectName()));
    }
}

void TestWindowFits::the_qr_code_as_shown_reads_back()
{
    ModalAnswerer boxes;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    parts(w).peer_allowed->setText(QStringLiteral("10.9.0.5/32")); // a code only with an address
    scroll_to(w, parts(w).gen_btn);
    QTest::mouseClick(parts(w).gen_btn, Qt::LeftButton);
    QCOMPARE(boxes.seen().size(), 2); // no connection, then done
    const QString conf = parts(w).conf_text->toPlainText();
    QVERIFY(conf.startsWith(QStringLiteral("[Interface]")));

    scroll_to(w, parts(w).qr_label);
    QVERIFY(rect_in(&w, parts(w).body_scroll->viewport()).contains(rect_in(&w, parts(w).qr_label)));
    const QPixmap seen = w.grab(rect_in(&w, parts(w).qr_label));
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(seen.save(&buffer, "PNG"));
    QCOMPARE(decode_qr_png(png), conf);
}

// However the focus moves (a shortcut, a handler, Tab), the control that
// takes it is brought into view.
void TestWindowFits::the_focused_control_is_scrolled_into_view()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w); // no window manager under Xvfb gives it the keyboard
    QVERIFY(w.isActiveWindow());
    QWidget *viewport = parts(w).body_scroll->viewport();
    const auto in_view = [&](QWidget *widget) { return rect_in(&w, viewport).contains(rect_in(&w, widget)); };

    scroll_to(w, parts(w).qr_label);
    QVERIFY(!in_view(parts(w).peer_filter_input)); // the screen is too small for both
    QTest::keySequence(&w, QKeySequence::Find);
    QTRY_VERIFY(parts(w).peer_filter_input->hasFocus());
    QTRY_VERIFY(in_view(parts(w).peer_filter_input));

    parts(w).conf_text->setFocus();
    QTRY_VERIFY(in_view(parts(w).conf_text));
    parts(w).dns_input->setFocus();
    QTest::keyClick(parts(w).dns_input, Qt::Key_Tab);
    QTRY_VERIFY(parts(w).allowed_ips_input->hasFocus());
    QVERIFY(in_view(parts(w).allowed_ips_input));
}

void TestWindowFits::addresses_of_both_families_are_shown_whole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a short prefix") << "10.8.0.1/24, fd00:8::1/64";
    QTest::newRow("the longest of each family")
        << "255.255.255.254/31, ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127";
}

// The interface's address field holds both of its addresses whole: nothing of
// them is scrolled out of sight.
void TestWindowFits::addresses_of_both_families_are_shown_whole()
{
    QFETCH(QString, text);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLineEdit *shown = parts(w).iface_addr_lbl;
    shown->setText(text);
    QStyleOptionFrame frame;
    frame.initFrom(shown);
    frame.rect = shown->rect();
    frame.lineWidth = shown->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, shown);
    const QRect inside = shown->style()->subElementRect(QStyle::SE_LineEditContents, &frame, shown)
                             .marginsRemoved(shown->textMargins());
    const int room = inside.width() - 4; // the line edit's own margin of 2 either side
    const int wide = shown->fontMetrics().horizontalAdvance(text);
    QVERIFY2(wide <= room, qPrintable(QStringLiteral("%1 wide, %2 of room").arg(wide).arg(room)));
}

QTEST_MAIN(TestWindowFits)
#include "tst_window_fits.moc"

// The window on a laptop screen, under Xvfb at the size ctest gives it: it
// opens inside the screen, the header stays in view, every control can be
// scrolled to, and the QR code of a local client, grabbed as the user sees
// it, reads back as the configuration.

#include "isolated_settings.h"
#include "main_window.h"
#include "window_parts.h"
#include "modal_answerer.h"
#include "qr_decode.h"
#include "window_language.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Where `widget` is, in the window's coordinates.
QRect rect_in(const QWidget *window, const QWidget *widget)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The scroll areas `widget` lies in, the innermost first.
QList<QScrollArea *> scroll_areas_of(QWidget *widget)
{
    QList<QScrollArea *> areas;
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            areas << area;
    return areas;
}

// Whether `widget` lies whole in view: inside every scroll area's view it is in.
bool in_view(MainWindow &w, QWidget *widget)
{
    const QList<QScrollArea *> areas = scroll_areas_of(widget);
    return std::all_of(areas.cbegin(), areas.cend(), [&](QScrollArea *area) {
        return rect_in(&w, area->viewport()).contains(rect_in(&w, widget));
    });
}

// Turns the mouse wheel over each scroll area `widget` is in, the innermost
// first, as a user does, until `widget` lies whole in its view (or the area
// can scroll no further).
void scroll_to(MainWindow &w, QWidget *widget)
{
    for (QScrollArea *area : scroll_areas_of(widget)) {
        QWidget *viewport = area->viewport();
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
}

// The width a line edit gives its text, inside its frame and margins.
int text_room(const QLineEdit *shown)
{
    QStyleOptionFrame frame;
    frame.initFrom(shown);
    frame.rect = shown->rect();
    frame.lineWidth = shown->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, shown);
    const QRect inside = shown->style()->subElementRect(QStyle::SE_LineEditContents, &frame, shown)
                             .marginsRemoved(shown->textMargins());
    return inside.width() - 4; // the line edit's own margin of 2 either side
}

} // namespace

class TestWindowFits : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void opens_inside_the_screen();
    void every_control_can_be_reached();
    void the_qr_code_as_shown_reads_back();
    void the_focused_control_is_scrolled_into_view();
    void addresses_of_both_families_are_shown_whole_data();
    void addresses_of_both_families_are_shown_whole();
    void after_a_generation_its_code_and_text_are_in_view();
    void fields_show_what_they_hold_data();
    void fields_show_what_they_hold();
    void remembered_routers_show_whole_data();
    void remembered_routers_show_whole();

private:
    IsolatedSettings settings;
};

// Each window opens as on a first run, not where the one before was left.
void TestWindowFits::cleanup()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "KESTOVA", "Peerloom").clear();
}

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
        QVERIFY2(in_view(w, control), qPrintable(control->objectName()));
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
    QVERIFY(in_view(w, parts(w).qr_label));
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
    // The form's column is taller than its view at any of these sizes.
    scroll_to(w, parts(w).update_btn);
    QVERIFY(!in_view(w, parts(w).peer_name));
    parts(w).peer_name->setFocus(); // as a handler moves it
    QTRY_VERIFY(in_view(w, parts(w).peer_name));

    QTest::keySequence(&w, QKeySequence::Find);
    QTRY_VERIFY(parts(w).peer_filter_input->hasFocus());
    QTRY_VERIFY(in_view(w, parts(w).peer_filter_input));
    parts(w).conf_text->setFocus();
    QTRY_VERIFY(in_view(w, parts(w).conf_text));
    parts(w).dns_input->setFocus();
    QTest::keyClick(parts(w).dns_input, Qt::Key_Tab);
    QTRY_VERIFY(parts(w).allowed_ips_input->hasFocus());
    QVERIFY(in_view(w, parts(w).allowed_ips_input));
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
    const int room = text_room(shown);
    const int wide = shown->fontMetrics().horizontalAdvance(text);
    QVERIFY2(wide <= room, qPrintable(QStringLiteral("%1 wide, %2 of room").arg(wide).arg(room)));
}

// The user presses the generate button, reached as Tab reaches it, and
// then sees the code and the text whole, without scrolling anything.
void TestWindowFits::after_a_generation_its_code_and_text_are_in_view()
{
    ModalAnswerer boxes;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    parts(w).peer_allowed->setText(QStringLiteral("10.9.0.5/32"));
    parts(w).gen_btn->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(parts(w).gen_btn->hasFocus());
    QTest::keyClick(parts(w).gen_btn, Qt::Key_Space);
    QCOMPARE(boxes.seen().size(), 2); // no connection, then done
    QVERIFY(!parts(w).conf_text->toPlainText().isEmpty());
    QVERIFY(!parts(w).qr_label->pixmap(Qt::ReturnByValue).isNull());

    const QRect on_screen = w.screen()->availableGeometry();
    QVERIFY(on_screen.contains(w.frameGeometry()));
    const QRect seen = rect_in(&w, parts(w).body_scroll->viewport());
    // With the buttons that keep it (a client just made is copied or saved
    // from here), and with the connection's row still above, the body unscrolled.
    for (QWidget *shown : {static_cast<QWidget *>(parts(w).qr_label), static_cast<QWidget *>(parts(w).conf_text),
                           static_cast<QWidget *>(parts(w).copy_btn), static_cast<QWidget *>(parts(w).save_btn),
                           static_cast<QWidget *>(parts(w).host_input)})
        QVERIFY2(in_view(w, shown),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, the body's view %6,%7 %8x%9")
                                .arg(shown->objectName())
                                .arg(rect_in(&w, shown).x()).arg(rect_in(&w, shown).y())
                                .arg(shown->width()).arg(shown->height())
                                .arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height())));
}

void TestWindowFits::fields_show_what_they_hold_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    for (const char *language : {"bg", "en"}) {
        const auto row = [language](const char *name, const char *field, const QString &text) {
            QTest::addRow("%s: %s", language, name) << QString::fromLatin1(language) << QString::fromLatin1(field) << text;
        };
        row("host, a full IPv4 address", "host_input", QStringLiteral("192.168.100.200"));
        row("host, a host name", "host_input", QStringLiteral("router.example.lan"));
        row("a typical comment", "peer_comment", QStringLiteral("Устройство с IP: 10.8.0.5"));
        row("a generated client's comment", "peer_comment", QStringLiteral("Клиентско устройство с IP: 10.8.0.25"));
        row("an address of each family", "peer_allowed", QStringLiteral("10.8.0.250/32,fd00:8::fa/128"));
        row("a name", "peer_name", QStringLiteral("laptop-ivanka-home"));
    }
}

// However small the window is made, each field shows a typical value whole.
void TestWindowFits::fields_show_what_they_hold()
{
    QFETCH(QString, language);
    QFETCH(QString, field);
    QFETCH(QString, text);
    const WindowLanguage texts(language);
    QVERIFY(texts.missing().isEmpty());
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Even as narrow and low as the window goes.
    w.resize(w.minimumSizeHint());
    QTRY_COMPARE(w.size(), w.minimumSizeHint());
    auto *shown = w.findChild<QLineEdit *>(field);
    QVERIFY(shown);
    shown->setText(text);
    const int wide = shown->fontMetrics().horizontalAdvance(text);
    QVERIFY2(wide <= text_room(shown),
             qPrintable(QStringLiteral("%1 wide, %2 of room").arg(wide).arg(text_room(shown))));
}

void TestWindowFits::remembered_routers_show_whole_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("bg") << "bg";
    QTest::newRow("en") << "en";
}

// The host field's list of remembered routers shows each router's line whole.
void TestWindowFits::remembered_routers_show_whole()
{
    QFETCH(QString, language);
    const WindowLanguage texts(language);
    {
        QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "KESTOVA", "Peerloom");
        const QList<QStringList> routers{{"192.168.100.200", "8729", "true", "administrator"},
                                         {"127.0.0.1", "8728", "false", "admin"},
                                         {"router.example.lan", "18728", "false", "operator"}};
        stored.beginWriteArray("routers");
        for (int i = 0; i < routers.size(); ++i) {
            stored.setArrayIndex(i);
            stored.setValue("host", routers.at(i).at(0));
            stored.setValue("port", routers.at(i).at(1).toInt());
            stored.setValue("tls", routers.at(i).at(2) == QLatin1String("true"));
            stored.setValue("user", routers.at(i).at(3));
        }
        stored.endArray();
    }
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    parts(w).host_input->setFocus();
    QTRY_VERIFY(parts(w).host_input->hasFocus());
    QTest::keyClick(parts(w).host_input, Qt::Key_Down);
    QAbstractItemView *list = parts(w).host_completer->popup();
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->model()->rowCount(), 3);
    QVERIFY(list->viewport()->width() >= list->sizeHintForColumn(0));
    for (int row = 0; row < 3; ++row) {
        const QString line = list->model()->index(row, 0).data().toString();
        const int wide = list->fontMetrics().horizontalAdvance(line);
        QVERIFY2(wide <= list->visualRect(list->model()->index(row, 0)).width(),
                 qPrintable(QStringLiteral("%1: %2 wide, %3 of room")
                                .arg(line)
                                .arg(wide)
                                .arg(list->visualRect(list->model()->index(row, 0)).width())));
    }
    QVERIFY(list->isWindow());
    QVERIFY(w.screen()->geometry().contains(list->geometry()));
}

QTEST_MAIN(TestWindowFits)
#include "tst_window_fits.moc"

#include "banner.h"
#include "blinking_hyperlink_label.h"
#include "isolated_settings.h"
#include "main_window.h"

#include <QDesktopServices>
#include <QTest>
#include <QTimer>
#include <QUrl>

// Takes the place of the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

Q_DECLARE_METATYPE(Qt::MouseButton)

static const QString red =
    QStringLiteral("color: #c62828; font-weight: bold; background: transparent; padding: 2px;");
static const QString green =
    QStringLiteral("color: #1a7f1a; font-weight: bold; background: transparent; padding: 2px;");

class TestBanner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void label_starts_green_with_a_hand_cursor();
    void banner_text_and_page();
    void colours_alternate_every_two_seconds();
    void any_mouse_button_opens_the_page_data();
    void any_mouse_button_opens_the_page();

private:
    BlinkingHyperlinkLabel *banner_label(MainWindow &window)
    {
        return window.findChild<BlinkingHyperlinkLabel *>(QStringLiteral("donation_lbl"));
    }

    IsolatedSettings isolated;
    UrlCatcher catcher;
};

void TestBanner::init()
{
    catcher.opened.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
}

void TestBanner::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestBanner::label_starts_green_with_a_hand_cursor()
{
    BlinkingHyperlinkLabel label(QStringLiteral("Текст"), QStringLiteral("https://kestova.example.com/x"));
    QCOMPARE(label.text(), QStringLiteral("Текст"));
    QCOMPARE(label.url, QStringLiteral("https://kestova.example.com/x"));
    QVERIFY(!label.parent());
    QCOMPARE(label.styleSheet(), QStringLiteral("color: green; font-weight: bold; background: "
                                                "transparent; padding: 2px;"));
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(label.visible, true);
    QCOMPARE(label.timer->parent(), &label);
}

void TestBanner::banner_text_and_page()
{
    MainWindow window;
    BlinkingHyperlinkLabel *label = banner_label(window);
    QVERIFY(label);
    QCOMPARE(label->url, banner::web_page);
    QCOMPARE(QUrl(label->url).host(), QStringLiteral("kestova.example.com"));
    QVERIFY(label->text().endsWith(banner::telephone));
    QVERIFY(!label->text().contains('\n'));
}

// The timer is driven by hand: its interval is the two seconds.
void TestBanner::colours_alternate_every_two_seconds()
{
    MainWindow window;
    BlinkingHyperlinkLabel *label = banner_label(window);
    QVERIFY(label->timer->isActive());
    QCOMPARE(label->timer->interval(), 2000);
    QVERIFY(!label->timer->isSingleShot());

    QCOMPARE(label->styleSheet(), QStringLiteral("font-weight: bold;")); // 0 s
    const QStringList expected{red, green, red, green};                  // 2, 4, 6, 8 s
    for (const QString &style : expected) {
        QVERIFY(QMetaObject::invokeMethod(label->timer, "timeout"));
        QCOMPARE(label->styleSheet(), style);
        QCOMPARE(label->visible, style == green);
        QVERIFY(label->isVisibleTo(&window));
    }
}

void TestBanner::any_mouse_button_opens_the_page_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestBanner::any_mouse_button_opens_the_page()
{
    QFETCH(Qt::MouseButton, button);
    MainWindow window;
    QTest::mousePress(banner_label(window), button);
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(banner::web_page)});
}

QTEST_MAIN(TestBanner)
#include "tst_app_banner.moc"

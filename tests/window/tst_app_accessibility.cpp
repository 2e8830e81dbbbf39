// The window as a screen reader meets it, through Qt's accessibility
// interface: every control is named, by its visible label where it has one.

#include "isolated_settings.h"
#include "main_window.h"
#include "window_parts.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

QString accessible_text(QWidget *widget, QAccessible::Text which)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(which) : QStringLiteral("<no interface>");
}

} // namespace

class TestAppAccessibility : public QObject {
    Q_OBJECT

private slots:
    void named_controls_data();
    void named_controls();
    void every_control_has_a_name();
    void the_banner_dot_is_decoration();
    void the_window_is_announced_with_its_title();
    void the_keyboard_starts_on_the_host_field();
    void tab_leaves_the_configuration_as_it_was();

private:
    IsolatedSettings settings;
};

void TestAppAccessibility::named_controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");

    // Fields named by the label beside them, which also serves as their buddy.
    QTest::newRow("host") << "host_input" << "Хост:";
    QTest::newRow("port") << "port_input" << "Порт:";
    QTest::newRow("user") << "user_input" << "Потребител:";
    QTest::newRow("password") << "pass_input" << "Парола:";
    QTest::newRow("interface list") << "iface_combo" << "WireGuard интерфейс:";
    QTest::newRow("peer table") << "peer_table" << "Peer за избрания интерфейс:";
    QTest::newRow("peer search") << "peer_filter_input" << "Търсене на peer";
    QTest::newRow("peer name, from its form row") << "peer_name" << "Име (name):";
    QTest::newRow("private key, from its form row") << "private_key_input" << "Частен ключ (клиент):";
    // Without a visible label: a name of their own.
    QTest::newRow("QR image") << "qr_label" << "QR код на конфигурацията";
    QTest::newRow("configuration editor") << "conf_text" << "Конфигурация на клиента (.conf)";
}

void TestAppAccessibility::named_controls()
{
    QFETCH(QString, name);
    QFETCH(QString, accessible);

    MainWindow w;
    auto *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(accessible_text(widget, QAccessible::Name), accessible);
    if (auto *label = qobject_cast<QLabel *>(widget))
        if (label == parts(w).qr_label)
            QVERIFY(accessible_text(widget, QAccessible::Description).contains(QStringLiteral(".conf")));
}

// Whatever takes the keyboard's focus, and the QR image, is announced by
// more than its kind.
void TestAppAccessibility::every_control_has_a_name()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    int checked = 0;
    for (QWidget *widget : w.findChildren<QWidget *>()) {
        // Popups (a list's drop-down) are not part of the window until they open.
        const bool interactive = widget->isVisibleTo(&w)
                                 && (widget->focusPolicy() != Qt::NoFocus || widget == parts(w).qr_label);
        // A spin box's editor is the box itself to a screen reader.
        if (!interactive || qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
            continue;
        ++checked;
        QVERIFY2(!accessible_text(widget, QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(widget->objectName() + QLatin1Char(' ')
                            + QString::fromLatin1(widget->metaObject()->className())));
    }
    QVERIFY(checked > 25);
}

void TestAppAccessibility::the_banner_dot_is_decoration()
{
    MainWindow w;
    auto *badge = w.findChild<QLabel *>(QStringLiteral("badge"));
    QVERIFY(badge);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(badge);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Whitespace);
    QCOMPARE(iface->text(QAccessible::Name), QString());
}

void TestAppAccessibility::the_window_is_announced_with_its_title()
{
    MainWindow w;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&w);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Peerloom | Powered by Kestova"));
}

// Not the close button, where a stray Space or Enter would end the program.
void TestAppAccessibility::the_keyboard_starts_on_the_host_field()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), parts(w).host_input);
    QVERIFY(QAccessible::queryAccessibleInterface(parts(w).host_input)->state().focused);
    QVERIFY(!QAccessible::queryAccessibleInterface(parts(w).header_close_btn)->state().focused);
}

// A tab typed into the configuration would break the file and its QR code.
void TestAppAccessibility::tab_leaves_the_configuration_as_it_was()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QString conf = QStringLiteral("[Interface]\nAddress = 10.8.0.2/24\n");
    parts(w).conf_text->setPlainText(conf);
    parts(w).conf_text->setFocus();
    QVERIFY(QAccessible::queryAccessibleInterface(parts(w).conf_text)->state().focused);
    QTest::keyClick(parts(w).conf_text, Qt::Key_Tab);
    QCOMPARE(parts(w).conf_text->toPlainText(), conf);
    QVERIFY(QApplication::focusWidget() != parts(w).conf_text);
    QVERIFY(!QAccessible::queryAccessibleInterface(parts(w).conf_text)->state().focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), parts(w).conf_text);
    QCOMPARE(parts(w).conf_text->toPlainText(), conf);
}

QTEST_MAIN(TestAppAccessibility)
#include "tst_app_accessibility.moc"

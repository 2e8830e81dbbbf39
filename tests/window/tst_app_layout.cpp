/*
 * Checks how the main window is built against fixed expectations: each named widget's class and
 * properties, each named layout's items and margins, the splitter's panes, label frames, the port
 * range, how extra space is shared on resize, the start-up state and where settings live. Data
 * slots list expected values; widgets() and layouts() build a fresh window per row, find the
 * object by its name and compare. describe_item and describe_layout turn a layout into a list of
 * strings, so one comparison covers order, names, stretch factors and fixed spacings. The isolated
 * settings member and cleanup() keep values remembered in one test from reaching the next window.
 */
#include "banner.h"
#include "blinking_hyperlink_label.h"
#include "isolated_settings.h"
#include "main_window.h"
#include "stored_settings.h"
#include "window_parts.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>

using Props = QVariantMap;
// Lets QMargins be used as a column type in layouts_data.
Q_DECLARE_METATYPE(QMargins)

// The window's widget fields by name, as the workflows reach them.
static QMap<QString, QWidget *> widget_fields(const MainWindow &w)
{
    // Pairs each object name with the pointer the window hands out through parts(), so widgets()
    // can check that the field and the widget found by name are the same object.
    return {
        {"header", parts(w).header}, {"header_label", parts(w).header_label},
        {"header_close_btn", parts(w).header_close_btn}, {"host_input", parts(w).host_input},
        {"port_input", parts(w).port_input}, {"tls_check", parts(w).tls_check},
        {"user_input", parts(w).user_input}, {"pass_input", parts(w).pass_input},
        {"remember_check", parts(w).remember_check}, {"connect_btn", parts(w).connect_btn},
        {"disconnect_btn", parts(w).disconnect_btn}, {"refresh_btn", parts(w).refresh_btn}, {"iface_combo", parts(w).iface_combo},
        {"peer_table", parts(w).peer_table}, {"peer_filter_input", parts(w).peer_filter_input},
        {"new_peer_btn", parts(w).new_peer_btn}, {"iface_name_lbl", parts(w).iface_name_lbl},
        {"iface_pub_lbl", parts(w).iface_pub_lbl}, {"iface_port_lbl", parts(w).iface_port_lbl},
        {"iface_addr_lbl", parts(w).iface_addr_lbl}, {"peer_name", parts(w).peer_name},
        {"peer_comment", parts(w).peer_comment}, {"peer_allowed", parts(w).peer_allowed},
        {"peer_pub", parts(w).peer_pub}, {"peer_client_lbl", parts(w).peer_client_lbl},
        {"private_key_input", parts(w).private_key_input},
        {"dns_input", parts(w).dns_input}, {"allowed_ips_input", parts(w).allowed_ips_input},
        {"info_lbl", parts(w).info_lbl}, {"gen_btn", parts(w).gen_btn}, {"update_btn", parts(w).update_btn},
        {"new_keys_btn", parts(w).new_keys_btn},
        {"copy_btn", parts(w).copy_btn}, {"save_btn", parts(w).save_btn}, {"qr_label", parts(w).qr_label},
        {"conf_text", parts(w).conf_text},
    };
}

// One layout item as text: a named item by its name, a plain label by its
// quoted text as shown (without its mnemonic's '&'), a stretch or a fixed
// spacing; "*n" marks a stretch factor.
static QString describe_item(QLayout *layout, int index)
{
    // An item that is neither a widget, a layout nor a spacer, or an unnamed widget that is not a
    // label, yields an empty string.
    QLayoutItem *item = layout->itemAt(index);
    QString text;
    if (QWidget *widget = item->widget()) {
        text = widget->objectName();
        if (text.isEmpty())
            if (auto *label = qobject_cast<QLabel *>(widget))
                text = '"' + label->text().remove(QLatin1Char('&')) + '"';
    } else if (QLayout *inner = item->layout()) {
        text = inner->objectName();
    } else if (QSpacerItem *spacer = item->spacerItem()) {
        // A spacer that can grow counts as a stretch; a fixed one is reported by its hinted width,
        // giving "spacing 8" for the gap after the badge.
        text = spacer->expandingDirections() ? QStringLiteral("stretch")
                                             : QStringLiteral("spacing %1")
                                                   .arg(spacer->sizeHint().width());
    }
    // Only box layouts have stretch factors; a factor of 1 on host_input gives "host_input*1",
    // while a zero factor adds nothing.
    if (auto *box = qobject_cast<QBoxLayout *>(layout))
        if (box->stretch(index) != 0)
            text += QStringLiteral("*%1").arg(box->stretch(index));
    return text;
}

static QStringList describe_layout(QLayout *layout)
{
    QStringList items;
    // Form layouts read as "caption -> field" per row, the caption without its '&'; every row must
    // hold a QLabel caption and a field widget.
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            auto *label = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            items << label->text().remove(QLatin1Char('&')) + QStringLiteral(" -> ") +
                         form->itemAt(row, QFormLayout::FieldRole)->widget()->objectName();
        }
        return items;
    }
    // Other layouts list their items in order, so comparing the list checks order, names,
    // stretches and spacings at once.
    for (int i = 0; i < layout->count(); ++i)
        items << describe_item(layout, i);
    return items;
}

class TestAppLayout : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void widgets_data();
    void widgets();
    void layouts_data();
    void layouts();
    void the_splitter_holds_the_table_above_the_work();
    void labels_are_not_drawn_as_boxes();
    void save_button_ends_in_one_ellipsis_character();
    void port_accepts_only_1_to_65535();
    void qr_area_keeps_its_size_and_text_takes_the_width();
    void state_fields_hold_start_values_whatever_was_remembered();
    void settings_store();

private:
    IsolatedSettings isolated;
};

void TestAppLayout::cleanup()
{
    // Runs after every test function and empties the user-scope store, so values one test writes,
    // such as those remembered below, do not reach the next window.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "KESTOVA", "Peerloom").clear();
}

void TestAppLayout::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<Props>("props");

    // Enum-typed properties are given as plain ints; widgets() compares them by value.
    const auto styled_panel = int(QFrame::StyledPanel);
    const auto add = [](const char *name, const char *class_name, const Props &props) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(class_name) << props;
    };
    // Style sheets are compared as whole strings, so even the spacing inside them must match.
    add("container", "QFrame",
        {{"frameShape", styled_panel},
         {"styleSheet",
          "QFrame#container { border: 2px solid #bdbdbd; border-radius: 6px; background: #ffffff; }"}});
    add("header", "QFrame",
        {{"frameShape", styled_panel},
         {"styleSheet",
          "QFrame#header { background: #f6f6f6; border: 1px solid #bbb; border-radius: 6px; padding: 6px; }"}});
    add("header_label", "QLabel",
        {{"text", "PEERLOOM | POWERED BY KESTOVA"}, {"styleSheet", "font-weight: bold; color: #222;"}});
    // No language object is made here, so the expected texts are the window's Bulgarian ones;
    // equal minimum and maximum sizes pin the button to 80 by 28.
    add("header_close_btn", "QPushButton",
        {{"text", "ЗАТВОРИ"}, {"toolTip", "Затвори приложението"},
         {"minimumSize", QSize(80, 28)}, {"maximumSize", QSize(80, 28)}, {"enabled", true},
         {"styleSheet", "QPushButton { background:#e6e6e6; border:1px solid #b0b0b0; padding:4px; } "
                        "QPushButton:hover { background:#f2dede; }"}});
    // The minimise and maximise buttons show no text; their tooltip and accessible name carry the
    // same word.
    for (const auto &[name, text] : {std::pair<const char *, const char *>{"header_minimise_btn", "Минимизирай"},
                                     {"header_maximise_btn", "Максимизирай"}})
        add(name, "QPushButton",
            {{"text", ""}, {"toolTip", text}, {"accessibleName", text}, {"minimumSize", QSize(28, 28)},
             {"maximumSize", QSize(28, 28)}, {"enabled", true},
             {"styleSheet", "QPushButton { background:#e6e6e6; border:1px solid #b0b0b0; padding:4px; } "
                            "QPushButton:hover { background:#f2dede; }"}});
    add("size_grip", "QSizeGrip", {{"enabled", true}});
    add("main_splitter", "QSplitter",
        {{"orientation", int(Qt::Vertical)}, {"childrenCollapsible", false}});
    add("host_input", "QLineEdit",
        {{"text", "192.168.5.1"}, {"placeholderText", "IP/хост на рутера"}, {"enabled", true},
         {"readOnly", false}, {"echoMode", int(QLineEdit::Normal)}});
    // 8728 is the start value; the range 1 to 65535 is exercised by port_accepts_only_1_to_65535.
    add("port_input", "QSpinBox",
        {{"value", 8728}, {"minimum", 1}, {"maximum", 65535}, {"maximumWidth", 120},
         {"enabled", true}});
    add("tls_check", "QCheckBox",
        {{"text", "TLS"}, {"toolTip", "Използвай TLS (обичайно порт 8729)"}, {"checked", false},
         {"enabled", true}});
    add("user_input", "QLineEdit",
        {{"text", "admin"}, {"maximumWidth", 200}, {"enabled", true}, {"readOnly", false}});
    add("pass_input", "QLineEdit",
        {{"text", ""}, {"echoMode", int(QLineEdit::Password)}, {"maximumWidth", 240},
         {"enabled", true}, {"readOnly", false}});
    add("remember_check", "QCheckBox",
        {{"text", "Запомни"}, {"checked", false}, {"maximumWidth", 120}, {"enabled", true},
         {"toolTip", "Запомня и паролата в хранилището за пароли на системата, за следващото "
                     "стартиране. Хостът, портът, потребителят и TLS се запомнят винаги."}});
    add("connect_btn", "QPushButton", {{"text", "Свържи се"}, {"enabled", true}});
    // With no router connected, the buttons and the interface list that act on a connection start
    // disabled.
    add("disconnect_btn", "QPushButton",
        {{"text", "Прекъсни"}, {"enabled", false},
         {"toolTip", "Прекъсни връзката с рутера, за да избереш друг"}});
    add("refresh_btn", "QPushButton", {{"text", "Обнови"}, {"enabled", false}});
    add("iface_combo", "QComboBox", {{"count", 0}, {"enabled", false}});
    add("peer_filter_input", "QLineEdit",
        {{"text", ""}, {"placeholderText", "Търсене по име, коментар, адрес или ключ (Ctrl+F)"},
         {"enabled", true}});
    add("new_peer_btn", "QPushButton", {{"text", "<Създай нов peer>"}, {"enabled", false}});
    // Class names are compared exactly, so this widget must be of this very class, not just
    // derived from it.
    add("peer_table", "PeerTableView", {{"enabled", false}});
    for (const auto &[name, text] : {std::pair<const char *, const char *>{"enable_peer_btn", "Включи"},
                                     {"disable_peer_btn", "Изключи"},
                                     {"remove_peer_btn", "Премахни…"},
                                     {"copy_key_btn", "Копирай публичния ключ"}})
        add(name, "QToolButton", {{"text", text}, {"enabled", false}});
    add("iface_box", "QGroupBox", {{"title", "Детайли за интерфейса"}});
    // These four fields are read-only line edits, whatever their names suggest.
    for (const char *name : {"iface_name_lbl", "iface_pub_lbl", "iface_port_lbl", "iface_addr_lbl"})
        add(name, "QLineEdit", {{"text", ""}, {"readOnly", true}, {"enabled", true}});
    add("donation_frame", "QFrame",
        {{"frameShape", styled_panel},
         {"styleSheet",
          "QFrame#donation_frame { background: #fafdf9; border: 1px solid #bbb; border-radius: 6px; }"}});
    add("badge", "QLabel",
        {{"text", ""}, {"minimumSize", QSize(10, 10)}, {"maximumSize", QSize(10, 10)},
         {"styleSheet", "background: #2ca02c; border-radius: 5px;"}});
    // The expected text is taken from banner::text() itself, so its wording is not fixed here.
    add("donation_lbl", "BlinkingHyperlinkLabel",
        {{"text", banner::text()}, {"toolTip", "Кликни за дарение"},
         {"styleSheet", "font-weight: bold;"}});
    add("client_panel_lbl", "QLabel",
        {{"text", "КЛИЕНТСКИ ПАНЕЛ ЗА ПОТРЕБИТЕЛИ (PEER):"}, {"indent", 8},
         {"styleSheet", "font-weight: bold; color: #111;"}});
    add("peer_box", "QGroupBox", {{"title", "Генериран Потребител (peer)"}});
    for (const char *name : {"peer_name", "peer_comment", "peer_allowed"})
        add(name, "QLineEdit", {{"text", ""}, {"readOnly", false}, {"enabled", true}});
    for (const char *name : {"peer_pub", "peer_client_lbl"})
        add(name, "QLineEdit", {{"text", ""}, {"readOnly", true}, {"enabled", true}});
    add("opts_box", "QGroupBox", {{"title", "Опции за .conf"}});
    add("private_key_input", "QLineEdit",
        {{"text", ""}, {"placeholderText", "PrivateKey (ще бъде попълнен при генериране)"},
         {"echoMode", int(QLineEdit::Normal)}, {"readOnly", false}, {"enabled", true}});
    add("dns_input", "QLineEdit", {{"text", "8.8.8.8"}, {"readOnly", false}, {"enabled", true}});
    add("allowed_ips_input", "QLineEdit",
        {{"text", "0.0.0.0/0, ::/0"}, {"readOnly", false}, {"enabled", true}});
    add("info_lbl", "QLabel",
        {{"text", "Генерирай ключове и добави peer в MikroTik. След това можеш да редактираш и "
                  "да Запазиш/Обновиш peer-а."},
         {"styleSheet", "color: #666;"}, {"wordWrap", true}});
    add("gen_btn", "QPushButton", {{"text", "ГЕНЕРИРАЙ КОНФИГУРАЦИЯ И QR КОД"}, {"enabled", true}});
    add("update_btn", "QPushButton", {{"text", "ЗАПАЗИ / ОБНОВИ ДАННИ"}, {"enabled", false}});
    add("new_keys_btn", "QPushButton", {{"text", "Нови ключове…"}, {"enabled", false}});
    add("copy_btn", "QPushButton", {{"text", "Копирай .conf"}, {"enabled", false}});
    add("save_btn", "QPushButton", {{"text", "Запази .conf…"}, {"enabled", false}});
    // Equal minimum and maximum sizes fix the QR area at 360 by 360, which the resize test relies
    // on.
    add("qr_label", "QLabel",
        {{"text", ""}, {"minimumSize", QSize(360, 360)}, {"maximumSize", QSize(360, 360)},
         {"alignment", int(Qt::AlignCenter)}, {"styleSheet", "border: 1px solid #ccc;"}});
    add("conf_text", "QPlainTextEdit",
        {{"plainText", ""}, {"placeholderText", "Тук ще се появи .conf за клиента"},
         {"readOnly", false}, {"enabled", true}});
}

void TestAppLayout::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, class_name);
    QFETCH(Props, props);

    MainWindow window;
    // Exactly one widget may carry the name; a missing name and a duplicate both fail here.
    const QList<QWidget *> found = window.findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *widget = found.constFirst();
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), class_name);
    const auto fields = widget_fields(window);
    // Only names that parts() exposes are cross-checked; frames such as container are not in the
    // map.
    if (fields.contains(name))
        QCOMPARE(fields.value(name), widget);

    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        // A property the widget does not have gives an invalid QVariant and fails with the
        // property's name.
        const QVariant actual = widget->property(it.key().toLatin1().constData());
        QVERIFY2(actual.isValid(), qPrintable(it.key()));
        // Enum properties compare by value.
        const QVariant wanted = it.value();
        // Enum properties come back as their own enum type while the row holds an int, so both are
        // compared as ints.
        if (wanted.userType() == QMetaType::Int && actual.userType() != QMetaType::Int)
            QCOMPARE(actual.toInt(), wanted.toInt());
        else if (wanted.userType() == QMetaType::QString && qobject_cast<QAbstractButton *>(widget))
            QCOMPARE(actual.toString().remove(QLatin1Char('&')), wanted.toString()); // as shown
        else if (wanted.userType() == QMetaType::QString)
            QCOMPARE(actual.toString(), wanted.toString());
        else
            QCOMPARE(actual, wanted);
    }
}

void TestAppLayout::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QMargins>("margins");

    const QMargins unset(-1, -1, -1, -1); // the layout keeps the style's margins
    QTest::newRow("outer_layout") << "outer_layout" << QStringList{"container"} << QMargins(8, 8, 8, 8);
    QTest::newRow("container_layout")
        << "container_layout"
        << QStringList{"header", "body_scroll*1"} << QMargins(10, 10, 10, 10);
    QTest::newRow("body_layout")
        << "body_layout" << QStringList{"connection_bar", "main_splitter*1"} << QMargins(0, 0, 0, 0);
    QTest::newRow("work_layout")
        << "work_layout" << QStringList{"form_scroll", "client_output*1"} << QMargins(0, 0, 0, 0);
    // The trailing stretch takes the extra height below the two form parts.
    QTest::newRow("form_layout")
        << "form_layout" << QStringList{"interface_details", "peer_form", "stretch"}
        << QMargins(0, 0, 0, 0);
    QTest::newRow("connection_bar_layout")
        << "connection_bar_layout" << QStringList{"conn_row", "iface_row"} << QMargins(0, 0, 0, 0);
    QTest::newRow("interface_details_layout")
        << "interface_details_layout" << QStringList{"iface_box"} << QMargins(0, 0, 0, 0);
    QTest::newRow("peer_list_layout")
        << "peer_list_layout" << QStringList{"peers_row", "peer_table", "peer_actions_row"}
        << QMargins(0, 0, 0, 0);
    QTest::newRow("header_layout") << "header_layout"
                                   << QStringList{"header_label", "stretch", "donation_frame", "stretch",
                                                  "header_minimise_btn", "header_maximise_btn",
                                                  "header_close_btn"}
                                   << QMargins(8, 4, 8, 4);
    // Captions in the connection row have no object name and appear as quoted texts; only
    // host_input stretches.
    QTest::newRow("conn_row") << "conn_row"
                              << QStringList{"\"Хост:\"", "host_input*1", "\"Порт:\"", "port_input",
                                             "tls_check", "\"Потребител:\"", "user_input",
                                             "\"Парола:\"", "pass_input", "remember_check",
                                             "connect_btn", "disconnect_btn", "refresh_btn"}
                              << unset;
    QTest::newRow("iface_row") << "iface_row"
                               << QStringList{"\"WireGuard интерфейс:\"", "iface_combo*1"} << unset;
    QTest::newRow("peers_row") << "peers_row"
                               << QStringList{"\"Peer за избрания интерфейс:\"", "peer_filter_input*1",
                                              "new_peer_btn"}
                               << unset;
    QTest::newRow("peer_actions_row")
        << "peer_actions_row"
        << QStringList{"enable_peer_btn", "disable_peer_btn", "remove_peer_btn", "copy_key_btn", "stretch",
                       "status_note_lbl"}
        << unset;
    QTest::newRow("form_iface") << "form_iface"
                                << QStringList{"Име: -> iface_name_lbl",
                                               "Публичен ключ (server): -> iface_pub_lbl",
                                               "Порт WG интерфейс: -> iface_port_lbl",
                                               "Адрес: -> iface_addr_lbl"}
                                << unset;
    // The badge, a fixed 8-pixel gap, the label and a stretch; layouts() also checks that the
    // badge is centred vertically.
    QTest::newRow("df_layout") << "df_layout"
                               << QStringList{"badge", "spacing 8", "donation_lbl", "stretch"}
                               << QMargins(12, 4, 12, 4);
    // Equal stretch factors split any extra width evenly between left and right.
    QTest::newRow("mid") << "mid" << QStringList{"left*1", "right*1"} << QMargins(0, 0, 0, 0);
    QTest::newRow("left") << "left" << QStringList{"client_panel_lbl", "peer_box"} << unset;
    QTest::newRow("form_peer") << "form_peer"
                               << QStringList{"Име (name): -> peer_name",
                                              "Коментар / Бележка: -> peer_comment",
                                              "Назначен Адрес: -> peer_allowed",
                                              "Публичен ключ (клиент): -> peer_pub",
                                              "Клиентът на рутера: -> peer_client_lbl"}
                               << unset;
    QTest::newRow("right") << "right"
                           << QStringList{"opts_box", "info_lbl", "gen_btn", "update_row"}
                           << unset;
    QTest::newRow("conf_actions_layout") << "conf_actions_layout" << QStringList{"copy_btn", "save_btn"}
                                         << unset;
    // The update button takes the row's extra width; the keys button keeps its own.
    QTest::newRow("update_row") << "update_row" << QStringList{"update_btn*1", "new_keys_btn"} << unset;
    QTest::newRow("form_opts") << "form_opts"
                               << QStringList{"Частен ключ (клиент): -> private_key_input",
                                              "DNS: -> dns_input",
                                              "AllowedIPs (в .conf): -> allowed_ips_input"}
                               << unset;
    // The QR label has no stretch and the conf column has 1, so added width goes to the text side.
    QTest::newRow("bottom") << "bottom" << QStringList{"qr_label", "conf_column*1"} << QMargins(0, 0, 0, 0);
    QTest::newRow("conf_column") << "conf_column" << QStringList{"conf_text*1", "conf_actions_layout"} << unset;
}

void TestAppLayout::layouts()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(QMargins, margins);

    MainWindow window;
    // findChild returns the first layout with this name anywhere under the window.
    auto *layout = window.findChild<QLayout *>(name);
    QVERIFY(layout);
    QCOMPARE(describe_layout(layout), items);
    // A negative left margin is the unset marker from layouts_data and skips the margin check.
    if (margins.left() >= 0)
        QCOMPARE(layout->contentsMargins(), margins);
    // In df_layout the badge must sit centred vertically beside the label.
    if (name == QLatin1String("df_layout"))
        QCOMPARE(layout->itemAt(0)->alignment(), Qt::AlignVCenter);
}

void TestAppLayout::the_splitter_holds_the_table_above_the_work()
{
    MainWindow window;
    auto *splitter = window.findChild<QSplitter *>("main_splitter");
    QVERIFY(splitter);
    // Exactly two panes: the peer list on top and the work area below, in this order.
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0)->objectName(), QStringLiteral("peer_list"));
    QCOMPARE(splitter->widget(1)->objectName(), QStringLiteral("work_pane"));
}

// The container's and the frames' rules are their own: a label (a QFrame
// to the style sheets) gets no border of theirs, so it does not look like a
// button. The QR code's own thin border is meant.
void TestAppLayout::labels_are_not_drawn_as_boxes()
{
    MainWindow window;
    // The window is shown and exposed first, since isVisible() is false for every label of a
    // window never shown.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList boxed;
    int seen = 0;
    for (QLabel *label : window.findChildren<QLabel *>()) {
        // The QR label is left out on purpose; hidden labels are skipped as they are not drawn.
        if (label == parts(window).qr_label || !label->isVisible())
            continue;
        ++seen;
        // Any non-zero frame width means a border is drawn around the label; it is reported by
        // name, or by text when unnamed.
        if (label->frameWidth() != 0)
            boxed << (label->objectName().isEmpty() ? label->text() : label->objectName());
    }
    // More than 15 visible labels must be inspected, so an empty result cannot come from finding
    // none.
    QVERIFY(seen > 15);
    QVERIFY2(boxed.isEmpty(), qPrintable(boxed.join(QStringLiteral(", "))));
}

void TestAppLayout::save_button_ends_in_one_ellipsis_character()
{
    MainWindow window;
    // U+2026 is the single ellipsis character; three full stops would not compare equal.
    QCOMPARE(shown_text(parts(window).save_btn), QStringLiteral("Запази .conf") + QChar(0x2026));
}

void TestAppLayout::port_accepts_only_1_to_65535()
{
    MainWindow window;
    // QSpinBox clamps out-of-range values: 70000 becomes the maximum 65535, and 0 becomes the
    // minimum 1.
    parts(window).port_input->setValue(70000);
    QCOMPARE(parts(window).port_input->value(), 65535);
    parts(window).port_input->setValue(0);
    QCOMPARE(parts(window).port_input->value(), 1);
    parts(window).port_input->selectAll();
    // Typed over the selection, the letters and punctuation are expected to be refused, leaving
    // the digits 8, 7, 2, 9 as 8729.
    QTest::keyClicks(parts(window).port_input, QStringLiteral("8a7,2-9"));
    QCOMPARE(parts(window).port_input->value(), 8729);
}

void TestAppLayout::qr_area_keeps_its_size_and_text_takes_the_width()
{
    MainWindow window;
    // Starting from the size hint gives every part its preferred size before the window grows.
    window.resize(window.sizeHint()); // everything in view, as on a large screen
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int text_width = parts(window).conf_text->width();
    window.resize(window.width() + 300, window.height() + 200);
    // QTRY_COMPARE waits for the layout to settle after the resize; all 300 extra pixels of width
    // must reach the configuration text.
    QTRY_COMPARE(parts(window).conf_text->width(), text_width + 300);
    // The QR label stays at its fixed 360 by 360 while the window grows.
    QCOMPARE(parts(window).qr_label->size(), QSize(360, 360));
}

void TestAppLayout::state_fields_hold_start_values_whatever_was_remembered()
{
    {
        // The QSettings object is destroyed at the closing brace, which writes these values out
        // before the window is built.
        QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "KESTOVA", "Peerloom");
        stored.setValue("host", "10.9.9.9");
        stored.setValue("port", 8729);
        stored.setValue("tls", true);
        stored.setValue("user", "operator");
    }
    MainWindow window;
    QVERIFY(!parts(window).api);
    QVERIFY(!parts(window).api_pool);
    QCOMPARE(parts(window).interface_name, QString(""));
    QCOMPARE(parts(window).server_pub, QString(""));
    QCOMPARE(parts(window).server_port, QStringLiteral("51820"));
    QCOMPARE(parts(window).default_host, QStringLiteral("192.168.5.1"));
    QCOMPARE(parts(window).default_port_no_tls, 8728);
    QCOMPARE(parts(window).default_port_tls, 8729);
    QVERIFY(parts(window).current_peer.isEmpty());
    QCOMPARE(parts(window).iface_addr, QString(""));
}

void TestAppLayout::settings_store()
{
    // program_settings() must use the native format, user scope and the same organization and
    // application names the tests use elsewhere.
    const QSettings settings = program_settings();
    QCOMPARE(settings.format(), QSettings::NativeFormat);
    QCOMPARE(settings.scope(), QSettings::UserScope);
    QCOMPARE(settings.organizationName(), QStringLiteral("KESTOVA"));
    QCOMPARE(settings.applicationName(), QStringLiteral("Peerloom"));
    // Its file must lie under the isolated directory, which the message prints when it does not.
    QVERIFY2(settings.fileName().startsWith(isolated.path()), qPrintable(settings.fileName()));
}

QTEST_MAIN(TestAppLayout)
#include "tst_app_layout.moc"

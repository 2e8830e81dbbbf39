// The window in its user's language: English from the shipped translation,
// Bulgarian as written, Qt's own buttons in the same language, and data that
// no language changes.

#include "connection_errors.h"
#include "isolated_settings.h"
#include "main_window.h"
#include "modal_answerer.h"
#include "window_language.h"
#include "window_parts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

namespace {

// Every text the window shows or announces, with where it is.
QStringList window_texts(MainWindow &w)
{
    QStringList texts{QStringLiteral("window title: ") + w.windowTitle()};
    for (QWidget *widget : w.findChildren<QWidget *>()) {
        const QString where = widget->objectName() + QStringLiteral(": ");
        QStringList own{widget->toolTip(), widget->accessibleName(), widget->accessibleDescription()};
        if (auto *label = qobject_cast<QLabel *>(widget))
            own << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            own << button->text();
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            own << line->placeholderText() << line->text();
        if (auto *editor = qobject_cast<QPlainTextEdit *>(widget))
            own << editor->placeholderText();
        if (auto *box = qobject_cast<QGroupBox *>(widget))
            own << box->title();
        for (const QString &text : own)
            if (!text.isEmpty())
                texts << where + text;
    }
    return texts;
}

} // namespace

class TestAppLanguage : public QObject {
    Q_OBJECT

private slots:
    void english_window_has_no_bulgarian_left();
    void english_boxes_and_failures();
    void data_stays_as_it_is_in_english();
    void bulgarian_window_with_bulgarian_qt();

private:
    IsolatedSettings settings;
};

void TestAppLanguage::english_window_has_no_bulgarian_left()
{
    const WindowLanguage english(QStringLiteral("en"));
    QCOMPARE(english.missing(), QStringList());
    MainWindow w;
    const QStringList texts = window_texts(w);
    QVERIFY(texts.size() > 40);
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const QString &text : texts)
        QVERIFY2(!text.contains(cyrillic), qPrintable(text));
    QCOMPARE(parts(w).connect_btn->text(), QStringLiteral("Connect"));
    QCOMPARE(parts(w).header_close_btn->text(), QStringLiteral("CLOSE"));
    QCOMPARE(parts(w).gen_btn->text(), QStringLiteral("GENERATE CONFIGURATION AND QR CODE"));
    auto *donation = w.findChild<QLabel *>(QStringLiteral("donation_lbl"));
    QVERIFY(donation);
    QVERIFY(donation->text().startsWith(QStringLiteral("More options and documentation")));
}

void TestAppLanguage::english_boxes_and_failures()
{
    const WindowLanguage english(QStringLiteral("en"));
    ModalAnswerer boxes;
    MainWindow w;
    parts(w).host_input->clear();
    parts(w).connect_btn->click();
    QCOMPARE(boxes.seen(), (QList<SeenBox>{{QMessageBox::Warning, QStringLiteral("Missing data"),
                                            QStringLiteral("Please fill in the host and the user.")}}));

    const ErrorClassification timed_out =
        format_exception_message(QStringLiteral("Неуспешна връзка към рутера: timed out"));
    QCOMPARE(timed_out.title, QStringLiteral("Temporary network error"));
    QCOMPARE(timed_out.user_text, QStringLiteral("The connection timed out. Check the network "
                                                 "connection and that the host is reachable."));
    // The router's own words stay as they came.
    QCOMPARE(timed_out.details, QStringLiteral("Неуспешна връзка към рутера: timed out"));
}

// The comment the router keeps and the configuration's own lines are the
// same in every language.
void TestAppLanguage::data_stays_as_it_is_in_english()
{
    const WindowLanguage english(QStringLiteral("en"));
    ModalAnswerer boxes;
    MainWindow w;
    parts(w).peer_name->setText(QStringLiteral("phone"));
    parts(w).gen_btn->click();
    QCOMPARE(boxes.seen().size(), 2);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("No connection"));
    QCOMPARE(boxes.seen().at(1).title, QStringLiteral("Done"));
    QCOMPARE(parts(w).peer_comment->text(), QStringLiteral("Генериран от Peerloom"));
    QVERIFY(parts(w).conf_text->toPlainText().contains(
        QStringLiteral("# PublicKey = <не е прочетен от рутера>")));
}

void TestAppLanguage::bulgarian_window_with_bulgarian_qt()
{
    const WindowLanguage bulgarian(QStringLiteral("bg"));
    QCOMPARE(bulgarian.missing(), QStringList());
    MainWindow w;
    QCOMPARE(parts(w).connect_btn->text(), QStringLiteral("Свържи се"));
    QCOMPARE(parts(w).header_close_btn->text(), QStringLiteral("ЗАТВОРИ"));
    // Qt's own buttons, as the window's questions show them.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Смяна на ключове"), QString(),
                         QMessageBox::Yes | QMessageBox::No, &w);
    QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Не"));
}

QTEST_MAIN(TestAppLanguage)
#include "tst_app_language.moc"

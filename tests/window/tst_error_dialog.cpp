/*
 * Tests the error dialog by showing it modally over a real window and answering it from a timer
 * while the test blocks in exec(). ModalAnswer polls for an ErrorDialog that has become the active
 * modal widget, runs the test's answer on it once, and records whether that answer closed the
 * dialog. Each test then checks that record, and often the dialog's result or the clipboard. init
 * gives every test a fresh, exposed parent window and an empty clipboard, and cleanup deletes the
 * window.
 */
#include "error_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

// Runs `answer` on the dialog once it is the active modal widget, while the
// test sits in exec() as the connect flow does. A dialog the answer left open
// (a failed check returns early) is closed so exec() cannot hang.
class ModalAnswer {
public:
    // The timer starts in the constructor, so a ModalAnswer must exist before exec() is entered,
    // or no tick would ever find the dialog.
    explicit ModalAnswer(std::function<void(ErrorDialog *)> answer) : answer(std::move(answer))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<ErrorDialog *>(QApplication::activeModalWidget());
            // Until exec() shows the dialog, nothing modal is active, so the tick is skipped and
            // polling goes on every 10 ms.
            if (!dialog)
                return;
            // The timer is stopped before the answer runs, so a later tick cannot answer the same
            // dialog a second time.
            timer.stop();
            this->answer(dialog);
            answered = true;
            // This is read before the fallback reject, so it records whether the answer's own
            // click or key closed the dialog. A failed QCOMPARE returns out of the answer early
            // and leaves the dialog open.
            closed = !dialog->isVisible();
            if (!closed)
                dialog->reject();
        });
        timer.start(10);
    }
    bool answered = false;
    bool closed = false; // by the answer itself

private:
    QTimer timer;
    std::function<void(ErrorDialog *)> answer;
};

class TestErrorDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lays_out_texts();
    void without_details();
    void double_click_toggles_details();
    void copy_puts_details_on_clipboard();
    void closing_gives_result_data();
    void closing_gives_result();

private:
    // This is the parent of each dialog. Window modality, which lays_out_texts checks, is relative
    // to it.
    QWidget *window = nullptr;
};

void TestErrorDialog::init()
{
    window = new QWidget;
    window->resize(800, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Cleared so that clipboard checks see only what the dialog itself copied.
    QApplication::clipboard()->clear();
}

void TestErrorDialog::cleanup()
{
    delete window;
    window = nullptr;
}

void TestErrorDialog::lays_out_texts()
{
    ErrorDialog dialog(window, QStringLiteral("Грешка при свързване"),
                       QStringLiteral("Неуспешна връзка към рутера."),
                       QStringLiteral("Неуспешна връзка към рутера: Connection refused"));
    ModalAnswer answer([](ErrorDialog *shown) {
        QCOMPARE(shown->windowTitle(), QStringLiteral("Грешка при свързване"));
        QCOMPARE(shown->windowModality(), Qt::WindowModal);
        QCOMPARE(shown->size(), QSize(560, 220));
        QCOMPARE(shown->message_label->text(), QStringLiteral("Неуспешна връзка към рутера."));
        QVERIFY(shown->message_label->wordWrap());
        QVERIFY(shown->details->isVisible());
        QVERIFY(shown->details->isReadOnly());
        QCOMPARE(shown->details->toPlainText(),
                 QStringLiteral("Неуспешна връзка към рутера: Connection refused"));
        // A screen reader names the details as it reads them.
        QAccessibleInterface *details = QAccessible::queryAccessibleInterface(shown->details);
        QVERIFY(details);
        QCOMPARE(details->text(QAccessible::Name), QStringLiteral("Подробности за грешката"));
        // Removing '&' drops mnemonic markers, so the check does not depend on which letter is the
        // shortcut.
        QCOMPARE(shown->copy_btn->text().remove(QLatin1Char('&')), QStringLiteral("Копирай детайли"));
        QCOMPARE(shown->retry_btn->text().remove(QLatin1Char('&')), QStringLiteral("Повтори"));
        QCOMPARE(shown->ok_btn->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
        QVERIFY(shown->copy_btn->isEnabled());
        // Top to bottom: message, details, then the buttons left to right.
        QVERIFY(shown->message_label->y() < shown->details->y());
        QVERIFY(shown->details->y() < shown->ok_btn->y());
        QVERIFY(shown->copy_btn->x() < shown->retry_btn->x());
        QVERIFY(shown->retry_btn->x() < shown->ok_btn->x());
        QTest::mouseClick(shown->ok_btn, Qt::LeftButton);
    });
    dialog.exec();
    QVERIFY(answer.answered && answer.closed);
    // result() returns an int, so the enum value is cast to compare them.
    QCOMPARE(dialog.result(), int(ErrorDialog::OK));
}

void TestErrorDialog::without_details()
{
    // Built with only a parent: the answer checks the default title and empty message and details.
    ErrorDialog dialog(window);
    ModalAnswer answer([](ErrorDialog *shown) {
        QCOMPARE(shown->windowTitle(), QStringLiteral("Грешка"));
        QCOMPARE(shown->message_label->text(), QString());
        QVERIFY(!shown->details->isVisible());
        QCOMPARE(shown->details->toPlainText(), QString());
        QVERIFY(!shown->copy_btn->isEnabled());
        // Showing empty details does not enable copying nothing.
        QTest::mouseDClick(shown->message_label, Qt::LeftButton);
        QVERIFY(shown->details->isVisible());
        QVERIFY(!shown->copy_btn->isEnabled());
        // Clicking the disabled copy button must put nothing on the clipboard, as the check after
        // exec() confirms.
        QTest::mouseClick(shown->copy_btn, Qt::LeftButton);
        QTest::mouseClick(shown->ok_btn, Qt::LeftButton);
    });
    dialog.exec();
    QVERIFY(answer.answered && answer.closed);
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void TestErrorDialog::double_click_toggles_details()
{
    ErrorDialog dialog(window, QStringLiteral("Грешка"), QStringLiteral("text"),
                       QStringLiteral("details"));
    ModalAnswer answer([](ErrorDialog *shown) {
        // Details start visible, so the first double-click hides them and disables copying, and
        // the second restores both.
        QTest::mouseDClick(shown->message_label, Qt::LeftButton);
        QVERIFY(!shown->details->isVisible());
        QVERIFY(!shown->copy_btn->isEnabled());
        QTest::mouseDClick(shown->message_label, Qt::LeftButton);
        QVERIFY(shown->details->isVisible());
        QVERIFY(shown->copy_btn->isEnabled());
        QTest::mouseClick(shown->ok_btn, Qt::LeftButton);
    });
    dialog.exec();
    QVERIFY(answer.answered && answer.closed);
}

void TestErrorDialog::copy_puts_details_on_clipboard()
{
    const QString details = QStringLiteral("Неуспешна връзка към рутера: b'invalid user name'\nline 2");
    ErrorDialog dialog(window, QStringLiteral("Грешка"), QStringLiteral("text"), details);
    ModalAnswer answer([](ErrorDialog *shown) {
        QTest::mouseClick(shown->copy_btn, Qt::LeftButton);
        QVERIFY(shown->isVisible()); // copying does not close the dialog
        QTest::mouseClick(shown->ok_btn, Qt::LeftButton);
    });
    dialog.exec();
    QVERIFY(answer.answered && answer.closed);
    // The details are copied whole, including the quoted bytes and the second line.
    QCOMPARE(QApplication::clipboard()->text(), details);
}

void TestErrorDialog::closing_gives_result_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");

    QTest::newRow("Повтори retries") << QStringLiteral("retry") << int(ErrorDialog::RETRY);
    QTest::newRow("OK does not") << QStringLiteral("ok") << int(ErrorDialog::OK);
    // Only the retry button yields RETRY; Esc, Enter and the close control all end with OK.
    QTest::newRow("Esc does not") << QStringLiteral("escape") << int(ErrorDialog::OK);
    // Wherever the focus starts (the details), Enter presses OK, not the copy button.
    QTest::newRow("Enter presses OK") << QStringLiteral("enter") << int(ErrorDialog::OK);
    QTest::newRow("the close control does not") << QStringLiteral("close") << int(ErrorDialog::OK);
}

void TestErrorDialog::closing_gives_result()
{
    QFETCH(QString, how);
    QFETCH(int, expected);

    ErrorDialog dialog(window, QStringLiteral("Грешка"), QStringLiteral("text"),
                       QStringLiteral("details"));
    ModalAnswer answer([how](ErrorDialog *shown) {
        if (how == QLatin1String("retry"))
            QTest::mouseClick(shown->retry_btn, Qt::LeftButton);
        else if (how == QLatin1String("ok"))
            QTest::mouseClick(shown->ok_btn, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(shown->focusWidget() ? shown->focusWidget() : shown, Qt::Key_Escape);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(shown->focusWidget() ? shown->focusWidget() : shown, Qt::Key_Return);
        else
            shown->close();
    });
    dialog.exec();
    QVERIFY(answer.answered && answer.closed);
    QCOMPARE(dialog.result(), expected);
    // None of these ways of closing copies anything.
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

QTEST_MAIN(TestErrorDialog)
#include "tst_error_dialog.moc"

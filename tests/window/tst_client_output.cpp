// The client output alone, driven through its public interface and its
// widgets as a user finds them: no window, no router. Its boxes and the save
// dialog are answered as a user answers them, the code read back with the
// real decoder.

#include "client_output.h"
#include "isolated_settings.h"
#include "modal_answerer.h"
#include "qr_decode.h"
#include "stored_settings.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Tests the client output widget on its own, through its public calls and through the widgets
// found inside it by object name. init builds a new ModalAnswerer before each new ClientOutput, so
// any box or dialog the output opens has an answer waiting. Each case first drives show_conf,
// withhold, clear, set_client_name or typing. It then reads the editor, the label's decoded QR
// image, the button states, the clipboard and the saved file, and compares them with its table
// row. The settings live in an IsolatedSettings folder for the whole run, so cleanup clears what a
// case wrote.
const QString conf = QStringLiteral("[Interface]\n"
                                    "PrivateKey = mLJ3tFcHW+8pPKNyw2Tbw2vf1SdrBBbNBzL1XkeDjJA=\n"
                                    "Address = 10.8.0.4/24\n"
                                    "\n"
                                    "[Peer]\n"
                                    "PublicKey = WBaNHwXldr2+TGPlDTkHkb4yoPVMDEbWk4g5x3ZWS3s=\n"
                                    "Endpoint = 192.168.5.1:51820\n"
                                    "AllowedIPs = 0.0.0.0/0, ::/0");
// Differs from conf only in the address, so a second show_conf puts a different text in the editor
// and a different payload in the QR code.
const QString other_conf = QString(conf).replace(QStringLiteral("10.8.0.4"), QStringLiteral("10.8.0.5"));
// The whole Address line goes, newline included, so the rest of the text stays exactly as in conf.
const QString no_address_conf = QString(conf).remove(QStringLiteral("Address = 10.8.0.4/24\n"));
// Starts with a newline so that, appended at the end of conf, it forms a line of its own instead
// of extending the AllowedIPs line.
const QString typed = QStringLiteral("\n# Телефон на Иван");

// Compared verbatim with the label's text, so these must match the output's wording character for
// character.
const QString not_on_router = QStringLiteral("Няма QR код: клиентът не е на рутера.");
const QString no_address_reason =
    QStringLiteral("Няма QR код: конфигурацията е без адрес (Address) и клиентът не може да се "
                   "свърже с нея. Копирането и записването са изключени, докато в нея няма адрес.");

} // namespace

// Each slot with a _data twin is table-driven: QtTest runs it once per row added in the _data
// function, with init and cleanup around every row.
class TestClientOutput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void what_is_offered_follows_the_steps_data();
    void what_is_offered_follows_the_steps();
    void a_copy_leaves_the_clipboard_only_while_it_is_there_data();
    void a_copy_leaves_the_clipboard_only_while_it_is_there();
    void save_writes_a_private_file_named_after_the_client_data();
    void save_writes_a_private_file_named_after_the_client();

private:
    // findChild searches all descendants by object name, so renaming a widget inside ClientOutput
    // breaks these lookups; Q_ASSERT only checks in builds where asserts are on.
    template <typename T>
    T *part(const char *name) const
    {
        T *found = output->findChild<T *>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
    }
    QPlainTextEdit *editor() const { return part<QPlainTextEdit>("conf_text"); }
    QLabel *qr_label() const { return part<QLabel>("qr_label"); }
    QPushButton *button(const char *name) const;
    QString shown_code() const;
    void type(const QString &text) const;

    // A member of the test object, so it lasts for the whole run rather than one row; cleanup
    // clears what each row stored in it.
    IsolatedSettings isolated;
    // Held by pointer so init can make a fresh one for each row, before the output exists.
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<ClientOutput> output;
};

void TestClientOutput::init()
{
    // Emptied first so a copy left from a previous row cannot satisfy this row's clipboard checks.
    QApplication::clipboard()->clear();
    boxes = std::make_unique<ModalAnswerer>();
    output = std::make_unique<ClientOutput>();
}

void TestClientOutput::cleanup()
{
    // Torn down in reverse order of init; clearing program_settings drops keys such as
    // last_save_dir that a save writes, which the next row expects absent.
    output.reset();
    boxes.reset();
    program_settings().clear();
}

// Its copy and save buttons.
QPushButton *TestClientOutput::button(const char *name) const
{
    auto *found = output->findChild<QPushButton *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}

// The text the label's code holds; null when it shows none.
QString TestClientOutput::shown_code() const
{
    // A copy of the label's pixmap; a null pixmap means the label shows text instead of a code,
    // and the function then returns a null string.
    const QPixmap pixmap = qr_label()->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull())
        return QString();
    // The pixmap is encoded to PNG in memory and read by the decoder, so the check covers the
    // pixels a user would scan, not what the widget meant to draw.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return decode_qr_png(png);
}

// At the end of the editor, as an edit (a paste) puts it there.
void TestClientOutput::type(const QString &text) const
{
    // Moves to the end first so the text is appended wherever the cursor was left; insertPlainText
    // changes the document and emits textChanged, just as a paste does.
    editor()->moveCursor(QTextCursor::End);
    editor()->insertPlainText(text);
}

void TestClientOutput::what_is_offered_follows_the_steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text"); // the editor's after the steps
    QTest::addColumn<QString>("code"); // the text the QR code holds; null for none
    QTest::addColumn<QString>("label"); // the label's text in the code's place
    QTest::addColumn<bool>("offered"); // to copy and save

    // A plain show: the code decodes to exactly the editor's text and the label has no text.
    QTest::newRow("shown: offered and scanned") << QStringList{"show"} << conf << conf << QString() << true;
    QTest::newRow("without an address: neither")
        << QStringList{"show without address"} << no_address_conf << QString() << no_address_reason << false;
    // show then type: the editor holds conf + typed, and the redrawn code must hold that same
    // combined text.
    QTest::newRow("edited: the code follows")
        << QStringList{"show", "type"} << conf + typed << conf + typed << QString() << true;
    QTest::newRow("withheld: the text stays, the reason in the code's place")
        << QStringList{"show", "withhold"} << conf << QString() << not_on_router << false;
    // Typing after a withhold still shows the reason; only a new show or a clear lifts the
    // withheld state.
    QTest::newRow("withheld, then edited: still withheld")
        << QStringList{"show", "withhold", "type"} << conf + typed << QString() << not_on_router << false;
    QTest::newRow("withheld, then another shown: offered")
        << QStringList{"show", "withhold", "show other"} << other_conf << other_conf << QString() << true;
    // clear lifts the withhold, then conf typed into the empty editor is offered again as if it
    // had been shown.
    QTest::newRow("withheld, emptied, then pasted again: offered")
        << QStringList{"show", "withhold", "clear", "paste"} << conf << conf << QString() << true;
    // After clear the editor, the code and the label are all empty and neither button is enabled.
    QTest::newRow("cleared: nothing") << QStringList{"show", "clear"} << QString() << QString() << QString() << false;
}

// Whatever the order of the frame's calls and the user's edits, the code and
// the buttons agree with the text: a configuration without an address, or one
// withheld, is neither scanned nor copied nor saved.
void TestClientOutput::what_is_offered_follows_the_steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(bool, offered);

    // Each step name maps to one call; an unknown name fails the row with that name instead of
    // being skipped.
    for (const QString &step : steps) {
        if (step == QLatin1String("show"))
            output->show_conf(conf);
        else if (step == QLatin1String("show other"))
            output->show_conf(other_conf);
        else if (step == QLatin1String("show without address"))
            output->show_conf(no_address_conf);
        else if (step == QLatin1String("withhold"))
            output->withhold(not_on_router);
        else if (step == QLatin1String("type"))
            type(typed);
        else if (step == QLatin1String("paste"))
            type(conf);
        else if (step == QLatin1String("clear"))
            output->clear();
        else
            QFAIL(qPrintable(step));
    }

    // The code is redrawn only when this timer fires, so QTRY_VERIFY runs the event loop until the
    // timer has stopped before the code is read.
    QTRY_VERIFY(!part<QTimer>("qr_redraw_timer")->isActive());
    QCOMPARE(editor()->toPlainText(), text);
    QCOMPARE(shown_code(), code);
    QCOMPARE(qr_label()->text(), label);
    QCOMPARE(button("copy_btn")->isEnabled(), offered);
    QCOMPARE(button("save_btn")->isEnabled(), offered);
    // None of these steps may raise a box.
    QCOMPARE(boxes->seen(), QList<SeenBox>());
}

void TestClientOutput::a_copy_leaves_the_clipboard_only_while_it_is_there_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens before the time is up
    QTest::addColumn<bool>("cleared");

    // Empty: nothing happens between the copy and the timer.
    QTest::newRow("nothing: cleared") << "" << true;
    // What was copied is what leaves, not what the editor holds now.
    QTest::newRow("the editor changed: still cleared") << "edit" << true;
    // Someone else's text replaces the copy, so the output must leave the clipboard alone when its
    // timer fires.
    QTest::newRow("another copy: it stays") << "copy" << false;
}

void TestClientOutput::a_copy_leaves_the_clipboard_only_while_it_is_there()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, cleared);

    QClipboard *clipboard = QApplication::clipboard();
    const QString others = QStringLiteral("someone else's text");
    output->show_conf(conf);
    // Zero ms makes the clear timer fire on the next event loop turn; set before the click so the
    // timer the copy starts uses it.
    output->set_clipboard_clear_ms(0);
    // Attached before the click so the one emission is counted.
    QSignalSpy copied(output.get(), &ClientOutput::copied);

    QTest::mouseClick(button("copy_btn"), Qt::LeftButton);

    QCOMPARE(copied.count(), 1);
    // The copy reports itself with exactly one Information box, which ModalAnswerer answers so the
    // click returns.
    QCOMPARE(boxes->seen(), (QList<SeenBox>{{QMessageBox::Information, QStringLiteral("Готово"),
                                              QStringLiteral("Конфигурацията е копирана в клипборда.")}}));
    QVERIFY(clipboard->mimeData());
    QCOMPARE(clipboard->mimeData()->text(), conf);
    // The password-manager hint marks the copied data as secret, alongside the plain text.
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // These run before the zero-ms timer can fire, because nothing here runs the event loop until
    // the QTRY_VERIFY below.
    if (meanwhile == QLatin1String("edit"))
        type(typed);
    else if (meanwhile == QLatin1String("copy"))
        clipboard->setText(others);

    QTRY_VERIFY(!part<QTimer>("clipboard_clear_timer")->isActive());
    QCOMPARE(clipboard->text(), cleared ? QString() : others);
}

void TestClientOutput::save_writes_a_private_file_named_after_the_client_data()
{
    // Paths are inside a fresh folder that holds a folder named папка and a plain file named
    // file.txt, so file.txt/wg.conf cannot be created and must report an error.
    QTest::addColumn<QString>("answer"); // relative to a fresh folder; empty: cancel
    QTest::addColumn<QStringList>("box_titles");
    QTest::addColumn<bool>("saved");

    QTest::newRow("saved where the dialog says")
        << QStringLiteral("папка/клиент.conf") << QStringList{QStringLiteral("Готово")} << true;
    // Cancelling shows no box, emits nothing and writes nothing.
    QTest::newRow("cancelled") << QString() << QStringList() << false;
    QTest::newRow("a file where a folder should be")
        << QStringLiteral("file.txt/wg.conf") << QStringList{QStringLiteral("Грешка")} << false;
}

// The file is named after the client the frame names last, in a dialog of
// the output's window; only a file written tells so.
void TestClientOutput::save_writes_a_private_file_named_after_the_client()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, box_titles);
    QFETCH(bool, saved);

    // Removed with everything in it when the row ends.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("папка")));
    {
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A cancelled row gets an empty path, for which QFile::exists is false, matching saved ==
    // false.
    const QString path = answer.isEmpty() ? QString() : dir.filePath(answer);
    // The name changes after show_conf, so the proposed file name must come from the later name,
    // Телефон, not the one set before the text was shown.
    output->set_client_name(QStringLiteral("Лаптоп"));
    output->show_conf(conf);
    output->set_client_name(QStringLiteral("Телефон"));
    QSignalSpy saves(output.get(), &ClientOutput::saved);
    QString proposed;
    bool parented = false;
    // Queued before the click; it records the proposed name and the dialog's parent before
    // answering, so both are checked even on cancel.
    boxes->push_dialog([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        auto *name_box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_box);
        proposed = name_box->text();
        parented = dialog->parentWidget() == output->window();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // The full path typed into the name box as a user would, then accepted.
        name_box->setText(path);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
        if (dialog->isVisible()) // it refused the answer: no hang, the checks fail
            dialog->reject();
    });

    QTest::mouseClick(button("save_btn"), Qt::LeftButton);

    QCOMPARE(proposed, QStringLiteral("Телефон.conf"));
    QVERIFY(parented);
    // An empty list means ModalAnswerer met nothing it could not answer.
    QCOMPARE(boxes->problems(), QStringList());
    QStringList titles;
    for (const SeenBox &box : boxes->seen())
        titles << box.title;
    QCOMPARE(titles, box_titles);
    QCOMPARE(saves.count(), saved ? 1 : 0);
    QCOMPARE(QFile::exists(path), saved);
    // last_save_dir is written only after a file is written, as the folder that holds it; a cancel
    // or a failure leaves it unset.
    QCOMPARE(program_settings().value(QStringLiteral("last_save_dir")).toString(),
             saved ? QFileInfo(path).absolutePath() : QString());
    if (!saved)
        return;
    // The saved signal carries the path that was written.
    QCOMPARE(saves.at(0).at(0).toString(), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), conf.toUtf8());
    // Owner read and write only, with no group or other bits; the User flags appear as well
    // because the test process owns the file.
    QCOMPARE(file.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

QTEST_MAIN(TestClientOutput)
#include "tst_client_output.moc"

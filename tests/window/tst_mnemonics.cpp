// Every button and field label is reached from the keyboard by Alt and a
// letter of its own, in each language the window speaks: Cyrillic letters in
// Bulgarian, Latin ones in English.

#include "error_dialog.h"
#include "isolated_settings.h"
#include "main_window.h"
#include "window_language.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QTest>
#include <QToolButton>

namespace {

// A control that may carry a mnemonic, as its window shows it.
struct Marked {
    QWidget *widget;
    QString text;
    QKeySequence letter; // empty: none
    bool needs_letter;
};

QString described(const Marked &marked)
{
    const auto *label = qobject_cast<const QLabel *>(marked.widget);
    const QString name = label && label->buddy() ? QStringLiteral("the label of ") + label->buddy()->objectName()
                                                  : marked.widget->objectName();
    return name + QStringLiteral(" \"") + marked.text + QLatin1Char('"');
}

// Whether the last shortcut that reached the watched label was its alone.
class ShortcutSeen : public QObject {
public:
    explicit ShortcutSeen(QObject *label) { label->installEventFilter(this); }
    bool seen = false;
    bool ambiguous = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Shortcut) {
            seen = true;
            ambiguous = static_cast<QShortcutEvent *>(event)->isAmbiguous();
        }
        return false;
    }
};

// A display field takes no typing: its label needs no letter.
bool read_only(const QWidget *field)
{
    const auto *line = qobject_cast<const QLineEdit *>(field);
    return line && line->isReadOnly();
}

// The window's own controls sit in its header, as a title bar's do, and
// are reached as a title bar's are (the window manager's keys).
bool in_header(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("header"))
            return true;
    return false;
}

// A button that triggers an action with a key of its own (the peer actions'
// Ctrl+E, Delete…) is reached by that key.
bool has_own_key(const QAbstractButton *button)
{
    const auto *tool = qobject_cast<const QToolButton *>(button);
    return tool && tool->defaultAction() && !tool->defaultAction()->shortcut().isEmpty();
}

// The buttons, field labels and group boxes `window` shows.
QList<Marked> marked_controls(QWidget &window)
{
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    QList<Marked> found;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&window))
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // A glyph alone names no letter.
            const bool needs = button->text().contains(letter) && !has_own_key(button) && !in_header(button);
            found.append({button, button->text(), QKeySequence::mnemonic(button->text()), needs});
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            const QKeySequence letter = QKeySequence::mnemonic(label->text());
            if (label->buddy() || !letter.isEmpty())
                found.append({label, label->text(), letter, label->buddy() && !read_only(label->buddy())});
        } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            // Its fields have letters of their own; a letter of its own is optional.
            if (!box->title().isEmpty())
                found.append({box, box->title(), QKeySequence::mnemonic(box->title()), false});
        }
    }
    return found;
}

// Fails on a control without the letter it needs, and on two controls with the same letter.
void verify_letters(QWidget &window, const QString &language, int at_least)
{
    const QList<Marked> marked = marked_controls(window);
    QHash<QKeySequence, QString> taken;
    int lettered = 0;
    for (const Marked &control : marked) {
        if (control.letter.isEmpty()) {
            QVERIFY2(!control.needs_letter, qPrintable(QStringLiteral("no mnemonic: ") + described(control)));
            continue;
        }
        ++lettered;
        // A label's letter goes to its field: without one it goes nowhere.
        if (auto *label = qobject_cast<QLabel *>(control.widget))
            QVERIFY2(label->buddy(), qPrintable(QStringLiteral("a letter for no field: ") + described(control)));
        // An English window's letters are Latin; a Bulgarian one's are Latin only in a Latin word.
        const QChar key(control.letter[0] & ~Qt::KeyboardModifierMask);
        if (language == QLatin1String("en"))
            QVERIFY2(key.unicode() < 0x80, qPrintable(QStringLiteral("not a Latin letter: ") + described(control)));
        const QString other = taken.value(control.letter);
        QVERIFY2(other.isEmpty(), qPrintable(control.letter.toString() + QStringLiteral(" twice: ") + other
                                             + QStringLiteral(" and ") + described(control)));
        taken.insert(control.letter, described(control));
    }
    QVERIFY2(lettered >= at_least, qPrintable(QString::number(lettered)));
}

} // namespace

class TestMnemonics : public QObject {
    Q_OBJECT

private slots:
    void every_control_has_its_own_letter_data();
    void every_control_has_its_own_letter();
    void the_error_dialog_has_its_own_letters_data();
    void the_error_dialog_has_its_own_letters();
    void a_label_s_letter_focuses_its_field_data();
    void a_label_s_letter_focuses_its_field();

private:
    IsolatedSettings settings;
};

void TestMnemonics::every_control_has_its_own_letter_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Bulgarian") << "bg";
    QTest::newRow("English") << "en";
}

void TestMnemonics::every_control_has_its_own_letter()
{
    QFETCH(QString, language);
    const WindowLanguage speaking(language);
    MainWindow w;
    verify_letters(w, language, 20);
}

void TestMnemonics::the_error_dialog_has_its_own_letters_data()
{
    every_control_has_its_own_letter_data();
}

void TestMnemonics::the_error_dialog_has_its_own_letters()
{
    QFETCH(QString, language);
    const WindowLanguage speaking(language);
    ErrorDialog dialog(nullptr, QStringLiteral("Грешка"), QStringLiteral("Неуспешна връзка към рутера."),
                       QStringLiteral("timed out"));
    verify_letters(dialog, language, 3);
}

void TestMnemonics::a_label_s_letter_focuses_its_field_data()
{
    every_control_has_its_own_letter_data();
}

// Each enabled field's label, pressed as Alt and its letter, is the one
// control that letter reaches, and moves the keyboard to its field from
// wherever it was.
void TestMnemonics::a_label_s_letter_focuses_its_field()
{
    QFETCH(QString, language);
    const WindowLanguage speaking(language);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    int pressed = 0;
    for (const Marked &control : marked_controls(w)) {
        auto *label = qobject_cast<QLabel *>(control.widget);
        if (!label || control.letter.isEmpty() || !label->buddy()->isEnabled())
            continue;
        QWidget *field = label->buddy();
        // Away from the field first: the letter must bring the keyboard back to it.
        QWidget *elsewhere = field->nextInFocusChain();
        elsewhere->setFocus();
        // As a keyboard gives it: the letter's key and text, with Alt (QTest's
        // own key tables know no Cyrillic).
        const int key = control.letter[0] & ~Qt::KeyboardModifierMask;
        const ShortcutSeen reached(label);
        QTest::sendKeyEvent(QTest::Click, &w, Qt::Key(key), QString(QChar(key)).toLower(), Qt::AltModifier);
        QVERIFY2(reached.seen && !reached.ambiguous, qPrintable(described(control)));
        QVERIFY2(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(described(control) + QStringLiteral(" gave the focus to ")
                            + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                           : QStringLiteral("nothing"))));
        ++pressed;
    }
    QVERIFY2(pressed >= 9, qPrintable(QString::number(pressed)));
}

QTEST_MAIN(TestMnemonics)
#include "tst_mnemonics.moc"

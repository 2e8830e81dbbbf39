#pragma once

// Answers modal dialogs the way a user would, so a test can drive handlers
// that block in QMessageBox::exec or QDialog::exec.
//
//   ModalAnswerer boxes;                 // watches from now until destroyed
//   boxes.push(QMessageBox::Yes);        // the answer to the next message box
//   window.on_generate();
//   QCOMPARE(boxes.seen(), (QList<SeenBox>{{QMessageBox::Question, "...", "..."}}));
//
// Every modal QMessageBox is recorded (icon, title, text) and answered with
// the next queued answer; with none queued it is closed as Esc closes it (No
// for a question, OK for a notice), so an unexpected box never hangs a test.
// Other modal widgets (QFileDialog, ErrorDialog) go to the next queued
// handler, or are rejected; the window's progress while it waits for the
// router is left to end by itself. Answers run from the event loop, so a button that
// opens another modal dialog is answered too.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

struct SeenBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;

    bool operator==(const SeenBox &other) const
    {
        return icon == other.icon && title == other.title && text == other.text;
    }
};

// Readable QCOMPARE failures.
char *toString(const SeenBox &box);
char *toString(const QList<SeenBox> &boxes);

class ModalAnswerer : public QObject {
    Q_OBJECT

public:
    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    // Answers for the coming message boxes, in order; the first after
    // `after_ms`, as a user who takes that long to decide.
    void push(QMessageBox::StandardButton button, int after_ms = 0);
    void push(const QString &button_text);
    // The next message box gets the Enter key, as a user who presses it
    // without reading: its default button answers.
    void push_enter();
    // Handlers for the coming modal widgets that are not message boxes, in
    // order. The handler must close the dialog (accept, reject, a button).
    void push_dialog(std::function<void(QWidget *)> handler);
    // A handler that chooses `path` in the coming QFileDialog and accepts it.
    void push_file(const QString &path);

    // Message boxes seen so far, in order.
    QList<SeenBox> seen() const { return boxes; }
    // The default button of each of them (NoButton where none was set), in order.
    QList<QMessageBox::StandardButton> default_buttons() const { return defaults; }
    // Window titles of the other modal widgets seen so far, in order.
    QStringList dialogs() const { return dialog_titles; }
    // Answers that did not fit the box they were given to; empty when all went well.
    QStringList problems() const { return mismatches; }
    // Queued answers and handlers not used yet.
    int pending() const { return int(answers.size() + dialog_handlers.size()); }

private:
    struct Answer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        QString text; // used when button is NoButton
        int after_ms = 0;
        bool enter = false; // the Enter key instead of a button
    };

    void poll();
    void answer_box(QMessageBox *box);
    void answer_dialog(QWidget *dialog);

    QTimer *timer;
    QQueue<Answer> answers;
    QQueue<std::function<void(QWidget *)>> dialog_handlers;
    QList<SeenBox> boxes;
    QList<QMessageBox::StandardButton> defaults;
    QStringList dialog_titles;
    QStringList mismatches;
    // Widgets already answered whose answer has not run yet.
    QList<QPointer<QWidget>> handled;
};

#include "modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QString icon_name(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::NoIcon:
        return QStringLiteral("NoIcon");
    case QMessageBox::Information:
        return QStringLiteral("Information");
    case QMessageBox::Warning:
        return QStringLiteral("Warning");
    case QMessageBox::Critical:
        return QStringLiteral("Critical");
    case QMessageBox::Question:
        return QStringLiteral("Question");
    }
    return QString::number(int(icon));
}

QString describe(const SeenBox &box)
{
    return QStringLiteral("{%1, \"%2\", \"%3\"}").arg(icon_name(box.icon), box.title, box.text);
}

} // namespace

char *toString(const SeenBox &box)
{
    return qstrdup(describe(box).toUtf8().constData());
}

char *toString(const QList<SeenBox> &boxes)
{
    QStringList parts;
    for (const SeenBox &box : boxes)
        parts << describe(box);
    return qstrdup(QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", "))).toUtf8().constData());
}

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent), timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer->start(5);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::push(QMessageBox::StandardButton button, int after_ms)
{
    answers.enqueue({button, QString(), after_ms});
}

void ModalAnswerer::push(const QString &button_text)
{
    answers.enqueue({QMessageBox::NoButton, button_text});
}

void ModalAnswerer::push_enter()
{
    answers.enqueue({QMessageBox::NoButton, QString(), 0, true});
}

void ModalAnswerer::push_dialog(std::function<void(QWidget *)> handler)
{
    dialog_handlers.enqueue(std::move(handler));
}

void ModalAnswerer::push_file(const QString &path)
{
    push_dialog([this, path](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog) {
            mismatches << QStringLiteral("\"%1\" is not a file dialog").arg(widget->windowTitle());
            widget->close();
            return;
        }
        // Typed into the name box as a user would; selectFile leaves the box
        // alone while it has the focus.
        if (auto *name_box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name_box->setText(path);
        else
            dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
    });
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    handled.removeAll(QPointer<QWidget>());
    // The window's wait for the router ends by itself, as a user waits it out.
    if (!modal || handled.contains(modal) || modal->objectName() == QLatin1String("router_wait"))
        return;
    handled.append(modal);
    // The answer runs from the event loop, not from this timer: a button that
    // opens the next modal dialog must not block the polling that answers it.
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        boxes.append({box->icon(), box->windowTitle(), box->text()});
        defaults.append(box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton);
        const int after_ms = answers.isEmpty() ? 0 : answers.head().after_ms;
        QTimer::singleShot(after_ms, box, [this, box] { answer_box(box); });
    } else {
        dialog_titles.append(modal->windowTitle());
        QTimer::singleShot(0, modal, [this, modal] { answer_dialog(modal); });
    }
}

void ModalAnswerer::answer_box(QMessageBox *box)
{
    QAbstractButton *button = nullptr;
    if (!answers.isEmpty()) {
        const Answer answer = answers.dequeue();
        if (answer.enter) {
            // Where a user's key goes: the box's focused button, else the box.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            if (!box->isVisible())
                return;
            mismatches << QStringLiteral("box \"%1\" stayed open on Enter").arg(box->windowTitle());
        } else {
            if (answer.button != QMessageBox::NoButton) {
                button = box->button(answer.button);
            } else {
                const QList<QAbstractButton *> buttons = box->buttons();
                for (QAbstractButton *candidate : buttons) {
                    if (candidate->text() == answer.text)
                        button = candidate;
                }
            }
            if (!button)
                mismatches << QStringLiteral("box \"%1\" has no button %2")
                                  .arg(box->windowTitle(),
                                       answer.text.isEmpty() ? QString::number(answer.button)
                                                             : answer.text);
        }
    }
    if (button) {
        button->click();
        return;
    }
    // Unasked, a box is closed the way Esc closes it; a box that Esc does not
    // close gets its default button, else its first.
    QTest::keyClick(box, Qt::Key_Escape);
    if (!box->isVisible())
        return;
    button = box->defaultButton();
    if (!button && !box->buttons().isEmpty())
        button = box->buttons().constFirst();
    if (button)
        button->click();
    else
        box->reject();
}

void ModalAnswerer::answer_dialog(QWidget *dialog)
{
    if (!dialog_handlers.isEmpty()) {
        dialog_handlers.dequeue()(dialog);
        return;
    }
    mismatches << QStringLiteral("no handler for dialog \"%1\"").arg(dialog->windowTitle());
    if (auto *plain = qobject_cast<QDialog *>(dialog))
        plain->reject();
    else
        dialog->close();
}

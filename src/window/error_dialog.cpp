#include "error_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ErrorDialog::ErrorDialog(QWidget *parent, const QString &title, const QString &text,
                         const QString &details_text)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    resize(560, 220);

    auto *layout = new QVBoxLayout(this);

    message_label = new QLabel(text, this);
    message_label->setWordWrap(true);
    message_label->installEventFilter(this);
    layout->addWidget(message_label);

    details = new QPlainTextEdit(this);
    details->setReadOnly(true);
    details->setPlainText(details_text);
    details->setAccessibleName(tr("Подробности за грешката"));
    details->setVisible(!details_text.isEmpty());
    layout->addWidget(details);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    copy_btn = new QPushButton(tr("&Копирай детайли"), this);
    copy_btn->setEnabled(!details_text.isEmpty());
    retry_btn = new QPushButton(tr("&Повтори"), this);
    ok_btn = new QPushButton(tr("&OK"), this);
    // Enter closes the dialog, wherever the focus starts (the details editor).
    ok_btn->setDefault(true);
    buttons->addWidget(copy_btn);
    buttons->addWidget(retry_btn);
    buttons->addWidget(ok_btn);
    layout->addLayout(buttons);

    connect(copy_btn, &QPushButton::clicked, this, &ErrorDialog::copy_details);
    connect(retry_btn, &QPushButton::clicked, this, [this] {
        _res = RETRY;
        accept();
    });
    connect(ok_btn, &QPushButton::clicked, this, [this] {
        _res = OK;
        accept();
    });
}

bool ErrorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == message_label && event->type() == QEvent::MouseButtonDblClick) {
        toggle_details();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ErrorDialog::toggle_details()
{
    // isHidden, not isVisible: the state must flip correctly before the dialog is shown too.
    details->setVisible(details->isHidden());
    copy_btn->setEnabled(!details->isHidden() && !details->toPlainText().isEmpty());
}

void ErrorDialog::copy_details()
{
    const QString text = details->toPlainText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

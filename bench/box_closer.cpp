#include "box_closer.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

QtMessageHandler default_handler = nullptr;

void filtered(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        default_handler(type, context, text);
}

} // namespace

bool BoxCloser::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QMessageBox *>(watched);
    if (box && event->type() == QEvent::Show) {
        last_shown = std::chrono::steady_clock::now();
        last_text = box->text();
        // Queued: the box's own event loop is not running yet.
        QMetaObject::invokeMethod(
            box,
            [box] {
                if (QPushButton *button = box->defaultButton())
                    button->click();
                else
                    box->reject();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void drop_size_hint_warnings()
{
    default_handler = qInstallMessageHandler(filtered);
}

#include "router_work.h"

#include "routeros_client.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int progress_delay_ms = 500;

// Input a user gives; everything else (paint, timers, the desktop's queries)
// goes on while the worker runs.
bool is_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

int title_bar_room(const QWidget *dialog)
{
    return 5 * dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, dialog);
}

RouterWork::RouterWork(QWidget *window)
    : QObject(window), window(window), worker(new QObject)
{
    thread.setObjectName(QStringLiteral("router"));
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
}

RouterWork::~RouterWork()
{
    thread.quit();
    thread.wait();
}

void RouterWork::finish(const std::function<void()> &last)
{
    QMetaObject::invokeMethod(worker, last, Qt::BlockingQueuedConnection);
}

bool RouterWork::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType() || !is_input(event->type())
        || static_cast<QWidget *>(watched)->window() != window)
        return false;
    event->ignore(); // a close that is ignored keeps the window
    return true;
}

void RouterWork::wait_for_worker(const QString &waiting_for, const std::function<void()> &job)
{
    cancel = false;
    bool done = false;
    QEventLoop loop;
    QMetaObject::invokeMethod(worker, [this, &job, &done, &loop] {
        {
            const ApiPool::CancelScope scope(&cancel);
            job();
        }
        QMetaObject::invokeMethod(&loop, [&done, &loop] {
            done = true;
            loop.quit();
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);

    if (!progress)
        build_progress();
    progress_text->setText(waiting_for);
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    progress_delay->start(progress_delay_ms);
    const bool outer = !waiting;
    waiting = true;
    while (!done)
        loop.exec();
    waiting = !outer;
    progress_delay->stop();
    progress->hide();
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
}

void RouterWork::call_on_window(const std::function<void()> &ask)
{
    QMetaObject::invokeMethod(this, [this, &ask] {
        step_aside(true);
        ask();
        step_aside(false);
    }, Qt::BlockingQueuedConnection);
}

void RouterWork::step_aside(bool aside)
{
    if (aside) {
        progress_delay->stop();
        progress->hide();
        QApplication::restoreOverrideCursor();
    } else {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        progress_delay->start(progress_delay_ms);
    }
}

// Built once, at the first wait.
void RouterWork::build_progress()
{
    progress = new QDialog(window);
    progress->setObjectName(QStringLiteral("router_wait"));
    progress->setWindowTitle(tr("Изчакване на рутера"));
    progress->setWindowModality(Qt::WindowModal);
    // Wide enough for the whole title in a bold title bar beside its buttons
    // and icon: the text alone would size it to the short label.
    QFont title_font = progress->font();
    title_font.setBold(true);
    progress->setMinimumWidth(QFontMetrics(title_font).horizontalAdvance(progress->windowTitle())
                              + title_bar_room(progress));
    auto *layout = new QVBoxLayout(progress);
    progress_text = new QLabel(progress);
    layout->addWidget(progress_text);
    auto *bar = new QProgressBar(progress);
    bar->setRange(0, 0); // no end is known
    layout->addWidget(bar);
    auto *stop = new QPushButton(tr("&Отказ"), progress);
    stop->setObjectName(QStringLiteral("router_wait_cancel"));
    stop->setAutoDefault(false);
    layout->addWidget(stop, 0, Qt::AlignRight);
    // Every press ends the wait under way, a lookup after a cancelled write too.
    connect(stop, &QPushButton::clicked, this, [this] { cancel = true; });
    connect(progress, &QDialog::rejected, this, [this] { cancel = true; });
    progress_delay = new QTimer(this);
    progress_delay->setSingleShot(true);
    connect(progress_delay, &QTimer::timeout, progress, &QDialog::show);
}

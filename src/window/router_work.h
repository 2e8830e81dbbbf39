#pragma once

// A press's router work runs on a worker thread that owns the connection (Qt
// sockets belong to the thread that made them), so the window keeps painting
// and answering the desktop. The press is still one modal step: run() returns
// when the work is done, and meanwhile the window takes no input, shows a busy
// cursor and, after half a second, a window-modal progress whose "Отказ" ends
// the wait under way (the command then fails with "cancelled").
//
// Work the user does not wait for (a status refresh) is posted instead: it
// runs on the same worker after whatever is queued there, so it never shares
// the connection with a press's command, and its result comes back to the
// window's thread later while the window takes input as usual.

#include "routeros_client.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

class QDialog;
class QLabel;
class QTimer;
class QWidget;

// What a title bar takes beside its title: the icon and the buttons, with
// room to spare for a window manager's larger ones.
int title_bar_room(const QWidget *dialog);

class RouterWork : public QObject {
    Q_OBJECT

public:
    explicit RouterWork(QWidget *window);
    ~RouterWork() override;

    // Runs `task` on the worker and returns what it returns, or throws what it
    // threw; `waiting_for` is what the progress says.
    template <typename Task>
    auto run(const QString &waiting_for, Task task) -> decltype(task())
    {
        using Value = decltype(task());
        std::optional<std::conditional_t<std::is_void_v<Value>, bool, Value>> value;
        std::exception_ptr failure;
        wait_for_worker(waiting_for, [&] {
            try {
                if constexpr (std::is_void_v<Value>) {
                    task();
                    value = true;
                } else {
                    value = task();
                }
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<Value>)
            return std::move(*value);
    }

    // From inside a task: runs `ask` (a question box, a field change) on the
    // window's thread and waits for it; the progress and the busy cursor step
    // aside meanwhile.
    template <typename Ask>
    auto on_window(Ask ask) -> decltype(ask())
    {
        using Value = decltype(ask());
        if constexpr (std::is_void_v<Value>) {
            call_on_window(ask);
        } else {
            std::optional<Value> value;
            call_on_window([&] { value = ask(); });
            return std::move(*value);
        }
    }

    // Queues `task` on the worker and returns at once; `done` gets its value
    // on the window's thread once it has run. `task` must not throw and must
    // not ask the window anything. Nothing arrives after this object is gone.
    template <typename Task, typename Done>
    void post(Task task, Done done)
    {
        QMetaObject::invokeMethod(worker, [this, task = std::move(task), done = std::move(done)]() mutable {
            auto value = [&] {
                // A press's "Отказ" also ends a refresh that it waits behind.
                const ApiPool::CancelScope scope(&cancel);
                return task();
            }();
            // This object outlives the worker's thread (its destructor waits).
            QMetaObject::invokeMethod(this, [value = std::move(value), done = std::move(done)]() mutable {
                done(std::move(value));
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

    // Whether a press waits for the worker now.
    bool busy() const { return waiting; }

    // Runs `last` on the worker and waits for it: the end of what it owns
    // there, such as a connection closed where it was made.
    void finish(const std::function<void()> &last);

    // While the worker runs, the window's input waits for the press to end.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wait_for_worker(const QString &waiting_for, const std::function<void()> &job);
    void call_on_window(const std::function<void()> &ask);
    void build_progress();
    void step_aside(bool aside);

    QWidget *window;
    QThread thread;
    QObject *worker; // lives on `thread`: tasks are posted to it
    std::atomic<bool> cancel{false};
    bool waiting = false;
    QDialog *progress = nullptr;
    QLabel *progress_text = nullptr;
    QTimer *progress_delay = nullptr;
};

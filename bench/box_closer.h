#pragma once

// What the benchmarks that drive the window share: message boxes answered as
// soon as they show, and the offscreen platform's warnings about them kept
// out of the results.

#include <QObject>
#include <QString>

#include <chrono>

// Clicks the default button of every message box as it shows, after noting its text.
class BoxCloser : public QObject {
public:
    QString last_text;
    std::chrono::steady_clock::time_point last_shown; // when the last box showed

    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The offscreen platform warns each time a message box shows; one line per
// run would bury the results. Installs a handler that drops those lines.
void drop_size_hint_warnings();

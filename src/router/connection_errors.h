#pragma once

#include <QString>

struct ErrorClassification {
    QString title;
    QString user_text;
    QString details;
};

// Turns a failure text into words a user understands. Never throws.
ErrorClassification format_exception_message(const QString &exc);

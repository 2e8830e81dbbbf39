#pragma once

#include "router_failure.h"

#include <QString>

struct ErrorClassification {
    QString title;
    QString user_text;
    QString details;
};

// A failed connection in words a user understands, chosen by its cause;
// `details` is the failure's whole text, kept as it came.
ErrorClassification format_exception_message(const QString &details, const FailureReason &reason);

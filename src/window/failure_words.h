#pragma once

// A router failure as the window tells it. The Bulgarian window, the
// program's own, shows its description as it came after the box's fixed
// prefix; a translated window words the cause in its own language and keeps
// only the detail or the router's own message as they came.

#include "private_file.h"
#include "router_failure.h"

#include <QString>

// The description that follows a box's prefix ("...: %1").
QString shown_failure(const QString &error, const FailureReason &reason);

// A failed connection's whole text, for the error dialog's details: `text`
// as it came ("Неуспешна връзка към рутера: " and the client's own words) in
// the Bulgarian window, the same prefix and the worded cause in a translated one.
QString shown_connection_failure(const QString &text, const FailureReason &reason);

// The same for a result that carries its description and cause.
template <typename Result>
QString shown_failure(const Result &result)
{
    return shown_failure(result.error, result.reason);
}

// Why the private file at `path` was not written, in the window's language.
QString shown_file_failure(const QString &path, const PrivateFileFailure &failure);

#pragma once

// How the command line speaks: its exit statuses, its two streams (always
// UTF-8, whatever the locale), tables for people and JSON for scripts.

#include "router_failure.h"

#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace exit_status {
constexpr int ok = 0;
constexpr int usage = 1;   // a bad command line, or what it names is not there
constexpr int router = 2;  // the router or the connection failed, or refused the change
constexpr int partial = 3; // a batch that was partly done
constexpr int file = 4;    // a local file or standard output could not be written
} // namespace exit_status

// Both false when `text` could not be written whole (a full device, a closed
// pipe); a failed write to stdout is also remembered for stdout_failure().
bool print_out(const QString &text);
bool print_err(const QString &text);
// Why a write to stdout failed, when one did.
std::optional<QString> stdout_failure();
// "peerloom-cli: " + `text` + a line end, on stderr; returns `status` for `return fail(...)`.
int fail(int status, const QString &text);

// A router failure in plain English, as failure_in_english words it.
QString failure_text(const QString &error, const FailureReason &reason);
template <typename Result>
QString failure_text(const Result &result)
{
    return failure_text(result.error, result.reason);
}

// One line on stderr when the endpoint is the host because the router's public
// address could not be read (`why`); nothing when `why` is empty.
void warn_endpoint(const QString &why, const QString &endpoint);

bool print_json(const QJsonDocument &document);

// Columns padded to their widest cell, two spaces apart, the headers first.
QString table(const QStringList &headers, const QList<QStringList> &rows);

// A configuration (or any secret text) to `path`, 0600 and all or nothing,
// or to stdout when `path` is empty or "-", ending with a line break. The
// failure's description, or "".
QString write_secret_text(const QString &path, const QString &text);

#pragma once

// How the command line speaks: its exit statuses, its two streams (always
// UTF-8, whatever the locale), tables for people and JSON for scripts.

#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

namespace exit_status {
constexpr int ok = 0;
constexpr int usage = 1;   // a bad command line, or what it names is not there
constexpr int router = 2;  // the router or the connection failed, or refused the change
constexpr int partial = 3; // a batch that was partly done
} // namespace exit_status

void print_out(const QString &text);
void print_err(const QString &text);
// "peerloom-cli: " + `text` + a line end, on stderr; returns `status` for `return fail(...)`.
int fail(int status, const QString &text);

void print_json(const QJsonDocument &document);

// Columns padded to their widest cell, two spaces apart, the headers first.
QString table(const QStringList &headers, const QList<QStringList> &rows);

// A configuration (or any secret text) to `path`, 0600 and all or nothing,
// or to stdout when `path` is empty or "-". The failure's description, or "".
QString write_secret_text(const QString &path, const QString &text);

#pragma once

// How the command line speaks: its exit statuses, its two streams (always
// UTF-8, whatever the locale), tables for people and JSON for scripts.

#include "peer_ops.h"
#include "router_failure.h"
#include "router_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace exit_status {
constexpr int ok = 0;        // done, or nothing to do
constexpr int usage = 1;     // a bad command line, or a change refused before anything was sent
constexpr int router = 2;    // the router or the connection failed, or refused the change
constexpr int partial = 3;   // a batch that was partly done
constexpr int file = 4;      // a local file or standard output could not be written
constexpr int not_found = 5; // no such interface or peer: nothing was changed
} // namespace exit_status

// The stable codes of a failure in JSON, besides those of the router's
// failures (failure_code): a script branches on them, never on the message.
namespace error_code {
inline const QString usage = QStringLiteral("usage");
inline const QString declined = QStringLiteral("declined");   // the question was answered no
inline const QString conflict = QStringLiteral("conflict");   // a name or address another peer has
inline const QString ambiguous = QStringLiteral("ambiguous"); // a name several peers have
inline const QString not_found = QStringLiteral("not_found");
inline const QString local_file = QStringLiteral("local_file");
inline const QString router = QStringLiteral("router_failed"); // no cause more precise is known
} // namespace error_code

// The code of a router failure's cause: "credentials", "timed_out",
// "unreachable", "not_api", "tls", "refused", "protocol", "cancelled", else
// "router_failed".
QString failure_code(const FailureReason &reason);

// With --json a failure is also printed as {"error", "message", "status"} on
// standard output; CommandLine::parse turns it on.
void set_json_failures(bool on);

// Both false when `text` could not be written whole (a full device, a closed
// pipe); a failed write to stdout is also remembered for stdout_failure().
bool print_out(const QString &text);
bool print_err(const QString &text);
// Why a write to stdout failed, when one did.
std::optional<QString> stdout_failure();
// "peerloom-cli: " + `text` + a line end, on stderr (and the JSON failure
// with `code`, by default the status's own, then `fields`); returns `status`
// for `return fail(...)`.
int fail(int status, const QString &text, const QString &code = QString(), const QJsonObject &fields = QJsonObject());
// A failure of the router, its code from `reason`: exit status 2.
int router_fail(const QString &text, const FailureReason &reason, const QJsonObject &fields = QJsonObject());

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

// A peer for scripts. Never the preshared key itself: only whether there is one.
// The client_* fields are what the router keeps of the client (RouterOS 7.12
// and later), "" when it keeps none, as the other texts.
QJsonObject peer_json(const WgPeer &peer);
// What a command that writes did, one shape for all: {"action", "changed",
// "dry_run", "peers" (as the router holds them after, named as the listings
// name them: a peer without a name of its own by the one its comment keeps),
// "plan" (with --dry-run: each write that would be sent, secrets left out)},
// then `fields`.
QJsonObject done_json(const QString &action, bool changed, bool dry_run, const QList<WgPeer> &peers,
                      const WritePlan &plan, const QJsonObject &fields = QJsonObject());
QJsonArray plan_json(const WritePlan &plan);
// The plan for people, a write a line: "COMMAND name=value ...", secrets left out.
QString plan_text(const WritePlan &plan);

// Columns padded to their widest cell, two spaces apart, the headers first.
QString table(const QStringList &headers, const QList<QStringList> &rows);

// A configuration (or any secret text) to `path`, 0600 and all or nothing,
// or to stdout when `path` is empty or "-", ending with a line break. The
// failure's description, or "".
QString write_secret_text(const QString &path, const QString &text);

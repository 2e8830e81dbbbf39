#pragma once

#include <QString>

#include <utility>

// Why a router request failed, whatever words each face gives it.
enum class FailureCause {
    None,        // not the router's: the description says what happened
    Credentials, // the router refused the login
    TimedOut,
    Unreachable, // no connection: refused, no route, unknown name, closed
    NotApi,      // what answers on the port is not a RouterOS API service
    Tls,
    Refused,     // the router refused the command: `said` is its message
    Protocol,    // a reply that breaks the API protocol
    Cancelled,   // the user stopped the wait
};

// What the program acts on in a failure beyond its cause, told where the
// router's reply or the connection is read: the router gives only a message.
enum class FailureKind {
    Plain,
    UnknownCommand,   // Refused: this router has no such command (a menu it lacks)
    UnknownParameter, // Refused: an attribute this router does not take, named by `parameter`
    Untrusted,        // Tls: the router's certificate is not trusted, or not the one pinned
};

struct FailureReason {
    FailureReason(FailureCause cause = FailureCause::None, QString detail = QString(), QString said = QString(),
                  FailureKind kind = FailureKind::Plain, QString parameter = QString())
        : cause(cause), detail(std::move(detail)), said(std::move(said)), kind(kind), parameter(std::move(parameter))
    {
    }

    FailureCause cause = FailureCause::None;
    QString detail; // what happened, in the system's plain English wording
    QString said;   // the router's own message, as it came, when it gave one
    FailureKind kind = FailureKind::Plain;
    QString parameter; // the attribute an UnknownParameter refusal names
};

// What each cause means, in one language. failure_worded joins the detail or
// the router's own message to it.
struct FailureWords {
    QString credentials;   // the router refused the user name or password
    QString timed_out;
    QString unreachable;
    QString not_api;
    QString tls;
    QString refused;       // the router refused the command
    QString cancelled;
    QString protocol;      // a reply that breaks the API protocol
    QString session_ended; // the router ended the session (!fatal)
};

// The failure in `words`: what its cause means, and the router's own message
// as it came (but for a refused login) or else what happened. Without a
// router cause, what happened in English, else `error` (the description) whole.
QString failure_worded(const QString &error, const FailureReason &reason, const FailureWords &words);

// The same in plain English, as the command line says it.
QString failure_in_english(const QString &error, const FailureReason &reason);

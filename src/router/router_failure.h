#pragma once

#include <QString>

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

struct FailureReason {
    FailureCause cause = FailureCause::None;
    QString detail; // what happened, in the system's plain English wording
    QString said;   // the router's own message, as it came, when it gave one
};

// The failure in plain English: what its cause means, and the router's own
// message as it came or else what happened. Without a router cause, what
// happened in English, else `error` (the description) whole.
QString failure_in_english(const QString &error, const FailureReason &reason);

/*
 * Turns a failure into one sentence in one language: failure_worded takes the words for the cause
 * and adds the system's detail in parentheses or the router's own message after a colon, and
 * failure_in_english gives it fixed English words.
 */
#include "router_failure.h"

QString failure_worded(const QString &error, const FailureReason &reason, const FailureWords &words)
{
    // Both endings are built whatever the case; detail "Connection refused" gives " (Connection
    // refused)".
    const QString detail = QStringLiteral(" (%1)").arg(reason.detail);
    const QString said = QStringLiteral(": ") + reason.said;
    switch (reason.cause) {
    case FailureCause::None:
        return reason.detail.isEmpty() ? error : reason.detail;
    case FailureCause::Credentials:
        // The router's own message ("invalid user name or password (6)") says no more.
        return words.credentials;
    case FailureCause::TimedOut:
        return words.timed_out + detail;
    case FailureCause::Unreachable:
        return words.unreachable + detail;
    case FailureCause::NotApi:
        return words.not_api + detail;
    case FailureCause::Tls:
        return words.tls + detail;
    case FailureCause::Refused:
        return words.refused + said;
    case FailureCause::Cancelled:
        return words.cancelled;
    case FailureCause::Protocol:
        // A message from the router means it ended the session; without one, the protocol words
        // take the detail.
        return reason.said.isEmpty() ? words.protocol + detail : words.session_ended + said;
    }
    return error;
}

QString failure_in_english(const QString &error, const FailureReason &reason)
{
    // Aggregate initialisation is positional, so these follow FailureWords' field order.
    static const FailureWords english{
        QStringLiteral("the router refused the user name or password"),
        QStringLiteral("the router did not answer in time"),
        QStringLiteral("the router could not be reached or refused the connection"),
        QStringLiteral("what answers on that port is not a RouterOS API service"),
        QStringLiteral("the TLS connection failed"),
        QStringLiteral("the router refused"),
        QStringLiteral("cancelled"),
        QStringLiteral("the router's reply broke the API protocol"),
        QStringLiteral("the router ended the session"),
    };
    return failure_worded(error, reason, english);
}

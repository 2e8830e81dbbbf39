#include "router_failure.h"

QString failure_in_english(const QString &error, const FailureReason &reason)
{
    const QString detail = QStringLiteral(" (%1)").arg(reason.detail);
    const QString said = QStringLiteral(": ") + reason.said;
    switch (reason.cause) {
    case FailureCause::None:
        return reason.detail.isEmpty() ? error : reason.detail;
    case FailureCause::Credentials:
        return QStringLiteral("the router refused the user name or password")
               + (reason.said.isEmpty() ? QString() : said);
    case FailureCause::TimedOut:
        return QStringLiteral("the router did not answer in time") + detail;
    case FailureCause::Unreachable:
        return QStringLiteral("the router could not be reached or refused the connection") + detail;
    case FailureCause::NotApi:
        return QStringLiteral("what answers on that port is not a RouterOS API service") + detail;
    case FailureCause::Tls:
        return QStringLiteral("the TLS connection failed") + detail;
    case FailureCause::Refused:
        return QStringLiteral("the router refused") + said;
    case FailureCause::Cancelled:
        return QStringLiteral("cancelled");
    case FailureCause::Protocol:
        return reason.said.isEmpty() ? QStringLiteral("the router's reply broke the API protocol") + detail
                                     : QStringLiteral("the router ended the session") + said;
    }
    return error;
}

#include "connection_errors.h"

#include <QCoreApplication>

namespace {

// Longer than this, the router's own message stays in the details only.
constexpr int longest_shown_message = 199;

// Length in characters (code points), not UTF-16 units.
int character_count(const QString &text)
{
    return int(text.toUcs4().size());
}

} // namespace

// The titles and texts are in the window's language; without a translator
// (the command line) they stay as written.
ErrorClassification format_exception_message(const QString &details, const FailureReason &reason)
{
    ErrorClassification result;
    result.details = details;
    result.user_text = QCoreApplication::translate("ConnectionError", "Неуспешна връзка към рутера.");
    result.title = QCoreApplication::translate("ConnectionError", "Грешка при свързване");
    switch (reason.cause) {
    case FailureCause::Credentials:
        result.user_text = QCoreApplication::translate(
            "ConnectionError", "Невалидно потребителско име или парола. Моля, провери ги и опитай отново.");
        result.title = QCoreApplication::translate("ConnectionError", "Грешни идентификационни данни");
        break;
    case FailureCause::TimedOut:
        result.user_text = QCoreApplication::translate(
            "ConnectionError",
            "Връзката изтече (timeout). Проверете мрежовата свързаност и reachability на хоста.");
        result.title = QCoreApplication::translate("ConnectionError", "Мрежова временна грешка");
        break;
    case FailureCause::Unreachable:
        result.user_text = QCoreApplication::translate(
            "ConnectionError",
            "Няма достъп до рутера (connection refused / unreachable). Уверете се, че IP/порт "
            "са правилни и RouterOS API е включен.");
        result.title = QCoreApplication::translate("ConnectionError", "Достъп отказан / недостъпен хост");
        break;
    case FailureCause::NotApi:
        result.user_text = QCoreApplication::translate(
            "ConnectionError",
            "Целевият хост отговаря, но не изглежда да поддържа RouterOS API. Проверете "
            "IP/порт и че API е активен на устройството.");
        result.title = QCoreApplication::translate("ConnectionError", "API неоткрит");
        break;
    case FailureCause::None:
    case FailureCause::Tls:
    case FailureCause::Refused:
    case FailureCause::Protocol:
    case FailureCause::Cancelled:
        // The router's own reason for ending the session, when it gave a
        // short one, says more than the general words.
        if (!reason.said.isEmpty() && character_count(reason.said) <= longest_shown_message)
            result.user_text = reason.said;
        break;
    }
    return result;
}

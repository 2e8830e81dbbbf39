#pragma once

// The titles and texts the connection-error dialog shows, as the tests expect
// them, written once for every test that meets a failed connection.

#include <QString>

namespace connection_error {

inline const QString default_title = QStringLiteral("Грешка при свързване");
inline const QString default_text = QStringLiteral("Неуспешна връзка към рутера.");
inline const QString credentials_title = QStringLiteral("Грешни идентификационни данни");
inline const QString credentials_text =
    QStringLiteral("Невалидно потребителско име или парола. Моля, провери ги и опитай отново.");
inline const QString timeout_title = QStringLiteral("Мрежова временна грешка");
inline const QString timeout_text = QStringLiteral(
    "Връзката изтече (timeout). Проверете мрежовата свързаност и reachability на хоста.");
inline const QString unreachable_title = QStringLiteral("Достъп отказан / недостъпен хост");
inline const QString unreachable_text = QStringLiteral(
    "Няма достъп до рутера (connection refused / unreachable). Уверете се, че IP/порт са "
    "правилни и RouterOS API е включен.");
inline const QString no_api_title = QStringLiteral("API неоткрит");
inline const QString no_api_text = QStringLiteral(
    "Целевият хост отговаря, но не изглежда да поддържа RouterOS API. Проверете IP/порт и че "
    "API е активен на устройството.");

} // namespace connection_error

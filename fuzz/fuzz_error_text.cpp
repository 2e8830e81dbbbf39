// Any failure text, as UTF-8: the classification keeps the text as its
// details, and its title comes with that title's own words for the user, or,
// under the default title, the default words or a router message of under 200
// characters.

#include "connection_errors.h"
#include "fuzz_check.h"

#include <QHash>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString default_title = QStringLiteral("Грешка при свързване");
    static const QHash<QString, QString> known{
        {QStringLiteral("Грешни идентификационни данни"),
         QStringLiteral("Невалидно потребителско име или парола. Моля, провери ги и опитай отново.")},
        {QStringLiteral("Мрежова временна грешка"),
         QStringLiteral("Връзката изтече (timeout). Проверете мрежовата свързаност и reachability "
                        "на хоста.")},
        {QStringLiteral("Достъп отказан / недостъпен хост"),
         QStringLiteral("Няма достъп до рутера (connection refused / unreachable). Уверете се, че "
                        "IP/порт са правилни и RouterOS API е включен.")},
        {QStringLiteral("API неоткрит"),
         QStringLiteral("Целевият хост отговаря, но не изглежда да поддържа RouterOS API. "
                        "Проверете IP/порт и че API е активен на устройството.")},
    };
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const ErrorClassification result = format_exception_message(text);
    FUZZ_CHECK(result.details == text);
    if (result.title != default_title) {
        FUZZ_CHECK(known.value(result.title) == result.user_text && !result.user_text.isEmpty());
        return 0;
    }
    FUZZ_CHECK(result.user_text == QStringLiteral("Неуспешна връзка към рутера.")
               || result.user_text.toUcs4().size() < 200);
    return 0;
}

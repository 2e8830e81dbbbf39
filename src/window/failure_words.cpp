#include "failure_words.h"

#include "window_language.h"

#include <QCoreApplication>

namespace {

bool bulgarian_window()
{
    return WindowLanguage::current() == QLatin1String("bg");
}

} // namespace

QString shown_failure(const QString &error, const FailureReason &reason)
{
    if (bulgarian_window())
        return error;
    const FailureWords words{
        QCoreApplication::translate("FailureWords", "рутерът не прие потребителското име или паролата"),
        QCoreApplication::translate("FailureWords", "рутерът не отговори навреме"),
        QCoreApplication::translate("FailureWords", "рутерът е недостъпен или отказа връзката"),
        QCoreApplication::translate("FailureWords", "на този порт не отговаря RouterOS API"),
        QCoreApplication::translate("FailureWords", "TLS връзката не успя"),
        QCoreApplication::translate("FailureWords", "рутерът отказа"),
        QCoreApplication::translate("FailureWords", "чакането беше прекъснато с „Отказ“"),
        QCoreApplication::translate("FailureWords", "отговорът на рутера нарушава API протокола"),
        QCoreApplication::translate("FailureWords", "рутерът прекрати сесията"),
    };
    return failure_worded(error, reason, words);
}

QString shown_connection_failure(const QString &text, const FailureReason &reason)
{
    if (bulgarian_window())
        return text;
    return QCoreApplication::translate("FailureWords", "Неуспешна връзка към рутера: %1").arg(shown_failure(text, reason));
}

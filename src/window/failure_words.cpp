#include "failure_words.h"

#include "window_language.h"

#include <QCoreApplication>

#include <cerrno>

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

QString shown_file_failure(const QString &path, const PrivateFileFailure &failure)
{
    switch (failure.cause) {
    case PrivateFileCause::None:
        return QString();
    case PrivateFileCause::SymbolicLink:
        return QCoreApplication::translate("FailureWords", "%1 е символна връзка, а не обикновен файл: оставена е както е").arg(path);
    case PrivateFileCause::Folder:
        return QCoreApplication::translate("FailureWords", "%1 е папка, а не обикновен файл: оставена е както е").arg(path);
    case PrivateFileCause::Device:
        return QCoreApplication::translate("FailureWords", "%1 е устройство, а не обикновен файл: оставено е както е").arg(path);
    case PrivateFileCause::Socket:
        return QCoreApplication::translate("FailureWords", "%1 е сокет, а не обикновен файл: оставен е както е").arg(path);
    case PrivateFileCause::Fifo:
        return QCoreApplication::translate("FailureWords", "%1 е FIFO, а не обикновен файл: оставен е както е").arg(path);
    case PrivateFileCause::NotRegular:
        return QCoreApplication::translate("FailureWords", "%1 не е обикновен файл: оставен е както е").arg(path);
    case PrivateFileCause::System:
        break;
    }
    switch (failure.system_error) {
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("FailureWords", "няма право за запис там");
    case EROFS:
        return QCoreApplication::translate("FailureWords", "файловата система е само за четене");
    case ENOSPC:
        return QCoreApplication::translate("FailureWords", "няма място на диска");
    case EDQUOT:
        return QCoreApplication::translate("FailureWords", "квотата на диска е изчерпана");
    case EFBIG:
        return QCoreApplication::translate("FailureWords", "файлът е по-голям, отколкото е позволено");
    case ENOENT:
        return QCoreApplication::translate("FailureWords", "папката не съществува");
    case ENOTDIR:
        return QCoreApplication::translate("FailureWords", "част от пътя не е папка");
    case ENAMETOOLONG:
        return QCoreApplication::translate("FailureWords", "името на файла е твърде дълго");
    case EIO:
        return QCoreApplication::translate("FailureWords", "входно-изходна грешка");
    default:
        // A rare cause: the system's own words.
        return QCoreApplication::translate("FailureWords", "системна грешка: %1").arg(failure.error);
    }
}

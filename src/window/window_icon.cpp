#include "window_icon.h"

#include <QDir>
#include <QFileInfo>

QString find_window_icon(const QString &program_dir)
{
    const QDir dir(program_dir);
    const QString candidates[] = {
        dir.filePath(QStringLiteral("mikrotik.ico")),
        dir.filePath(QStringLiteral("icons/mikrotik.ico")),
        dir.filePath(QStringLiteral("resources/mikrotik.ico")),
    };
    for (const QString &path : candidates) {
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

#pragma once

#include <QSettings>
#include <QTemporaryDir>

// Points the native user settings at a fresh folder for as long as it lives,
// so a window built by a test never reads or writes the real user's settings.
class IsolatedSettings {
public:
    IsolatedSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

#pragma once

#include <QCoreApplication>
#include <QString>

// The maker's banner: the page it opens and the number it shows, each defined
// only here.
namespace banner {

inline const QString web_page = QStringLiteral("https://kestova.example.com/");
inline const QString telephone = QStringLiteral("+359 000 000 000");

inline QString text()
{
    return QCoreApplication::translate("Banner", "Още опции и документация – кликни тук! Тел.: %1")
        .arg(telephone);
}

} // namespace banner

#include "window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString current_language = QStringLiteral("bg");

} // namespace

QString WindowLanguage::current()
{
    return current_language;
}

WindowLanguage::WindowLanguage(const QString &language) : before(current_language)
{
    current_language = language;
    // The .qm files are compiled into the program (translations/CMakeLists.txt).
    Q_INIT_RESOURCE(peerloom_translations);
    // The window's texts are written in Bulgarian, Qt's in English.
    if (language == QLatin1String("en"))
        load(QStringLiteral("peerloom_en"), QStringLiteral(":/translations"));
    else // Debian's qttranslations5-l10n
        load(QStringLiteral("qtbase_") + language,
             QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

WindowLanguage::~WindowLanguage()
{
    current_language = before;
    for (const auto &translator : translators)
        QCoreApplication::removeTranslator(translator.get());
}

void WindowLanguage::load(const QString &name, const QString &folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder) || !QCoreApplication::installTranslator(translator.get())) {
        not_loaded << folder + QLatin1Char('/') + name + QStringLiteral(".qm");
        return;
    }
    translators.push_back(std::move(translator));
}

#include "language.h"

#include <QStringList>

namespace {

const QString BULGARIAN = QStringLiteral("bg");
const QString ENGLISH = QStringLiteral("en");

// The language part of a locale name such as "bg_BG.UTF-8@latin".
QString language_of(const QString &locale)
{
    QString name = locale.trimmed();
    for (const QChar end : {QLatin1Char('.'), QLatin1Char('@'), QLatin1Char('_'), QLatin1Char('-')})
        name = name.section(end, 0, 0);
    return name.toLower();
}

// The program's own texts serve the C locale, which asks for no language.
bool speaks_bulgarian(const QString &locale)
{
    const QString language = language_of(locale);
    return language == BULGARIAN || language == QLatin1String("c")
           || language == QLatin1String("posix");
}

} // namespace

LocaleEnvironment process_locale_environment()
{
    return {qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
            qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG")};
}

QString choose_language(const LocaleEnvironment &environment, const QString &setting)
{
    const QString chosen = setting.trimmed().toLower();
    if (chosen == BULGARIAN || chosen == ENGLISH)
        return chosen;

    const QStringList preferred = environment.language.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : preferred) {
        if (speaks_bulgarian(entry))
            return BULGARIAN;
        if (language_of(entry) == ENGLISH)
            return ENGLISH;
    }
    // Languages of which neither is one: English is the one more of them read.
    if (!preferred.isEmpty())
        return ENGLISH;

    for (const QString &locale : {environment.lc_all, environment.lc_messages, environment.lang}) {
        if (!locale.trimmed().isEmpty())
            return speaks_bulgarian(locale) ? BULGARIAN : ENGLISH;
    }
    return BULGARIAN;
}

#pragma once

// Which language the window speaks: Bulgarian, the program's own texts, or
// English, their translation.

#include <QString>

// The locale variables, in the order they count; empty when unset.
struct LocaleEnvironment {
    QString language;    // LANGUAGE: languages in order of preference, separated by ':'
    QString lc_all;      // LC_ALL
    QString lc_messages; // LC_MESSAGES
    QString lang;        // LANG
};

// The process's own locale variables.
LocaleEnvironment process_locale_environment();

// "bg" or "en". The setting "bg" or "en" decides; any other value is no
// choice. Else the first language LANGUAGE names that is Bulgarian or English;
// else the first of LC_ALL, LC_MESSAGES and LANG that is set: Bulgarian for a
// Bulgarian, C or POSIX locale, English for any other. Nothing set at all is
// the C locale.
QString choose_language(const LocaleEnvironment &environment, const QString &setting);

#include "core_dumps.h"
#include "language.h"
#include "main_window.h"
#include "stored_settings.h"
#include "window_icon.h"
#include "window_language.h"
#include "window_texts.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

const char help_text[] =
    "Usage: peerloom [Qt options]\n"
    "The window of Peerloom: WireGuard clients for a MikroTik RouterOS 7 router,\n"
    "over its API. peerloom-cli does the same work from the command line.\n\n"
    "Options:\n"
    "  -h, --help     Show this help.\n"
    "  -v, --version  Show the version.\n"
    "  --list-texts   Print the language the window would speak and its texts in\n"
    "                 it, one a line, and quit (no display needed).\n"
    "Any other argument goes to Qt (for example -platform or -style).\n"
    "The window speaks Bulgarian or English, after LANGUAGE, LC_ALL, LC_MESSAGES\n"
    "and LANG, or after language=bg|en in ~/.config/KESTOVA/Peerloom.conf.\n";

// Whether the arguments hold `option`.
bool has_option(int argc, char *argv[], const char *option)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], option))
            return true;
    return false;
}

// True when the arguments ask for the help or the version, which is then
// printed: neither needs a display.
bool answered_on_terminal(int argc, char *argv[])
{
    if (has_option(argc, argv, "-h") || has_option(argc, argv, "--help")) {
        std::fputs(help_text, stdout);
        return true;
    }
    if (has_option(argc, argv, "-v") || has_option(argc, argv, "--version")) {
        std::puts("peerloom " PEERLOOM_VERSION);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything holds a key or a password.
    disable_core_dumps();
    if (answered_on_terminal(argc, argv))
        return 0;
    const bool list_texts = has_option(argc, argv, "--list-texts");
    // The texts are read from a window never shown: Qt's screenless platform
    // builds it where no display is, as over SSH or in a build.
    if (list_texts)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Docks and task bars match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("bg.kestova.Peerloom"));
    // A translation that cannot be loaded leaves its texts as written: the
    // window still works.
    const QString chosen = choose_language(process_locale_environment(),
                                           program_settings().value(QStringLiteral("language")).toString());
    const WindowLanguage language(chosen);
    // The program's own folder needs the application object; looking for the
    // icon has no effect of its own, so doing it now changes nothing visible.
    // Without one beside the program, the installed theme icon, if any.
    const QString icon_path = find_window_icon(QCoreApplication::applicationDirPath());
    const QIcon icon = icon_path.isEmpty() ? QIcon::fromTheme(QStringLiteral("peerloom"))
                                           : QIcon(icon_path);
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);

    MainWindow window;
    if (list_texts) {
        // UTF-8 whatever the locale: a C locale's window is the Bulgarian one.
        const QStringList lines = QStringList{QStringLiteral("language: ") + chosen} + window_texts(window);
        for (const QString &line : lines)
            std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return 0;
    }
    if (!icon.isNull())
        window.setWindowIcon(icon);
    window.show();
    return app.exec();
}

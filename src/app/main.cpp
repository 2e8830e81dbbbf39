#include "core_dumps.h"
#include "language.h"
#include "main_window.h"
#include "stored_settings.h"
#include "window_icon.h"
#include "window_language.h"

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
    "Any other argument goes to Qt (for example -platform or -style).\n"
    "The window speaks Bulgarian or English, after LANGUAGE, LC_ALL, LC_MESSAGES\n"
    "and LANG, or after language=bg|en in ~/.config/KESTOVA/Peerloom.conf.\n";

// True when the arguments ask for the help or the version, which is then
// printed: neither needs a display.
bool answered_on_terminal(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(help_text, stdout);
            return true;
        }
        if (!std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "--version")) {
            std::puts("peerloom " PEERLOOM_VERSION);
            return true;
        }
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
    QApplication app(argc, argv);
    // Docks and task bars match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("bg.kestova.Peerloom"));
    // A translation that cannot be loaded leaves its texts as written: the
    // window still works.
    const WindowLanguage language(choose_language(
        process_locale_environment(), program_settings().value(QStringLiteral("language")).toString()));
    // The program's own folder needs the application object; looking for the
    // icon has no effect of its own, so doing it now changes nothing visible.
    // Without one beside the program, the installed theme icon, if any.
    const QString icon_path = find_window_icon(QCoreApplication::applicationDirPath());
    const QIcon icon = icon_path.isEmpty() ? QIcon::fromTheme(QStringLiteral("peerloom"))
                                           : QIcon(icon_path);
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);

    MainWindow window;
    if (!icon.isNull())
        window.setWindowIcon(icon);
    window.show();
    return app.exec();
}

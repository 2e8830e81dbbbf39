#include "core_dumps.h"
#include "main_window.h"
#include "window_icon.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Before anything holds a key or a password.
    disable_core_dumps();
    QApplication app(argc, argv);
    // Docks and task bars match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("bg.kestova.Peerloom"));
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

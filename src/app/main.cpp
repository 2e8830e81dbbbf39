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
    // The program's own folder needs the application object; looking for the
    // icon has no effect of its own, so doing it now changes nothing visible.
    const QString icon_path = find_window_icon(QCoreApplication::applicationDirPath());
    if (!icon_path.isEmpty())
        QApplication::setWindowIcon(QIcon(icon_path));

    MainWindow window;
    if (!icon_path.isEmpty())
        window.setWindowIcon(QIcon(icon_path));
    window.show();
    return app.exec();
}

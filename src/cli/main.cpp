#include "commands.h"
#include "core_dumps.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QTranslator>

#include <csignal>

int main(int argc, char *argv[])
{
    // Before anything holds a key or a password.
    disable_core_dumps();
    // A closed pipe is a failed write to report, not a silent death after a
    // peer was added.
    std::signal(SIGPIPE, SIG_IGN);
    // Names and comments in arguments and files are UTF-8 whatever the locale says.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("peerloom-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PEERLOOM_VERSION));
    // The command line speaks English: the words the core shares with the
    // window (a handshake's age, a byte count) come in the window's English.
    Q_INIT_RESOURCE(peerloom_translations);
    QTranslator english;
    if (english.load(QStringLiteral("peerloom_en"), QStringLiteral(":/translations")))
        QCoreApplication::installTranslator(&english);
    return run_cli(QCoreApplication::arguments());
}

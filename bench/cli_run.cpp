#include "cli_run.h"

#include <QProcess>
#include <QTemporaryDir>

void start_cli(QProcess &cli, const QTemporaryDir &work, quint16 port, QStringList arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEERLOOM_PASSWORD"), QString());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path());
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(work.path());
    cli.setStandardOutputFile(QProcess::nullDevice());
    arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
              << QString::number(port);
    cli.start(QStringLiteral(PEERLOOM_CLI_PATH), arguments);
}

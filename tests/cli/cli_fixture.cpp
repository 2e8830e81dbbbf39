#include "cli_fixture.h"

#include "qr_decode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTextCodec>

#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

RouterSim::Options CliFixture::sim_options()
{
    RouterSim::Options options;
    options.password = QStringLiteral("sim-pw");
    return options;
}

CliFixture::CliFixture(Content content, RouterSim::Options options)
    : options(options), sim(options), env(QProcessEnvironment::systemEnvironment())
{
    // Arguments and files are UTF-8 on both sides of the pipe.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("PEERLOOM_PASSWORD"), options.password);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // UTF-8 output whatever the locale
    if (content == Content::Demo)
        sim.load_demo();
    if (!sim.start())
        qFatal("simulator: %s", qPrintable(sim.error()));
}

CliRun CliFixture::run(const QStringList &args, const QByteArray &input) const
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(scratch.path());
    if (!stdout_file.isEmpty())
        process.setStandardOutputFile(stdout_file, QIODevice::Append);
    if (launcher.isEmpty())
        process.start(QStringLiteral(PEERLOOM_CLI_PATH), args);
    else
        process.start(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral(PEERLOOM_CLI_PATH)} + args);
    CliRun run;
    if (!process.waitForStarted()) {
        run.err = process.errorString();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    return run;
}

QStringList CliFixture::router() const
{
    QStringList args{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                     QString::number(sim.port())};
    if (options.transport != RouterSim::Transport::Plain)
        args << QStringLiteral("--tls");
    return args;
}

QString CliFixture::path(const QString &name) const
{
    return QDir(scratch.path()).filePath(name);
}

QString describe(const CliRun &run)
{
    return QStringLiteral("status %1\n--- stdout\n%2--- stderr\n%3").arg(run.status).arg(run.out, run.err);
}

QList<RouterRecord> peers_on(const RouterSim &sim, const QString &iface)
{
    QList<RouterRecord> out;
    for (const RouterRecord &peer : sim.items(QStringLiteral("/interface/wireguard/peers")))
        if (peer.value(QStringLiteral("interface")) == iface)
            out.append(peer);
    return out;
}

std::optional<RouterRecord> peer_named(const RouterSim &sim, const QString &iface, const QString &name)
{
    for (const RouterRecord &peer : peers_on(sim, iface))
        if (peer.value(QStringLiteral("name")) == name)
            return peer;
    return std::nullopt;
}

QString conf_value(const QString &conf, const QString &key)
{
    for (const QString &line : conf.split(QLatin1Char('\n')))
        if (line.startsWith(key + QStringLiteral(" = ")))
            return line.mid(key.size() + 3);
    return QString();
}

int full_peer_reads(const RouterSim &sim)
{
    return sim.peer_prints().full;
}

QStringList writes_received(const RouterSim &sim)
{
    QStringList writes;
    for (const QStringList &words : sim.received()) {
        const QString command = words.value(0);
        if (command.endsWith(QLatin1String("/add")) || command.endsWith(QLatin1String("/set"))
            || command.endsWith(QLatin1String("/remove")))
            writes.append(command);
    }
    return writes;
}

QString decode_terminal_qr(const QString &art, bool dark_on_light)
{
    const QStringList lines = art.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return QString();
    const int scale = 4;
    const int width = lines.first().size();
    QImage image(width * scale, lines.size() * 2 * scale, QImage::Format_Grayscale8);
    image.fill(255);
    for (int row = 0; row < lines.size(); ++row) {
        for (int x = 0; x < lines[row].size(); ++x) {
            const ushort c = lines[row].at(x).unicode();
            const bool upper_inked = c == 0x2580 || c == 0x2588;
            const bool lower_inked = c == 0x2584 || c == 0x2588;
            for (int half = 0; half < 2; ++half) {
                const bool inked = half == 0 ? upper_inked : lower_inked;
                // The ink is dark on a light screen, light on a dark one.
                const bool dark = inked == dark_on_light;
                if (!dark)
                    continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.setPixel(x * scale + dx, (row * 2 + half) * scale + dy, qRgb(0, 0, 0));
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return decode_qr_png(png);
}

int file_mode(const QString &path)
{
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// Everything a forked child needs, made before the fork: after it, only exec.
struct ChildArgs {
    ChildArgs(const CliFixture &f, const QStringList &args) : dir(QFile::encodeName(f.scratch.path()))
    {
        arg_bytes.append(QByteArrayLiteral(PEERLOOM_CLI_PATH));
        for (const QString &arg : args)
            arg_bytes.append(arg.toUtf8());
        for (const QString &entry : f.env.toStringList())
            env_bytes.append(entry.toUtf8());
        for (QByteArray &arg : arg_bytes)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (QByteArray &entry : env_bytes)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    // In the child: into the scratch folder and the program, or exit 127.
    [[noreturn]] void exec()
    {
        if (chdir(dir.constData()) == 0)
            execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }

    QList<QByteArray> arg_bytes;
    QList<QByteArray> env_bytes;
    std::vector<char *> argv, envp;
    const QByteArray dir;
};

} // namespace

CliRun run_into_closed_pipe(const CliFixture &f, const QStringList &args)
{
    ChildArgs child_args(f, args);
    CliRun run;
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return run;
    close(out[0]); // nobody will ever read what the program prints
    const pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0) {
        const int null_input = open("/dev/null", O_RDONLY);
        if (dup2(null_input, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            _exit(127);
        close(err[0]);
        child_args.exec();
    }
    close(out[1]);
    close(err[1]);
    QByteArray errors;
    char buffer[4096];
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, int(got));
    close(err[0]);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.err = QString::fromUtf8(errors);
    return run;
}

CliRun run_on_terminal(const CliFixture &f, const QStringList &args, const QList<TerminalStep> &steps)
{
    ChildArgs child_args(f, args);

    CliRun run;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0)
        child_args.exec();
    QByteArray shown;
    int step = 0;
    int seen = 0; // where the search for the next prompt starts
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 60000) <= 0)
            break; // a hung child fails the test below, not the suite
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO: the child closed the terminal
        shown.append(buffer, int(got));
        if (step < steps.size()) {
            const int at = shown.indexOf(steps[step].prompt.toUtf8(), seen);
            if (at >= 0) {
                const QByteArray typed = steps[step].answer.toUtf8() + '\n';
                if (write(master, typed.constData(), size_t(typed.size())) != typed.size())
                    break;
                seen = at + steps[step].prompt.toUtf8().size();
                ++step;
            }
        }
    }
    close(master);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = QString::fromUtf8(shown);
    return run;
}

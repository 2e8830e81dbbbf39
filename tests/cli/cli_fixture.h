#pragma once

// The real peerloom-cli started as a user starts it, against a simulated
// router in this process:
//
//   CliFixture f;                              // demo router, started
//   const CliRun r = f.run({"peers", "--iface", "wg-demo"} + f.router());
//   QCOMPARE(r.status, 0);
//
// The child's settings live in a folder of the fixture's own (its
// XDG_CONFIG_HOME, which this process's settings store points at too); the
// rest of the environment (HOME, the D-Bus session of the throw-away keyring)
// is passed through. PEERLOOM_PASSWORD holds the simulator's password unless
// a test changes `env`.

#include "router_sim.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

struct CliRun {
    int status = -1; // the exit status; -1 when the program did not finish normally
    QString out;
    QString err;
};

// A readable QCOMPARE/QVERIFY message of a run.
QString describe(const CliRun &run);

class CliFixture {
public:
    enum class Content { Demo, Empty };

    explicit CliFixture(Content content = Content::Demo, RouterSim::Options options = sim_options());

    static RouterSim::Options sim_options(); // plain, password "sim-pw"

    CliRun run(const QStringList &args, const QByteArray &input = QByteArray()) const;
    // --host 127.0.0.1 --port PORT (and --tls on a TLS simulator)
    QStringList router() const;
    // A path in the fixture's scratch folder.
    QString path(const QString &name) const;

    const RouterSim::Options options;
    QTemporaryDir config; // the settings of both processes
    QTemporaryDir scratch;
    RouterSim sim;
    QProcessEnvironment env;
    QString stdout_file; // when set, the program's standard output goes there (/dev/full)
    // When set, this command is started with the program's path and the
    // arguments after it, e.g. a shell that limits the program first.
    QStringList launcher;
};

// The peers the simulator holds on `iface`.
QList<RouterRecord> peers_on(const RouterSim &sim, const QString &iface);

// The peer of that name on `iface`, if the simulator holds one.
std::optional<RouterRecord> peer_named(const RouterSim &sim, const QString &iface, const QString &name);

// The value of `key` ("PrivateKey") in a configuration text, or a null text.
QString conf_value(const QString &conf, const QString &key);

// The commands the simulator received that are full prints of the peer
// list: /interface/wireguard/peers/print without query words.
int full_peer_reads(const RouterSim &sim);

// The commands among the simulator's received() that write: adds, sets and
// removals, in order.
QStringList writes_received(const RouterSim &sim);

// The text of half-block QR art read back with the real decoder; null when it
// holds no readable symbol.
QString decode_terminal_qr(const QString &art, bool dark_on_light);

// The permission bits of a file, as `ls` shows them in octal (0600).
int file_mode(const QString &path);

QByteArray read_file(const QString &path);

// One exchange on a terminal: when the terminal shows `prompt`, `answer` and
// a line end are typed.
struct TerminalStep {
    QString prompt;
    QString answer;
};

// Runs peerloom-cli on a pseudo-terminal of its own (stdin, stdout and stderr
// all on it, its echo on as a terminal's is), typing the steps' answers in
// turn. `out` is all the terminal showed, what the user typed and echoed
// included; `err` is empty.
CliRun run_on_terminal(const CliFixture &f, const QStringList &args, const QList<TerminalStep> &steps);

// Runs peerloom-cli with its standard output a pipe that nobody reads: the
// reading end is closed before the program starts, so its first write there
// fails (EPIPE, or SIGPIPE when that is not ignored). `out` is empty.
CliRun run_into_closed_pipe(const CliFixture &f, const QStringList &args);

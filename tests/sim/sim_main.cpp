// routeros-sim: the RouterOS API simulator as a stand-alone process, for trying
// the program without a router. A test tool: the password is taken from the
// command line and the service listens on 127.0.0.1 only.

#include "router_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("routeros-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A RouterOS 7 API simulator on 127.0.0.1, for tests and demonstrations only "
        "(the password is given on the command line). Runs until killed."));
    parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Load the demo router (wg-demo with two peers)."));
    const QCommandLineOption fixture(QStringLiteral("fixture"), QStringLiteral("Load the router's content from a JSON fixture."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 8728, or 8729 with TLS)."),
                                  QStringLiteral("N"));
    const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("api-ssl with a self-signed certificate for localhost."));
    const QCommandLineOption tls_anonymous(QStringLiteral("tls-anonymous"),
                                           QStringLiteral("api-ssl without a certificate (anonymous DH, TLS 1.2)."));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name (default admin)."), QStringLiteral("NAME"),
                                  QStringLiteral("admin"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password (default empty)."),
                                      QStringLiteral("TEXT"));
    const QCommandLineOption no_empty(QStringLiteral("no-empty"),
                                      QStringLiteral("Answer an empty print with !done alone, as before RouterOS 7.18."));
    const QCommandLineOption challenge_login(QStringLiteral("challenge-login"),
                                             QStringLiteral("Log in with the MD5 challenge of RouterOS before 6.43."));
    parser.addOptions({demo, fixture, port, tls, tls_anonymous, user, password, no_empty, challenge_login});
    parser.process(app);

    QTextStream err(stderr);
    RouterSim::Options options;
    if (parser.isSet(tls) && parser.isSet(tls_anonymous)) {
        err << "routeros-sim: --tls and --tls-anonymous exclude each other\n";
        return 2;
    }
    if (parser.isSet(tls))
        options.transport = RouterSim::Transport::Tls;
    else if (parser.isSet(tls_anonymous))
        options.transport = RouterSim::Transport::TlsAnonymous;
    options.port = options.transport == RouterSim::Transport::Plain ? 8728 : 8729;
    if (parser.isSet(port)) {
        bool ok = false;
        const uint value = parser.value(port).toUInt(&ok);
        if (!ok || value > 65535) {
            err << "routeros-sim: --port needs a number from 0 to 65535\n";
            return 2;
        }
        options.port = quint16(value);
    }
    options.user = parser.value(user);
    options.password = parser.value(password);
    options.empty_reply = !parser.isSet(no_empty);
    options.challenge_login = parser.isSet(challenge_login);

    RouterSim sim(options);
    if (parser.isSet(demo))
        sim.load_demo();
    if (parser.isSet(fixture)) {
        QString error;
        if (!sim.load_fixture(parser.value(fixture), &error)) {
            err << "routeros-sim: " << error << '\n';
            return 1;
        }
    }
    if (!sim.start()) {
        err << "routeros-sim: cannot listen on 127.0.0.1:" << options.port << ": " << sim.error() << '\n';
        return 1;
    }

    const char *transport = options.transport == RouterSim::Transport::Plain ? "plain API"
                            : options.transport == RouterSim::Transport::Tls ? "API over TLS, self-signed certificate for localhost"
                                                                             : "API over anonymous TLS";
    QTextStream(stdout) << "routeros-sim: listening on 127.0.0.1:" << sim.port() << " (" << transport << "); log in as \""
                        << options.user << "\" with "
                        << (options.password.isEmpty() ? QStringLiteral("an empty password")
                                                       : QStringLiteral("password \"%1\"").arg(options.password))
                        << (options.challenge_login ? " (MD5 challenge login)" : "")
                        << Qt::endl;
    return app.exec();
}

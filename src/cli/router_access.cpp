#include "router_access.h"

#include "command_line.h"
#include "connection_errors.h"
#include "credential_store.h"
#include "output.h"
#include "stored_settings.h"
#include "terminal.h"
#include "trust.h"

#include <exception>

namespace {

const QString HOST = QStringLiteral("host");
const QString PORT = QStringLiteral("port");
const QString TLS = QStringLiteral("tls");
const QString USER = QStringLiteral("user");
const QString PASSWORD_STDIN = QStringLiteral("password-stdin");
const QString YES = QStringLiteral("yes");
const char *const PASSWORD_VARIABLE = "PEERLOOM_PASSWORD";

// The password from the first source that has one; no value with `error` set
// when none has.
std::optional<QString> router_password(const CommandLine &line, const QSettings &settings,
                                       const StoredConnection &stored, const QString &host, int port,
                                       const QString &user, QString *error)
{
    if (line.isSet(PASSWORD_STDIN)) {
        std::optional<QString> password = read_stdin_line();
        if (!password)
            *error = QStringLiteral("--password-stdin: standard input is empty");
        return password;
    }
    if (qEnvironmentVariableIsSet(PASSWORD_VARIABLE))
        return qEnvironmentVariable(PASSWORD_VARIABLE);
    // The remembered password is only ever sent to the router it was
    // remembered for, and the keyring is asked only when it is wanted.
    if (stored.remember && stored.host == host && stored.port == port && stored.user == user) {
        const QString remembered = read_stored_password(settings, CredentialStore());
        if (!remembered.isEmpty())
            return remembered;
    }
    if (std::optional<QString> typed =
            prompt_password(QStringLiteral("Password for %1 on %2: ").arg(user, host)))
        return typed;
    *error = QStringLiteral("no password: set PEERLOOM_PASSWORD, use --password-stdin, or run on a terminal");
    return std::nullopt;
}

} // namespace

void add_router_options(CommandLine &line)
{
    line.parser.setApplicationDescription(
        line.parser.applicationDescription()
        + QStringLiteral("\nThe password comes from --password-stdin, else the PEERLOOM_PASSWORD "
                         "variable, else the desktop keyring when the window remembers it for this "
                         "router and user, else a prompt without echo on the terminal; never from an "
                         "argument."));
    line.add({HOST, QStringLiteral("The router's address (default: the window's last one)."),
              QStringLiteral("host")});
    line.add({PORT, QStringLiteral("The API port (default: the window's, or 8729 when --tls is new to it)."),
              QStringLiteral("port")});
    line.add({TLS, QStringLiteral("Use the API over TLS (api-ssl).")});
    line.add({USER, QStringLiteral("The router user (default: the window's last one)."),
              QStringLiteral("user")});
    line.add({PASSWORD_STDIN, QStringLiteral("Read the password from the first line of standard input.")});
}

void add_yes_option(CommandLine &line)
{
    line.add({{QStringLiteral("y"), YES}, QStringLiteral("Do it without asking.")});
}

bool can_confirm(const CommandLine &line, const QString &what)
{
    if (line.isSet(YES) || (stdin_is_terminal() && !line.isSet(PASSWORD_STDIN)))
        return true;
    line.usage_error(QStringLiteral("%1 needs --yes when there is no terminal to ask on").arg(what));
    return false;
}

bool confirmed(const CommandLine &line, const QString &question)
{
    return line.isSet(YES) || ask_yes(question);
}

std::optional<RouterSession> open_router(const CommandLine &line, int *status, bool one_action)
{
    QSettings settings = program_settings();
    const StoredConnection stored = read_stored_connection(settings);
    const QString host = line.isSet(HOST) ? line.value(HOST).trimmed() : stored.host;
    const QString user = line.isSet(USER) ? line.value(USER).trimmed() : stored.user;
    const bool tls = line.isSet(TLS) || stored.tls;
    // The window's port is for its own choice of TLS.
    int port = tls == stored.tls ? stored.port : 8729;
    if (line.isSet(PORT)) {
        bool ok = false;
        port = line.value(PORT).trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            *status = line.usage_error(QStringLiteral("--port takes 1 to 65535, not '%1'").arg(line.value(PORT)));
            return std::nullopt;
        }
    }
    if (host.isEmpty() || user.isEmpty()) {
        *status = line.usage_error(QStringLiteral("the router's host and user must not be empty"));
        return std::nullopt;
    }
    QString error;
    const std::optional<QString> password = router_password(line, settings, stored, host, port, user, &error);
    if (!password) {
        *status = fail(exit_status::usage, error);
        return std::nullopt;
    }
    const QString pin = tls ? certificate_pin(settings, host, quint16(port)) : QString();
    try {
        RouterSession session{connect_router(host, user, *password, port, tls, stored.ssl_verify,
                                             Timeouts(), pin),
                              host, nullptr};
        if (one_action)
            session.action = std::make_unique<ApiPool::Action>(session.connection.api_pool.get());
        return session;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        const ErrorClassification failure = format_exception_message(text);
        *status = fail(exit_status::router,
                       QStringLiteral("cannot connect to %1:%2: %3\n%4")
                           .arg(host).arg(port).arg(failure.user_text, text));
        return std::nullopt;
    }
}

std::optional<WgInterface> chosen_interface(RouterApi &api, const QString &name, int *status)
{
    const RouterRead<std::optional<WgInterface>> found = find_wg_interface(api, name);
    if (!found.ok)
        *status = fail(exit_status::router, QStringLiteral("reading the interface failed: ") + found.error);
    else if (!found.value)
        *status = fail(exit_status::usage, QStringLiteral("the router has no WireGuard interface %1").arg(name));
    return found.value;
}


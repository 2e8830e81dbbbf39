#include "router_access.h"

#include "command_line.h"
#include "credential_store.h"
#include "input_checks.h"
#include "output.h"
#include "peer_choice.h"
#include "stored_settings.h"
#include "terminal.h"
#include "trust.h"

#include <QSet>

#include <exception>

namespace {

const QString HOST = QStringLiteral("host");
const QString PORT = QStringLiteral("port");
const QString TLS = QStringLiteral("tls");
const QString TLS_NO_VERIFY = QStringLiteral("tls-no-verify");
const QString USER = QStringLiteral("user");
const QString PASSWORD_STDIN = QStringLiteral("password-stdin");
const QString YES = QStringLiteral("yes");
const QString TIMEOUT = QStringLiteral("timeout");
const char *const PASSWORD_VARIABLE = "PEERLOOM_PASSWORD";

// A router option's value and where it came from, for a usage error.
struct Given {
    QString value;
    QString source; // "--host", or "PEERLOOM_HOST"
};

// The option given, else its variable when set and not empty; none when
// neither, and the remembered connection decides.
std::optional<Given> given(const CommandLine &line, const QString &option, const char *variable)
{
    if (line.isSet(option))
        return Given{line.value(option).trimmed(), QStringLiteral("--") + option};
    const QString value = qEnvironmentVariable(variable).trimmed();
    if (!value.isEmpty())
        return Given{value, QString::fromLatin1(variable)};
    return std::nullopt;
}

// How long the router may take: --timeout for connecting, the login and each
// reply, and twice that for the command's work; the defaults without it. No
// value: the usage error was printed.
std::optional<Timeouts> router_timeouts(const CommandLine &line)
{
    Timeouts timeouts;
    if (!line.isSet(TIMEOUT))
        return timeouts;
    bool ok = false;
    const double seconds = line.value(TIMEOUT).trimmed().toDouble(&ok);
    if (!ok || !(seconds >= 0.1 && seconds <= 3600)) {
        line.usage_error(QStringLiteral("--timeout takes seconds from 0.1 to 3600, not '%1'").arg(line.value(TIMEOUT)));
        return std::nullopt;
    }
    const int ms = qRound(seconds * 1000);
    timeouts.connect_ms = timeouts.handshake_ms = timeouts.reply_ms = ms;
    timeouts.action_ms = 2 * ms;
    return timeouts;
}

// The password from the first source that has one; no value with `error` set
// when none has.
std::optional<QString> router_password(const CommandLine &line, const QSettings &settings,
                                       const QList<StoredConnection> &remembered, const StoredConnection &router,
                                       QString *error)
{
    const QString &host = router.host;
    const QString &user = router.user;
    if (line.isSet(PASSWORD_STDIN)) {
        std::optional<QString> password = read_stdin_line();
        if (!password)
            *error = QStringLiteral("--password-stdin: standard input is empty");
        return password;
    }
    if (qEnvironmentVariableIsSet(PASSWORD_VARIABLE))
        return qEnvironmentVariable(PASSWORD_VARIABLE);
    // A remembered password is only ever sent to the router and user it was
    // remembered for, and the keyring is asked only when it is wanted.
    for (const StoredConnection &known : remembered) {
        if (!same_router(known, router))
            continue;
        const QString password = read_stored_password(settings, known);
        if (!password.isEmpty())
            return password;
        break;
    }
    if (std::optional<QString> typed =
            prompt_password(QStringLiteral("Password for %1 on %2: ").arg(user, host)))
        return typed;
    *error = QStringLiteral("no password: set PEERLOOM_PASSWORD, use --password-stdin, or run on a terminal");
    return std::nullopt;
}

} // namespace

void add_address_options(CommandLine &line, const QString &port_help)
{
    line.add({HOST, QStringLiteral("The router's address (default: PEERLOOM_HOST, else the window's last "
                                   "one; without either, it must be given)."),
              QStringLiteral("host")});
    line.add({PORT, port_help, QStringLiteral("port")});
}

void add_router_options(CommandLine &line)
{
    line.parser.setApplicationDescription(
        line.parser.applicationDescription()
        + QStringLiteral("\nThe password comes from --password-stdin, else the PEERLOOM_PASSWORD "
                         "variable, else the desktop keyring when the window remembers it for this "
                         "router and user, else a prompt without echo on the terminal; never from an "
                         "argument."));
    add_address_options(line, QStringLiteral("The API port (default: PEERLOOM_PORT, else the window's last one "
                                             "on that host, else its last one; 8729 when --tls is new to it)."));
    line.add({TLS, QStringLiteral("Use the API over TLS (api-ssl).")});
    line.add({TLS_NO_VERIFY,
              QStringLiteral("Use the API over TLS without checking the router's certificate, for an "
                             "api-ssl without one (RouterOS's default). This gives up knowing whom you "
                             "talk to: the link is encrypted, but anyone in between can pose as the "
                             "router and read the password. With a certificate, pin it with "
                             "'peerloom-cli trust' instead.")});
    line.add({USER, QStringLiteral("The router user (default: PEERLOOM_USER, else the window's last one on that "
                                   "host, else its last one)."),
              QStringLiteral("user")});
    line.add({PASSWORD_STDIN, QStringLiteral("Read the password from the first line of standard input.")});
    line.add({TIMEOUT,
              QStringLiteral("How long to wait for the router to connect and for each of its replies, in "
                             "seconds, 0.1 to 3600 (default 15); the command's whole work on the router "
                             "gets twice that."),
              QStringLiteral("seconds")});
}

void add_yes_option(CommandLine &line)
{
    line.add({{QStringLiteral("y"), YES}, QStringLiteral("Do it without asking.")});
}

void add_peer_options(CommandLine &line, bool with_yes)
{
    add_router_options(line);
    if (with_yes)
        add_yes_option(line);
    line.add({QStringLiteral("iface"), QStringLiteral("The interface."), QStringLiteral("name")});
    line.add({QStringLiteral("peer"), QStringLiteral("The peer: its name, or its public key when names repeat."),
              QStringLiteral("name|key")});
}

bool can_confirm(const CommandLine &line, const QString &what)
{
    if (line.isSet(YES) || is_dry_run(line) || (stdin_is_terminal() && !line.isSet(PASSWORD_STDIN)))
        return true;
    line.usage_error(QStringLiteral("%1 needs --yes when there is no terminal to ask on").arg(what));
    return false;
}

bool confirmed(const CommandLine &line, const QString &question)
{
    return line.isSet(YES) || is_dry_run(line) || ask_yes(question);
}

std::optional<RouterAddress> router_address(const CommandLine &line, const QSettings &settings,
                                           const QList<StoredConnection> &remembered, bool tls_asked,
                                           const std::optional<QString> &user, int *status)
{
    const std::optional<Given> given_host = given(line, HOST, "PEERLOOM_HOST");
    const std::optional<Given> given_port = given(line, PORT, "PEERLOOM_PORT");
    // The defaults are those of the window's most recent connection to the
    // host, else of its most recent connection.
    RouterAddress address;
    address.stored = read_stored_connection(settings);
    address.host = given_host ? given_host->value : address.stored.host;
    for (const StoredConnection &known : remembered)
        if (known.host == address.host && (!user || known.user == *user)) {
            address.stored = known;
            break;
        }
    address.tls = tls_asked || address.stored.tls;
    // The window's port is for its own choice of TLS.
    address.port = address.tls == address.stored.tls ? address.stored.port : 8729;
    if (given_port) {
        bool ok = false;
        address.port = given_port->value.toInt(&ok);
        if (!ok || address.port < 1 || address.port > 65535) {
            *status = line.usage_error(
                QStringLiteral("%1 takes 1 to 65535, not '%2'").arg(given_port->source, given_port->value));
            return std::nullopt;
        }
    }
    // The built-in default host is nobody's router: nothing goes there.
    if (!given_host && remembered.isEmpty()) {
        *status = line.usage_error(QStringLiteral("which router? Give its address with --host or PEERLOOM_HOST "
                                                  "(the window has not remembered one)"));
        return std::nullopt;
    }
    if (address.host.isEmpty()) {
        *status = line.usage_error(QStringLiteral("the router's host must not be empty"));
        return std::nullopt;
    }
    const QString wrong_host = check_plain_text(address.host);
    if (!wrong_host.isEmpty()) {
        *status = line.usage_error(QStringLiteral("the router's host %1: %2")
                                       .arg(given_host ? given_host->source : QStringLiteral("remembered"), wrong_host));
        return std::nullopt;
    }
    return address;
}

std::optional<RouterSession> open_router(const CommandLine &line, int *status, bool one_action)
{
    QSettings settings = program_settings();
    const QList<StoredConnection> remembered = read_remembered_routers(settings);
    const std::optional<Given> given_user = given(line, USER, "PEERLOOM_USER");
    const bool unverified = line.isSet(TLS_NO_VERIFY);
    const std::optional<RouterAddress> address =
        router_address(line, settings, remembered, line.isSet(TLS) || unverified,
                       given_user ? std::optional<QString>(given_user->value) : std::nullopt, status);
    if (!address)
        return std::nullopt;
    const QString &host = address->host;
    const int port = address->port;
    const bool tls = address->tls;
    const StoredConnection &stored = address->stored;
    const QString user = given_user ? given_user->value : stored.user;
    const std::optional<Timeouts> timeouts = router_timeouts(line);
    if (!timeouts) {
        *status = exit_status::usage;
        return std::nullopt;
    }
    if (user.isEmpty()) {
        *status = line.usage_error(QStringLiteral("the router's user must not be empty"));
        return std::nullopt;
    }
    const QString wrong_user = check_plain_text(user);
    if (!wrong_user.isEmpty()) {
        *status = line.usage_error(QStringLiteral("the router's user %1: %2")
                                       .arg(given_user ? given_user->source : QStringLiteral("remembered"), wrong_user));
        return std::nullopt;
    }
    QString error;
    StoredConnection router;
    router.host = host;
    router.port = port;
    router.user = user;
    const std::optional<QString> password = router_password(line, settings, remembered, router, &error);
    if (!password) {
        *status = fail(exit_status::usage, error);
        return std::nullopt;
    }
    const QString pin = tls ? certificate_pin(settings, host, quint16(port)) : QString();
    const bool verify = stored.ssl_verify && !unverified;
    try {
        RouterSession session{connect_router(host, user, *password, port, tls, verify, *timeouts, pin),
                              host, nullptr};
        if (one_action)
            session.action = std::make_unique<ApiPool::Action>(session.connection.api_pool.get());
        return session;
    } catch (const RouterError &e) {
        const bool tls_failed = tls && verify && e.reason().cause == FailureCause::Tls;
        QString hint;
        if (tls_failed && e.reason().kind == FailureKind::Untrusted)
            hint = QStringLiteral("\nTo trust this router's own certificate: peerloom-cli trust --host %1 --port %2")
                       .arg(host).arg(port);
        else if (tls_failed)
            hint = QStringLiteral("\nAn api-ssl without a certificate (RouterOS's default) is reached only with "
                                  "--tls-no-verify, which cannot tell the router from an impostor.");
        *status = router_fail(QStringLiteral("cannot connect to %1:%2: %3%4")
                                  .arg(host).arg(port).arg(failure_text(e.text(), e.reason()), hint),
                              e.reason());
        return std::nullopt;
    }
}

std::optional<InterfaceSession> open_interface(const CommandLine &line, const QString &name, int *status)
{
    std::optional<RouterSession> router = open_router(line, status);
    if (!router)
        return std::nullopt;
    const std::optional<WgInterface> iface = chosen_interface(router->api(), name, status);
    if (!iface)
        return std::nullopt;
    return InterfaceSession{std::move(*router), *iface};
}

std::optional<WgInterface> chosen_interface(RouterApi &api, const QString &name, int *status)
{
    const RouterRead<std::optional<WgInterface>> found = find_wg_interface(api, name);
    if (!found.ok)
        *status = router_fail(QStringLiteral("reading the interface failed: ") + failure_text(found), found.reason);
    else if (!found.value)
        *status = fail(exit_status::not_found, QStringLiteral("the router has no WireGuard interface %1").arg(name));
    return found.value;
}


QString described_peer(const WgPeer &peer)
{
    return QStringLiteral("%1 (%2, %3)")
        .arg(peer.name.isEmpty() ? QStringLiteral("<no name>") : peer.name, peer.allowed_address.text, peer.public_key);
}

std::optional<QString> one_peer(const CommandLine &line)
{
    if (line.parser.values(QStringLiteral("peer")).size() > 1) {
        line.usage_error(QStringLiteral("--peer names one peer here (enable, disable and remove take several)"));
        return std::nullopt;
    }
    return line.required(QStringLiteral("peer"));
}

std::optional<QStringList> peer_names(const CommandLine &line)
{
    QStringList names;
    for (const QString &given : line.parser.values(QStringLiteral("peer")))
        names << given.trimmed();
    if (names.isEmpty() || names.contains(QString())) {
        line.usage_error(QStringLiteral("--peer is required, and each one names a peer"));
        return std::nullopt;
    }
    return names;
}

std::optional<QList<PeerChoice>> chosen_peers(RouterApi &api, const QString &iface, const QStringList &wanted,
                                              int *status, QStringList *missing)
{
    const RouterRead<QList<PeerChoice>> choices = find_peers(api, iface, wanted);
    if (!choices.ok) {
        *status = router_fail(QStringLiteral("reading the peers failed: ") + failure_text(choices), choices.reason);
        return std::nullopt;
    }
    QList<PeerChoice> chosen;
    QSet<QString> ids;
    for (int i = 0; i < wanted.size(); ++i) {
        const QString &name = wanted[i];
        const PeerChoice &choice = choices.value[i];
        switch (choice.outcome) {
        case PeerChoice::Outcome::Found:
            // A peer named twice, by its name and its key say, is one peer.
            if (!ids.contains(choice.found.id))
                chosen.append(choice);
            ids.insert(choice.found.id);
            continue;
        case PeerChoice::Outcome::NotFound:
            if (missing) {
                missing->append(name);
                continue;
            }
            *status = fail(exit_status::not_found, QStringLiteral("no peer %1 on %2").arg(name, iface));
            break;
        case PeerChoice::Outcome::Ambiguous: {
            QString text = QStringLiteral("%1 peers on %2 are named %3; name one by its public key:")
                               .arg(choice.matches.size()).arg(iface, name);
            for (const WgPeer &peer : choice.matches)
                text += QStringLiteral("\n  ") + described_peer(peer);
            *status = fail(exit_status::usage, text, error_code::ambiguous);
            break;
        }
        case PeerChoice::Outcome::Failed: // each read once, above
            break;
        }
        return std::nullopt;
    }
    return chosen;
}

std::optional<PeerChoice> chosen_peer(RouterApi &api, const QString &iface, const QString &wanted, int *status,
                                      bool *missing)
{
    QStringList gone;
    const std::optional<QList<PeerChoice>> chosen = chosen_peers(api, iface, {wanted}, status, missing ? &gone : nullptr);
    if (missing)
        *missing = !gone.isEmpty();
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen->constFirst();
}

namespace {

QString field_word(PeerRefusal::Field field)
{
    switch (field) {
    case PeerRefusal::Field::Name:
        return QStringLiteral("name");
    case PeerRefusal::Field::Comment:
        return QStringLiteral("comment");
    case PeerRefusal::Field::Dns:
        return QStringLiteral("DNS servers");
    case PeerRefusal::Field::Address:
        break;
    }
    return QStringLiteral("address");
}

} // namespace

QString refusal_text(const PeerRefusal &refusal, const QString &iface)
{
    using Reason = PeerRefusal::Reason;
    switch (refusal.reason) {
    case Reason::None:
        break;
    case Reason::NameTaken:
        return QStringLiteral("a peer of %1 is named %2 already: names stay unique").arg(iface, refusal.value);
    case Reason::ControlCharacter:
        return QStringLiteral("the %1 holds a control character or a line break (%2), which is not allowed")
            .arg(field_word(refusal.field), refusal.value);
    case Reason::TooLong:
        return QStringLiteral("the %1 is longer than %2 characters").arg(field_word(refusal.field)).arg(refusal.limit);
    case Reason::SeparatorInName:
        return QStringLiteral("the name %1 contains '%2', which ends a name kept first in the comment on %3")
            .arg(refusal.value, refusal.network, iface);
    case Reason::NotAnAddress:
        return QStringLiteral("'%1' is not an IPv4 or IPv6 address or network").arg(refusal.value);
    case Reason::NotDnsServer:
        return QStringLiteral("the DNS server '%1' is not an IPv4 or IPv6 address").arg(refusal.value);
    case Reason::NoSuchFamily:
        return QStringLiteral("%2 has no address of the same family (IPv4 or IPv6) as the address %1").arg(refusal.value, iface);
    case Reason::WrongPrefix:
        return QStringLiteral("the prefix of the address %1 is neither that of %2, the subnet of %3, nor a single host's")
            .arg(refusal.value, refusal.subnet, iface);
    case Reason::OutsideSubnet:
        return QStringLiteral("the address %1 is not inside %2, the subnet of %3").arg(refusal.value, refusal.subnet, iface);
    case Reason::NetworkAddress:
        return QStringLiteral("the address %1 is the network address of %2, not a client's").arg(refusal.value, refusal.subnet);
    case Reason::BroadcastAddress:
        return QStringLiteral("the address %1 is, or includes, the broadcast address of %2, not a client's")
            .arg(refusal.value, refusal.subnet);
    case Reason::RouterAddress:
        return QStringLiteral("the address %1 is, or includes, the router's own address on %2").arg(refusal.value, iface);
    case Reason::HeldByPeer:
        return QStringLiteral("the address %1 already belongs to the peer %2 on %3").arg(refusal.value, refusal.other, iface);
    case Reason::RoutedByPeer:
        return QStringLiteral("the address %1 overlaps %2, which the peer %3 routes on %4")
            .arg(refusal.value, refusal.network, refusal.other, iface);
    case Reason::SecondHost:
        return QStringLiteral("the address %1 is a second one in %2: a client has one address of each family")
            .arg(refusal.value, refusal.subnet);
    }
    return QString();
}

QString refusal_code(const PeerRefusal &refusal)
{
    using Reason = PeerRefusal::Reason;
    const bool another_peers = refusal.reason == Reason::NameTaken || refusal.reason == Reason::HeldByPeer
                               || refusal.reason == Reason::RoutedByPeer;
    return another_peers ? error_code::conflict : error_code::usage;
}

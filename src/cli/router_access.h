#pragma once

// The router a command talks to: --host, --port, --tls and --user, the
// defaults from the window's settings, the password from its sources in
// turn, and a certificate pin when one is stored for the host and port.

#include "peer_choice.h"
#include "peer_rules.h"
#include "routeros_client.h"
#include "router_view.h"
#include "stored_settings.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CommandLine;

// --host and --port, the port's help saying its default.
void add_address_options(CommandLine &line, const QString &port_help);

// Where the router is: --host and --port, else PEERLOOM_HOST and
// PEERLOOM_PORT, else the window's last connection to that host (by `user`
// when one is given), else its last connection. Its port is taken only when
// it was over TLS as the command is (`tls_asked`, or the remembered
// connection's own); else 8729. No value: the usage error was printed (a
// port that is no port, no router named or remembered) and `status` is the
// status to end with; nothing was sent.
struct RouterAddress {
    QString host;
    int port = 0;
    bool tls = false;
    StoredConnection stored; // the remembered connection the defaults came from
};
std::optional<RouterAddress> router_address(const CommandLine &line, const QSettings &settings,
                                           const QList<StoredConnection> &remembered, bool tls_asked,
                                           const std::optional<QString> &user, int *status);

// The router options: the address, --tls, --user, the password's sources
// and --timeout. Also says in the command's help where the password comes
// from.
void add_router_options(CommandLine &line);
// --yes, for the commands that change or remove what is there. A dry run
// asks nothing.
void add_yes_option(CommandLine &line);
// The router options, --iface and --peer, and with `with_yes` --yes.
void add_peer_options(CommandLine &line, bool with_yes = true);

// Whether a confirmation can be had: --yes, or a terminal to ask on. When it
// cannot, the usage error is printed.
bool can_confirm(const CommandLine &line, const QString &what);
// --yes, else the question asked on the terminal.
bool confirmed(const CommandLine &line, const QString &question);

struct RouterSession {
    RouterConnection connection;
    QString host; // as the user reaches it, for the endpoint
    std::unique_ptr<ApiPool::Action> action; // the command's, when it is one action

    RouterApi &api() const { return *connection.api; }
};

// Connects and logs in. The rest of the command is one user action (one
// time budget) unless `one_action` is false. No value: the failure was
// printed and `status` is the status to end with.
std::optional<RouterSession> open_router(const CommandLine &line, int *status, bool one_action = true);

struct InterfaceSession {
    RouterSession router;
    WgInterface iface;
};
// open_router, then the interface named `name` as chosen_interface reads it.
// No value: the failure was printed and `status` is the status to end with.
std::optional<InterfaceSession> open_interface(const CommandLine &line, const QString &name, int *status);

// The interface named `name`. No value: the failure was printed and `status`
// is the status to end with.
std::optional<WgInterface> chosen_interface(RouterApi &api, const QString &name, int *status);

// A peer for the user: its name, address and public key.
QString described_peer(const WgPeer &peer);

// The --peer a command that works on one peer takes; no value: the usage
// error was printed (none given, or several).
std::optional<QString> one_peer(const CommandLine &line);
// The --peer values of a command that takes several, in order; no value:
// the usage error was printed (none given, or an empty one).
std::optional<QStringList> peer_names(const CommandLine &line);

// The peers `wanted` names on the interface, from one read of its peers:
// each its public key, or the only peer with that name; a peer named twice
// comes once. No value: the failure was printed (the first name that is not
// there or that several peers have) and `status` is the status to end with;
// when `missing` is given, a name that is not there only goes in it.
std::optional<QList<PeerChoice>> chosen_peers(RouterApi &api, const QString &iface, const QStringList &wanted,
                                              int *status, QStringList *missing = nullptr);
// The same for one peer; with `missing` given, a peer that is not there only sets it.
std::optional<PeerChoice> chosen_peer(RouterApi &api, const QString &iface, const QString &wanted, int *status,
                                      bool *missing = nullptr);

// Why the rules refuse a name or an address on the interface `iface`, in
// English: what the command line says before it ends with the usage status.
QString refusal_text(const PeerRefusal &refusal, const QString &iface);
// Its code in a JSON failure: "conflict" when another peer has the name or
// the address, else "usage".
QString refusal_code(const PeerRefusal &refusal);

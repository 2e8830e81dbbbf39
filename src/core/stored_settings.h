#pragma once

// The connection settings remembered between runs, shared by the window and
// the command line: the platform's settings store (organisation "KESTOVA",
// application "Peerloom") and, for the passwords, the credential store, one
// entry per router and user.
//
// The keys host, port, tls, user and remember always hold the most recent
// connection, as the earlier versions that remembered one router wrote them;
// the array "routers" holds every router connected to, most recent first.

#include <QList>
#include <QSettings>
#include <QString>

#include <functional>

class CredentialStore;
class QObject;
struct CredentialResult;

// The program's settings store. (Returned in place: QSettings cannot move.)
QSettings program_settings();

struct StoredConnection {
    QString host = QStringLiteral("192.168.5.1");
    int port = 8728; // not clamped: the window's spin box clamps it
    bool tls = false;
    QString user = QStringLiteral("admin");
    bool remember = false;
    QString password; // only when `remember`: the credential store's, else the old clear-text key's
    bool ssl_verify = true;
    bool saved = false; // a connection was remembered: `host` is not only the default
};

// How many routers are remembered; connecting to one more forgets the oldest.
constexpr int remembered_routers_limit = 20;

// The same router and user: host, port and user alike (TLS and the
// "remember" choice are what was chosen for it).
bool same_router(const StoredConnection &a, const StoredConnection &b);

// The most recent connection, with the defaults for what was not remembered;
// a port that is not a number reads as 8728. `password` stays empty: a store
// that does not answer takes its whole time-out, and a caller may not need it.
StoredConnection read_stored_connection(const QSettings &settings);
// Every router connected to, most recent first (the most recent connection
// heads the list even when an earlier version wrote it); passwords empty.
QList<StoredConnection> read_remembered_routers(const QSettings &settings);
// `routers` with `connection` first and no other entry for the same router,
// cut to the limit.
QList<StoredConnection> remembered_first(QList<StoredConnection> routers,
                                         const StoredConnection &connection);

// The credential store's entry for the password of one router and user.
CredentialStore router_password_store(const StoredConnection &router);

// The password an earlier version kept in clear, when remembered: it stands
// in until the credential store answers, and when the store fails.
QString read_clear_text_password(const QSettings &settings);
// The remembered password of `router`: its entry in the credential store,
// else, for the connection an earlier version remembered, that version's
// entry or clear-text key; empty when nothing is remembered.
QString read_stored_password(const QSettings &settings, const StoredConnection &router);
// The same without waiting: `found` gets the password from the credential
// store on `context`'s thread when the store has one (never when it has none,
// fails, or `context` is gone by then). The clear-text key is not read.
void read_stored_password_later(const QSettings &settings, const StoredConnection &router,
                                QObject *context, std::function<void(const QString &)> found);

// Remembers the connection as the most recent one: host, port, TLS, user and
// the "remember" choice, also in the list of routers; the password goes to the
// router's entry in the credential store when remembered and is removed from
// it when not, and never stays in clear text in the settings. The password an
// earlier version remembered for another router moves to that router's entry.
// `ssl_verify` is the user's to set and is not written. Returns the credential
// store's answer for this connection's password.
CredentialResult write_stored_connection(QSettings &settings, const StoredConnection &connection);

#pragma once

// The connection settings remembered between runs, shared by the window and
// the command line: the platform's settings store (organisation "KESTOVA",
// application "Peerloom") and, for the password, the credential store.

#include <QSettings>
#include <QString>

class CredentialStore;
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

// What was remembered, with the defaults for what was not; a port that is
// not a number reads as 8728.
StoredConnection read_stored_connection(const QSettings &settings, const CredentialStore &store);
// The same without asking the credential store: `password` stays empty. For
// a caller that may not need the password, since a store that does not
// answer takes its whole time-out.
StoredConnection read_stored_connection(const QSettings &settings);
// The password an earlier version kept in clear, when remembered: it stands
// in until the credential store answers, and when the store fails.
QString read_clear_text_password(const QSettings &settings);
// The remembered password: the credential store's, else the old clear-text
// key's; empty when nothing is remembered.
QString read_stored_password(const QSettings &settings, const CredentialStore &store);

// Remembers host, port, TLS, user and the "remember" choice; the password
// goes to the credential store when remembered and is removed from it when
// not, and never stays in clear text in the settings. `ssl_verify` is the
// user's to set and is not written. Returns the credential store's answer.
CredentialResult write_stored_connection(QSettings &settings, const CredentialStore &store,
                                         const StoredConnection &connection);

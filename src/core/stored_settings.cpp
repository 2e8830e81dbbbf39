#include "stored_settings.h"

#include "credential_store.h"

namespace {

const QString HOST = QStringLiteral("host");
const QString PORT = QStringLiteral("port");
const QString TLS = QStringLiteral("tls");
const QString USER = QStringLiteral("user");
const QString REMEMBER = QStringLiteral("remember");
const QString PASSWORD = QStringLiteral("password");
const QString SSL_VERIFY = QStringLiteral("ssl_verify");

} // namespace

QSettings program_settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KESTOVA"),
                     QStringLiteral("Peerloom"));
}

StoredConnection read_stored_connection(const QSettings &settings)
{
    const StoredConnection defaults;
    StoredConnection stored;
    stored.host = settings.value(HOST, defaults.host).toString();
    stored.saved = settings.contains(HOST);
    bool is_number = false;
    stored.port = settings.value(PORT, defaults.port).toInt(&is_number);
    if (!is_number)
        stored.port = defaults.port;
    stored.tls = settings.value(TLS, defaults.tls).toBool();
    stored.user = settings.value(USER, defaults.user).toString();
    stored.remember = settings.value(REMEMBER, defaults.remember).toBool();
    stored.ssl_verify = settings.value(SSL_VERIFY, defaults.ssl_verify).toBool();
    return stored;
}

QString read_clear_text_password(const QSettings &settings)
{
    return settings.value(REMEMBER, false).toBool() ? settings.value(PASSWORD, QString()).toString()
                                                    : QString();
}

QString read_stored_password(const QSettings &settings, const CredentialStore &store)
{
    if (!settings.value(REMEMBER, false).toBool())
        return QString();
    // A password kept in clear by an earlier version is still honoured
    // until the next save replaces it; so is the store being unreachable.
    const CredentialRead kept = store.read();
    return kept.password ? *kept.password : read_clear_text_password(settings);
}

StoredConnection read_stored_connection(const QSettings &settings, const CredentialStore &store)
{
    StoredConnection stored = read_stored_connection(settings);
    stored.password = read_stored_password(settings, store);
    return stored;
}

CredentialResult write_stored_connection(QSettings &settings, const CredentialStore &store,
                                         const StoredConnection &connection)
{
    settings.setValue(HOST, connection.host);
    settings.setValue(PORT, connection.port);
    settings.setValue(TLS, connection.tls);
    settings.setValue(USER, connection.user);
    settings.setValue(REMEMBER, connection.remember);
    // A store that fails or does not answer loses the remembered password,
    // never the connection; the password is never written in clear.
    const CredentialResult kept =
        connection.remember ? store.write(connection.password) : store.remove();
    settings.setValue(PASSWORD, QString());
    settings.sync();
    return kept;
}

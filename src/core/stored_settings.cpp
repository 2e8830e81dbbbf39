#include "stored_settings.h"

#include "credential_store.h"

#include <QObject>

#include <algorithm>

#include <optional>

namespace {

const QString HOST = QStringLiteral("host");
const QString PORT = QStringLiteral("port");
const QString TLS = QStringLiteral("tls");
const QString USER = QStringLiteral("user");
const QString REMEMBER = QStringLiteral("remember");
const QString PASSWORD = QStringLiteral("password");
const QString SSL_VERIFY = QStringLiteral("ssl_verify");
const QString ROUTERS = QStringLiteral("routers");
const QString ROUTERS_SIZE = QStringLiteral("routers/size");

// One connection's keys under `prefix` ("" for the most recent, "routers/N/"
// for an entry of the list).
StoredConnection read_connection(const QSettings &settings, const QString &prefix)
{
    const StoredConnection defaults;
    StoredConnection stored;
    stored.host = settings.value(prefix + HOST, defaults.host).toString();
    stored.saved = settings.contains(prefix + HOST);
    bool is_number = false;
    stored.port = settings.value(prefix + PORT, defaults.port).toInt(&is_number);
    if (!is_number)
        stored.port = defaults.port;
    stored.tls = settings.value(prefix + TLS, defaults.tls).toBool();
    stored.user = settings.value(prefix + USER, defaults.user).toString();
    stored.remember = settings.value(prefix + REMEMBER, defaults.remember).toBool();
    stored.ssl_verify = settings.value(SSL_VERIFY, defaults.ssl_verify).toBool();
    return stored;
}

void write_connection(QSettings &settings, const StoredConnection &connection)
{
    settings.setValue(HOST, connection.host);
    settings.setValue(PORT, connection.port);
    settings.setValue(TLS, connection.tls);
    settings.setValue(USER, connection.user);
    settings.setValue(REMEMBER, connection.remember);
}

// Whether `router` is the connection an earlier version remembered, whose
// password may still be in that version's single entry or clear-text key.
bool is_single_connection(const QSettings &settings, const StoredConnection &router)
{
    const StoredConnection single = read_stored_connection(settings);
    return single.saved && single.remember && same_router(single, router);
}

// The password an earlier version remembered for the router its keys name
// moves to that router's own entry before the keys name another: once, when
// this version saves for the first time or a clear-text password is left.
// A store that fails leaves it where it was.
void move_single_password(QSettings &settings, const StoredConnection &connection)
{
    const StoredConnection single = read_stored_connection(settings);
    const QString clear_text = read_clear_text_password(settings);
    if (!single.saved || !single.remember || (settings.contains(ROUTERS_SIZE) && clear_text.isEmpty()))
        return;
    const CredentialStore single_store;
    if (!same_router(single, connection)) {
        const CredentialRead kept = single_store.read();
        if (!kept.ok)
            return;
        const std::optional<QString> password =
            kept.password ? kept.password
                          : (clear_text.isEmpty() ? std::nullopt : std::optional<QString>(clear_text));
        if (password && !router_password_store(single).write(*password).ok)
            return;
    }
    single_store.remove();
}

} // namespace

QSettings program_settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KESTOVA"),
                     QStringLiteral("Peerloom"));
}

// Joined, not formatted: a user name may hold "%1".
CredentialStore router_password_store(const StoredConnection &router)
{
    return CredentialStore(QStringLiteral("router-password/") + router.user + QLatin1Char('@')
                           + router.host + QLatin1Char(':') + QString::number(router.port));
}

bool same_router(const StoredConnection &a, const StoredConnection &b)
{
    return a.host == b.host && a.port == b.port && a.user == b.user;
}

StoredConnection read_stored_connection(const QSettings &settings)
{
    return read_connection(settings, QString());
}

QList<StoredConnection> read_remembered_routers(const QSettings &settings)
{
    QList<StoredConnection> routers;
    const int size = settings.value(ROUTERS_SIZE, 0).toInt();
    for (int i = size; i >= 1; --i) { // oldest first, so each one read moves to the front
        const StoredConnection router =
            read_connection(settings, ROUTERS + QLatin1Char('/') + QString::number(i) + QLatin1Char('/'));
        if (router.saved && !router.host.isEmpty())
            routers = remembered_first(routers, router);
    }
    const StoredConnection latest = read_stored_connection(settings);
    if (latest.saved)
        routers = remembered_first(routers, latest);
    return routers;
}

QList<StoredConnection> remembered_first(QList<StoredConnection> routers,
                                         const StoredConnection &connection)
{
    routers.erase(std::remove_if(routers.begin(), routers.end(),
                                 [&connection](const StoredConnection &router) {
                                     return same_router(router, connection);
                                 }),
                  routers.end());
    routers.prepend(connection);
    routers.erase(routers.begin() + qMin(routers.size(), remembered_routers_limit), routers.end());
    return routers;
}

QString read_clear_text_password(const QSettings &settings)
{
    return settings.value(REMEMBER, false).toBool() ? settings.value(PASSWORD, QString()).toString()
                                                    : QString();
}

QString read_stored_password(const QSettings &settings, const StoredConnection &router)
{
    if (!router.remember)
        return QString();
    const CredentialRead own = router_password_store(router).read();
    if (own.password)
        return *own.password;
    if (!is_single_connection(settings, router))
        return QString();
    // An earlier version's password is honoured until the next save moves
    // it; so is its clear-text key while the store is unreachable.
    const CredentialRead single = CredentialStore().read();
    return single.password ? *single.password : read_clear_text_password(settings);
}

void read_stored_password_later(const QSettings &settings, const StoredConnection &router,
                                QObject *context, std::function<void(const QString &)> found)
{
    if (!router.remember)
        return;
    const bool single = is_single_connection(settings, router);
    router_password_store(router).read_later(context, [context, single, found](const CredentialRead &own) {
        if (own.password)
            found(*own.password);
        else if (single)
            CredentialStore().read_later(context, [found](const CredentialRead &kept) {
                if (kept.password)
                    found(*kept.password);
            });
    });
}

CredentialResult write_stored_connection(QSettings &settings, const StoredConnection &connection)
{
    move_single_password(settings, connection);
    const QList<StoredConnection> before = read_remembered_routers(settings);
    const QList<StoredConnection> routers = remembered_first(before, connection);
    settings.remove(ROUTERS);
    settings.beginWriteArray(ROUTERS, routers.size());
    for (int i = 0; i < routers.size(); ++i) {
        settings.setArrayIndex(i);
        write_connection(settings, routers.at(i));
    }
    settings.endArray();
    write_connection(settings, connection);
    // A router forgotten for being the oldest takes its password with it.
    for (const StoredConnection &router : before)
        if (router.remember && std::none_of(routers.cbegin(), routers.cend(), [&router](const StoredConnection &kept) {
                return same_router(kept, router);
            }))
            router_password_store(router).remove();
    // A store that fails or does not answer loses the remembered password,
    // never the connection; the password is never written in clear.
    const CredentialResult kept =
        connection.remember ? router_password_store(connection).write(connection.password)
                            : router_password_store(connection).remove();
    settings.setValue(PASSWORD, QString());
    settings.sync();
    return kept;
}

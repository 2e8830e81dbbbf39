// The real client against the real simulator over loopback sockets: the three
// transports, every way a connection fails as the user will see it, and the
// connection healing itself after the router misbehaves.

#include "connection_error_texts.h"
#include "connection_errors.h"
#include "peer_ops.h"
#include "router_sim.h"
#include "routeros_client.h"
#include "tls_material.h"

#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Every failure text from connect_router starts with this prefix, so the tests check it with
// startsWith and match only the part after it.
const QString prefix = QStringLiteral("Неуспешна връзка към рутера: ");
const QString password = QStringLiteral("s3cret");
const QString loopback = QStringLiteral("127.0.0.1");
const QString localhost = QStringLiteral("localhost");
// The simulator keeps one table per path; adds_sent and lost_remove_or_set_reply_is_looked_up
// recognise a command by this peer path with the verb appended after a slash.
const QString wg_interfaces = QStringLiteral("/interface/wireguard");
const QString wg_peers = QStringLiteral("/interface/wireguard/peers");
// key_a is the key the tests add as a new peer; key_b already belongs to wg0 and to the one seeded
// peer on wg1, so an added key_a is always distinguishable from the seeded data.
const QString key_a = QStringLiteral("YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWE=");
const QString key_b = QStringLiteral("YmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmI=");
// Short enough for the cases that must time out; loopback needs far less.
const Timeouts brief{1000, 1000, 1000};

using namespace connection_error;

using Arm = std::function<void(RouterSim &)>;

// Each value picks one branch of the switch in connect_failures that provokes that failure for
// real, either from a bare QTcpServer, the simulator, or a name lookup.
enum class Failure { ClosedPort, Silent, WrongPassword, NotApi, Foreign, Unresolvable };
// Presented pins the fingerprint of the simulator's own certificate, Other pins a made-up
// fingerprint, and None passes an empty pin.
enum class Pin { None, Presented, Other }; // which fingerprint is pinned

// The failure text of a router call, or a null text when it succeeded.
QString read_failure(RouterApi &api, const QString &path)
{
    // The records read_all returns are discarded; only a RouterError is caught, so any other
    // exception still propagates to the test.
    try {
        api.read_all(path);
    } catch (const RouterError &error) {
        return error.text();
    }
    // A null QString, not merely an empty one, so callers can test isNull() to tell success from a
    // failure text.
    return QString();
}

} // namespace

// The metatype declarations let QTest::addColumn and QFETCH carry these types, including the
// std::function used to arm the simulator per row.
Q_DECLARE_METATYPE(RouterSim::Transport)
Q_DECLARE_METATYPE(Arm)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(FailureCause)
Q_DECLARE_METATYPE(Pin)

class TestRouterAccess : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls cleanup after every test function, so no connection or listening simulator
    // survives into the next row.
    void cleanup();

    void transports_data();
    void transports();
    void connect_failures_data();
    void connect_failures();
    void login_data();
    void login();
    void empty_reply_data();
    void empty_reply();
    void heals_after_the_router_hangs_up_data();
    void heals_after_the_router_hangs_up();
    void lost_add_reply_is_looked_up_data();
    void lost_add_reply_is_looked_up();
    void lost_remove_or_set_reply_is_looked_up_data();
    void lost_remove_or_set_reply_is_looked_up();
    void broken_replies_data();
    void broken_replies();
    void router_gone_and_back();
    void a_failed_reconnection_ends_the_action();
    void one_budget_per_action();

private:
    // A simulator with two interfaces, one of them holding one peer.
    bool start(RouterSim::Options options = RouterSim::Options());
    // Connects to the simulator and keeps the connection; the failure text, or
    // a null text on success.
    QString connect_to(const QString &host, const QString &typed_password, bool use_ssl,
                       bool ssl_verify, const Timeouts &timeouts = Timeouts(),
                       const QString &pin = QString());
    // Counts every peer add the simulator received, across all connections, to prove an add is
    // never resent after its reply was lost.
    int adds_sent() const;
    // Only valid after a successful connect_to; after a failed one connection.api is empty.
    RouterApi &api() { return *connection.api; }

    // Owned here so a test can destroy it mid-test to take the router away, as
    // router_gone_and_back does.
    std::unique_ptr<RouterSim> sim;
    // Replaced only when connect_to succeeds, and reset by cleanup, so after a failed connect it
    // still holds no api.
    RouterConnection connection;
    // Written only on failure, so it is stale after a successful connect_to.
    FailureReason connect_failure; // of connect_to's last failure
};

// The caller's options.password is always overwritten with the shared password; a false return
// leaves sim set, so callers can print sim->error().
bool TestRouterAccess::start(RouterSim::Options options)
{
    options.password = password;
    sim = std::make_unique<RouterSim>(options);
    if (!sim->start())
        return false;
    // Seeded so that tests can count: two interfaces for list_wg_interfaces, one peer on wg1, and
    // none on wg0, so a print of wg0's peers finds nothing.
    sim->add_item(wg_interfaces, {{QStringLiteral("name"), QStringLiteral("wg0")},
                                  {QStringLiteral("public-key"), key_b},
                                  {QStringLiteral("listen-port"), QStringLiteral("13231")}});
    sim->add_item(wg_interfaces, {{QStringLiteral("name"), QStringLiteral("wg1")}});
    sim->add_item(wg_peers, {{QStringLiteral("interface"), QStringLiteral("wg1")},
                             {QStringLiteral("public-key"), key_b},
                             {QStringLiteral("allowed-address"), QStringLiteral("10.1.0.2/32")}});
    return true;
}

// Always logs in as admin on the current simulator's port, so start must have run first; a thrown
// RouterError becomes the returned text plus connect_failure.
QString TestRouterAccess::connect_to(const QString &host, const QString &typed_password,
                                     bool use_ssl, bool ssl_verify, const Timeouts &timeouts,
                                     const QString &pin)
{
    try {
        connection = connect_router(host, QStringLiteral("admin"), typed_password, sim->port(),
                                    use_ssl, ssl_verify, timeouts, pin);
    } catch (const RouterError &error) {
        connect_failure = error.reason();
        return error.text();
    }
    return QString();
}

int TestRouterAccess::adds_sent() const
{
    int adds = 0;
    for (const QStringList &words : sim->received())
        adds += words.value(0) == wg_peers + QStringLiteral("/add");
    return adds;
}

void TestRouterAccess::cleanup()
{
    // The connection is dropped first, then the simulator, so the client side never outlives the
    // router it was talking to inside a test.
    connection = RouterConnection();
    sim.reset();
}

// certificate_host names the host the simulator's certificate is made for, empty meaning the
// simulator's default; trusted installs that certificate as a CA during the connect; host is what
// the client dials, localhost where a name must match the certificate and the bare loopback
// address where it cannot.
void TestRouterAccess::transports_data()
{
    QTest::addColumn<RouterSim::Transport>("transport");
    QTest::addColumn<QString>("certificate_host");
    QTest::addColumn<bool>("use_ssl");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<Pin>("pin");
    QTest::addColumn<bool>("accepted");
    using T = RouterSim::Transport;
    // Plain transport ignores every TLS setting and is always accepted.
    QTest::newRow("plain") << T::Plain << QString() << false << false << false << loopback
                           << Pin::None << true;
    QTest::newRow("certificate, verified and trusted")
        << T::Tls << localhost << true << true << true << localhost << Pin::None << true;
    // Trusted but issued for another name, so verification rejects it on the host mismatch alone.
    QTest::newRow("certificate for another host, verified")
        << T::Tls << QStringLiteral("router.example") << true << true << true << localhost
        << Pin::None << false;
    QTest::newRow("untrusted certificate, verified")
        << T::Tls << localhost << true << true << false << localhost << Pin::None << false;
    QTest::newRow("untrusted certificate, verification off")
        << T::Tls << localhost << true << false << false << loopback << Pin::None << true;
    // Anonymous DH presents no certificate, so it can only be accepted with verification off and
    // no pin.
    QTest::newRow("no certificate (anonymous DH), verification off")
        << T::TlsAnonymous << QString() << true << false << false << loopback << Pin::None << true;
    QTest::newRow("no certificate (anonymous DH), verified")
        << T::TlsAnonymous << QString() << true << true << false << localhost << Pin::None << false;
    // A pinned certificate is trusted for itself, exactly that one, whatever else is set.
    QTest::newRow("untrusted certificate, verified, pinned")
        << T::Tls << localhost << true << true << false << localhost << Pin::Presented << true;
    QTest::newRow("certificate for another host, verified, pinned")
        << T::Tls << QStringLiteral("router.example") << true << true << false << localhost
        << Pin::Presented << true;
    // A pin that does not match rejects even a certificate that verifies and is trusted.
    QTest::newRow("trusted certificate, verified, another one pinned")
        << T::Tls << localhost << true << true << true << localhost << Pin::Other << false;
    QTest::newRow("untrusted certificate, verification off, another one pinned")
        << T::Tls << localhost << true << false << false << loopback << Pin::Other << false;
    QTest::newRow("no certificate (anonymous DH), verification off, one pinned")
        << T::TlsAnonymous << QString() << true << false << false << loopback << Pin::Other
        << false;
}

// A connection that works carries reads and writes; one that must not be
// trusted fails in the TLS handshake and leaves no connection behind.
void TestRouterAccess::transports()
{
    QFETCH(RouterSim::Transport, transport);
    QFETCH(QString, certificate_host);
    QFETCH(bool, use_ssl);
    QFETCH(bool, verify);
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(Pin, pin);
    QFETCH(bool, accepted);

    RouterSim::Options options;
    options.transport = transport;
    // An empty column keeps whatever certificate host the simulator uses by default.
    if (!certificate_host.isEmpty())
        options.certificate_host = certificate_host;
    QVERIFY2(start(options), qPrintable(sim->error()));
    const QSslCertificate certificate(sim->certificate_pem(), QSsl::Pem);
    // "AB:CD" followed by thirty ":00" gives 32 colon-separated hex pairs, the shape of a
    // fingerprint, differing from the simulator's certificate fingerprint at least in its leading
    // pairs.
    const QString other = QStringLiteral("AB:CD") + QStringLiteral(":00").repeated(30);
    const QString pinned = pin == Pin::Presented ? certificate_fingerprint(certificate)
                           : pin == Pin::Other   ? other
                                                 : QString();
    QString text;
    {
        // TrustedCa lives only in this block; the check after it shows the certificate is gone
        // from the default CA set, so a trusted row cannot leak trust into later rows.
        std::unique_ptr<TrustedCa> trust;
        if (trusted)
            trust = std::make_unique<TrustedCa>(certificate);
        text = connect_to(host, password, use_ssl, verify, Timeouts(), pinned);
    }
    QVERIFY(!QSslConfiguration::defaultConfiguration().caCertificates().contains(certificate));

    if (!accepted) {
        // Every refused transport row fails inside the handshake, never later at login.
        QVERIFY2(text.startsWith(prefix + QStringLiteral("TLS handshake failed")), qPrintable(text));
        // With an anonymous transport there is no fingerprint to name, so the text carries
        // "presented none" in its place.
        if (pin == Pin::Other) // both fingerprints named, the one presented and the one pinned
            QVERIFY2(text.contains(other) && text.contains(transport == RouterSim::Transport::Tls
                                                               ? certificate_fingerprint(certificate)
                                                               : QStringLiteral("presented none")),
                     qPrintable(text));
        // connect_to left the member at cleanup's reset value, so a refused handshake leaves no
        // api to use by accident.
        QVERIFY(!connection.api);
        return;
    }
    QVERIFY2(text.isNull(), qPrintable(text));
    // One read and one write over the accepted transport: 2 seeded interfaces, then the seeded
    // peer count goes from 1 to 2.
    QCOMPARE(list_wg_interfaces(api()).value.size(), 2);
    const auto added = add_peer_to_router(api(), QStringLiteral("wg0"), key_a,
                                          QStringLiteral("10.0.0.2/32"), QStringLiteral("phone"));
    QVERIFY(added.ok());
    QCOMPARE(added.record.value(QStringLiteral("name")), QStringLiteral("phone"));
    QCOMPARE(sim->items(wg_peers).size(), 2);
    // Exactly one connection accepted shows the read and the write shared the first connection
    // without reconnecting.
    QCOMPARE(sim->connections_accepted(), 1);
}

void TestRouterAccess::connect_failures_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QByteArray>("foreign"); // what another service on the port answers
    QTest::addColumn<FailureCause>("cause");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("user_text");
    using C = FailureCause;
    // Each row names how the failure is made, the cause connect_router must report, and the title
    // and text the classifier must produce for the user.
    QTest::newRow("closed port") << Failure::ClosedPort << QByteArray() << C::Unreachable << unreachable_title
                                 << unreachable_text;
    QTest::newRow("listener that never answers")
        << Failure::Silent << QByteArray() << C::TimedOut << timeout_title << timeout_text;
    QTest::newRow("wrong password") << Failure::WrongPassword << QByteArray() << C::Credentials
                                    << credentials_title << credentials_text;
    QTest::newRow("HTTP instead of the API, then a close")
        << Failure::NotApi << QByteArray() << C::NotApi << no_api_title << no_api_text;
    QTest::newRow("HTTP instead of the API, the connection kept open")
        << Failure::Foreign << QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
        << C::NotApi << no_api_title << no_api_text;
    // The bytes are given with an explicit length of 7 so the embedded zero byte is kept rather
    // than ending the array.
    QTest::newRow("a TLS alert: TLS on the plain API's port")
        << Failure::Foreign << QByteArray("\x15\x03\x03\x00\x02\x02\x46", 7) << C::NotApi << no_api_title
        << no_api_text;
    QTest::newRow("an SSH greeting") << Failure::Foreign << QByteArrayLiteral("SSH-2.0-OpenSSH_9.2\r\n")
                                     << C::NotApi << no_api_title << no_api_text;
    // The literal is split after "\x03" because otherwise the hex escape would swallow the
    // following hex digits a, b and c.
    QTest::newRow("a short word that is no reply type")
        << Failure::Foreign << QByteArrayLiteral("\x03" "abc") << C::NotApi << no_api_title << no_api_text;
    QTest::newRow("name that does not resolve")
        << Failure::Unresolvable << QByteArray() << C::Unreachable << unreachable_title << unreachable_text;
}

// Each row of the classifier's table, reached from a real failure.
void TestRouterAccess::connect_failures()
{
    QFETCH(Failure, failure);
    QFETCH(QByteArray, foreign);
    QFETCH(FailureCause, cause);
    QFETCH(QString, title);
    QFETCH(QString, user_text);

    QString text;
    FailureReason reason;
    // If connect_router does not throw, text and reason keep their defaults and the prefix check
    // below fails the row.
    const auto attempt = [&](const QString &host, quint16 port, const Timeouts &timeouts) {
        try {
            connect_router(host, QStringLiteral("admin"), password, port, false, false, timeouts);
        } catch (const RouterError &error) {
            text = error.text();
            reason = error.reason();
        }
    };
    QTcpServer listener; // accepts nothing: the kernel completes the handshake, nobody answers
    switch (failure) {
    // Listening and then closing yields a local port that is known to be free, so the connect is
    // refused rather than left waiting.
    case Failure::ClosedPort: {
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const quint16 port = listener.serverPort();
        listener.close();
        attempt(loopback, port, brief);
        break;
    }
    // The listener listens but never accepts or reads, so the client connects and then waits out
    // the one-second brief timeouts.
    case Failure::Silent:
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        attempt(loopback, listener.serverPort(), brief);
        break;
    case Failure::WrongPassword:
        QVERIFY2(start(), qPrintable(sim->error()));
        // Goes through connect_to so the real simulator rejects the password, copying
        // connect_failure into reason for the shared checks below.
        text = connect_to(loopback, QStringLiteral("wrong"), false, false);
        reason = connect_failure;
        break;
    case Failure::NotApi:
        QVERIFY2(start(), qPrintable(sim->error()));
        sim->send_garbage_next(); // the /login gets an HTTP error page
        attempt(loopback, sim->port(), Timeouts());
        break;
    case Failure::Foreign:
        QVERIFY2(start(), qPrintable(sim->error()));
        sim->send_foreign_next(foreign);
        // Were it taken for a slow router, the brief wait would end in a time-out.
        attempt(loopback, sim->port(), brief);
        break;
    case Failure::Unresolvable:
        // .invalid never resolves; without a resolver the lookup fails locally.
        attempt(QStringLiteral("nonexistent.invalid"), 8728, Timeouts());
        break;
    }

    // Both the raw text and the cause are checked, then the classifier maps them to the title and
    // user text, keeping the raw text as details.
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    QVERIFY2(reason.cause == cause, qPrintable(text));
    const ErrorClassification classified = format_exception_message(text, reason);
    QVERIFY2(classified.title == title, qPrintable(text));
    QCOMPARE(classified.user_text, user_text);
    QCOMPARE(classified.details, text);
}

void TestRouterAccess::login_data()
{
    QTest::addColumn<RouterSim::Transport>("transport");
    QTest::addColumn<bool>("challenge");
    QTest::addColumn<QString>("typed_password");
    QTest::addColumn<bool>("accepted");
    using T = RouterSim::Transport;
    // Each row pairs a transport with the login style the simulator offers; only the wrong
    // password must fail, and with a credentials cause.
    QTest::newRow("plain-text login") << T::Plain << false << password << true;
    QTest::newRow("challenge login of a router before 6.43") << T::Plain << true << password << true;
    QTest::newRow("challenge login over TLS") << T::TlsAnonymous << true << password << true;
    QTest::newRow("challenge login, wrong password") << T::Plain << true << QStringLiteral("wrong")
                                                     << false;
}

void TestRouterAccess::login()
{
    QFETCH(RouterSim::Transport, transport);
    QFETCH(bool, challenge);
    QFETCH(QString, typed_password);
    QFETCH(bool, accepted);

    RouterSim::Options options;
    options.transport = transport;
    options.challenge_login = challenge;
    QVERIFY2(start(options), qPrintable(sim->error()));
    // TLS is used for any transport but Plain, and verification stays off so the anonymous
    // transport can be accepted.
    const QString text =
        connect_to(loopback, typed_password, transport != RouterSim::Transport::Plain, false);
    if (!accepted) {
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        QCOMPARE(connect_failure.cause, FailureCause::Credentials);
        QCOMPARE(format_exception_message(text, connect_failure).title, credentials_title);
        return;
    }
    QVERIFY2(text.isNull(), qPrintable(text));
    QCOMPARE(list_wg_interfaces(api()).value.size(), 2);
}

void TestRouterAccess::empty_reply_data()
{
    QTest::addColumn<bool>("empty_reply");
    // The simulator answers an empty print either with an !empty sentence or with a bare !done,
    // depending on this option.
    QTest::newRow("!empty (RouterOS 7.18 and later)") << true;
    QTest::newRow("bare !done (earlier versions)") << false;
}

// A print that finds nothing is an empty list either way, and the same
// connection carries on.
void TestRouterAccess::empty_reply()
{
    QFETCH(bool, empty_reply);
    RouterSim::Options options;
    options.empty_reply = empty_reply;
    QVERIFY2(start(options), qPrintable(sim->error()));
    QVERIFY(connect_to(loopback, password, false, false).isNull());

    // An empty print reads as an absent value, not a failure: nullopt for single values and empty
    // lists for lists.
    QCOMPARE(get_router_public_address(api()).value, std::optional<QString>());
    // wg0 has no peers in the seeded data, so this print finds nothing.
    QVERIFY(list_peers(api(), QStringLiteral("wg0")).ok);
    QVERIFY(list_peers(api(), QStringLiteral("wg0")).value.isEmpty());
    QCOMPARE(get_interface_address(api(), QStringLiteral("wg0")).value, std::optional<QString>());
    QVERIFY(get_existing_peer_ips(api(), QStringLiteral("wg0")).value.hosts.isEmpty());
    QCOMPARE(list_wg_interfaces(api()).value.size(), 2);
    // A single accepted connection shows that neither empty-reply form broke the connection or
    // made the client reconnect.
    QCOMPARE(sim->connections_accepted(), 1);
}

void TestRouterAccess::heals_after_the_router_hangs_up_data()
{
    QTest::addColumn<RouterSim::Transport>("transport");
    QTest::newRow("plain") << RouterSim::Transport::Plain;
    QTest::newRow("TLS") << RouterSim::Transport::Tls;
    QTest::newRow("anonymous TLS") << RouterSim::Transport::TlsAnonymous;
}

// The router closes the connection right after a complete reply (a reboot, an
// idle time-out): the next operation logs in again and succeeds.
void TestRouterAccess::heals_after_the_router_hangs_up()
{
    QFETCH(RouterSim::Transport, transport);
    RouterSim::Options options;
    options.transport = transport;
    QVERIFY2(start(options), qPrintable(sim->error()));
    QVERIFY(connect_to(loopback, password, transport != RouterSim::Transport::Plain, false).isNull());

    // The two seeded interfaces give two !re sentences plus the !done, so the simulator closes
    // right after the whole reply and the list still succeeds.
    sim->drop_connection_after(3); // two !re and the !done
    QCOMPARE(list_wg_interfaces(api()).value.size(), 2);
    // The close reaches the simulator asynchronously, so QTRY_COMPARE polls until it has counted
    // it.
    QTRY_COMPARE(sim->connections_closed(), 1);

    QCOMPARE(list_peers(api(), QStringLiteral("wg1")).value.size(), 1);
    // The second accepted connection is the reconnect and login that the next operation made on
    // its own.
    QCOMPARE(sim->connections_accepted(), 2);
}

void TestRouterAccess::lost_add_reply_is_looked_up_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("error");

    const QString add = wg_peers + QStringLiteral("/add");
    // Each Arm is a lambda copied into the row, capturing add by value so the path outlives this
    // data function.
    QTest::newRow("applied, then the connection reset")
        << Arm([add](RouterSim &s) { s.drop_before_reply_to_next(add); }) << true << QString();
    QTest::newRow("applied, then a word cut off")
        << Arm([add](RouterSim &s) { s.cut_word_next(add); }) << true << QString();
    // The router never applies this add, so the lookup on the new connection must report Failed
    // with the reader's error.
    QTest::newRow("not applied: a length of about 4 GiB in place of the reply")
        << Arm([add](RouterSim &s) { s.send_oversized_length_next(add); }) << false
        << QStringLiteral("exceeds the limit");
}

// An add whose reply is lost is never sent again: the peer list, read on the
// healed connection, tells whether the router applied it.
void TestRouterAccess::lost_add_reply_is_looked_up()
{
    QFETCH(Arm, arm);
    QFETCH(bool, applied);
    QFETCH(QString, error);
    QVERIFY2(start(), qPrintable(sim->error()));
    // brief makes the wait for the broken reply end after about one second.
    QVERIFY(connect_to(loopback, password, false, false, brief).isNull());
    // One peer is seeded, so this is 1, and the count afterwards is 2 only if the add was applied.
    const int peers_before = sim->items(wg_peers).size();

    arm(*sim);
    const PeerWrite written = add_peer_to_router(api(), QStringLiteral("wg0"), key_a,
                                       QStringLiteral("10.0.0.2/24"), QStringLiteral("phone"));

    // One add and two connections: the lost reply costs the connection, the lookup uses a new one,
    // and the add itself is not resent.
    QCOMPARE(adds_sent(), 1);
    QCOMPARE(sim->connections_accepted(), 2);
    QCOMPARE(sim->items(wg_peers).size(), peers_before + (applied ? 1 : 0));
    if (applied) {
        QCOMPARE(written.outcome, PeerWrite::Outcome::Added);
        QCOMPARE(written.record, sim->items(wg_peers).last());
        // written.record is compared to the simulator's stored item, and its allowed-address is
        // expected as /32 although /24 was passed in.
        QCOMPARE(written.record.value(QStringLiteral("allowed-address")), QStringLiteral("10.0.0.2/32"));
    } else {
        QCOMPARE(written.outcome, PeerWrite::Outcome::Failed);
        QVERIFY2(written.error.contains(error), qPrintable(written.error));
        QVERIFY(written.record.isEmpty());
    }
}

void TestRouterAccess::lost_remove_or_set_reply_is_looked_up_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("applied"); // the router applies it before the reply breaks

    QTest::newRow("remove applied, then the connection reset") << "remove" << true;
    QTest::newRow("remove not applied") << "remove" << false;
    QTest::newRow("set applied, then the connection reset") << "set" << true;
    QTest::newRow("set not applied") << "set" << false;
}

// A removal or a set whose reply is lost is not sent again: the peer, read on
// the healed connection, tells whether the router applied it.
void TestRouterAccess::lost_remove_or_set_reply_is_looked_up()
{
    QFETCH(QString, verb);
    QFETCH(bool, applied);
    QVERIFY2(start(), qPrintable(sim->error()));
    QVERIFY(connect_to(loopback, password, false, false, brief).isNull());
    // The id of the one seeded peer, the only record the remove or set can target.
    const QString id = sim->items(wg_peers).first().value(QStringLiteral(".id"));
    const QString command = wg_peers + QLatin1Char('/') + verb;
    // The connection reset only comes after the simulator has applied the command; the oversized
    // length takes the place of the reply and the change is not applied.
    if (applied)
        sim->drop_before_reply_to_next(command);
    else
        sim->send_oversized_length_next(command);

    bool ok = false;
    QString error;
    if (verb == QLatin1String("remove")) {
        const RouterResult removed = delete_peer_on_router(api(), id);
        ok = removed.ok;
        error = removed.error;
    } else {
        // Only the ok flag of a set is checked; the error text is checked for removals alone.
        ok = update_peer_on_router(api(), id, {{QStringLiteral("comment"), QStringLiteral("Офис")}}).ok;
    }

    // The reported outcome must match what the router really did, as found on the reconnected
    // connection.
    QCOMPARE(ok, applied);
    if (verb == QLatin1String("remove") && !applied)
        QVERIFY2(error.contains(QLatin1String("exceeds the limit")), qPrintable(error));
    int sent = 0;
    for (const QStringList &words : sim->received())
        sent += words.value(0) == command;
    // The command was sent exactly once over both connections, so a lost reply never leads to a
    // second removal or set.
    QCOMPARE(sent, 1);
    QCOMPARE(sim->connections_accepted(), 2);
}

void TestRouterAccess::broken_replies_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QString>("expected");
    // The one second in the text comes from brief's 1000 ms reply timeout.
    QTest::newRow("reply that never comes")
        << Arm([](RouterSim &s) { s.stall_next_reply(); }) << QStringLiteral("no reply within 1 s");
    QTest::newRow("HTTP instead of a reply")
        << Arm([](RouterSim &s) { s.send_garbage_next(); }) << QStringLiteral("invalid api reply");
    QTest::newRow("length of about 4 GiB")
        << Arm([](RouterSim &s) { s.send_oversized_length_next(); })
        << QStringLiteral("exceeds the limit");
    QTest::newRow("control byte in a length")
        << Arm([](RouterSim &s) { s.send_control_byte_next(); }) << QStringLiteral("control byte");
    QTest::newRow("!fatal in the middle of a print")
        << Arm([](RouterSim &s) { s.fatal_next(QStringLiteral("out of memory")); })
        << QStringLiteral("(!fatal): b'out of memory'");
    // One sentence is sent and then the connection closes, so the reply ends part-way through.
    QTest::newRow("connection closed inside a reply")
        << Arm([](RouterSim &s) { s.drop_connection_after(1); })
        << QStringLiteral("Connection closed by the router");
}

// Each broken reply is one clear failure of the client, an empty result of the
// operation above it, and costs that connection only.
void TestRouterAccess::broken_replies()
{
    QFETCH(Arm, arm);
    QFETCH(QString, expected);
    QVERIFY2(start(), qPrintable(sim->error()));
    QVERIFY(connect_to(loopback, password, false, false, brief).isNull());

    arm(*sim);
    // read_failure sees the raw error the client raised for the armed request.
    const QString text = read_failure(api(), wg_interfaces);
    QVERIFY2(text.contains(expected), qPrintable(text));
    // The following read reconnects and succeeds; the second accepted connection shows the broken
    // one was dropped.
    QCOMPARE(list_wg_interfaces(api()).value.size(), 2);
    QCOMPARE(sim->connections_accepted(), 2);

    // Armed again, the failure now reaches a high-level operation, which returns ok false instead
    // of throwing; the next operation costs exactly one more connection, making three.
    arm(*sim);
    QVERIFY(!list_wg_interfaces(api()).ok);
    QCOMPARE(list_peers(api(), QStringLiteral("wg1")).value.size(), 1);
    QCOMPARE(sim->connections_accepted(), 3);
}

// With nothing to reconnect to, every operation fails and says why; once
// the router is back on its port, the same handle works again.
void TestRouterAccess::router_gone_and_back()
{
    QVERIFY2(start(), qPrintable(sim->error()));
    QVERIFY(connect_to(loopback, password, false, false).isNull());
    // The port is kept so the second simulator can listen on the same one, letting the old handle
    // reconnect without being told anything.
    const quint16 port = sim->port();
    sim.reset();

    QVERIFY(!list_wg_interfaces(api()).ok);
    QVERIFY(!add_peer_to_router(api(), QStringLiteral("wg0"), key_a, QStringLiteral("10.0.0.2/32")).ok());
    // "*1" is any id; with nothing listening, the failure carries the system's refusal text.
    const RouterResult removed = delete_peer_on_router(api(), QStringLiteral("*1"));
    QVERIFY(!removed.ok);
    QVERIFY2(removed.error.contains(QLatin1String("Connection refused")), qPrintable(removed.error));

    RouterSim::Options options;
    options.port = port;
    QVERIFY2(start(options), qPrintable(sim->error()));
    QCOMPARE(list_wg_interfaces(api()).value.size(), 2);
    QVERIFY(add_peer_to_router(api(), QStringLiteral("wg0"), key_a, QStringLiteral("10.0.0.2/32")).ok());
    // connections_accepted counts only the new simulator, so 1 means both operations shared one
    // reconnection.
    QCOMPARE(sim->connections_accepted(), 1);
}

// Once a reconnection inside an action has failed, the action's other
// requests fail at once with its failure; the next action tries again.
void TestRouterAccess::a_failed_reconnection_ends_the_action()
{
    QVERIFY2(start(), qPrintable(sim->error()));
    QVERIFY(connect_to(loopback, password, false, false, brief).isNull());
    // Zero presumably makes the simulator stop answering from its next request on, so the current
    // request and every later login time out.
    sim->go_silent_after(0);
    const QString timed_out = QStringLiteral("no reply within 1 s");
    {
        // Requests made while action is alive belong to one action and share its failure state,
        // until the destructor at the end of the block.
        const ApiPool::Action action(connection.api_pool.get());
        QCOMPARE(list_wg_interfaces(api()).error, timed_out);
        // This second request opens a new connection, and it is that connection's login that times
        // out.
        QCOMPARE(list_peers(api(), QStringLiteral("wg1")).error, timed_out); // a new connection's login
        QCOMPARE(sim->connections_accepted(), 2);
        const RouterRead<QList<RouterRecord>> third = list_peers(api(), QStringLiteral("wg1"));
        QCOMPARE(third.error, timed_out);
        // The third request fails with the same error at once, without a new connection being
        // accepted.
        QCOMPARE(sim->connections_accepted(), 2);
    }
    QVERIFY(!list_wg_interfaces(api()).ok);
    // The next action makes a fresh reconnection attempt, the third connection, and is not
    // answered either.
    QCOMPARE(sim->connections_accepted(), 3);
}

// A reply that trickles in without end, each sentence in time and all far
// below the memory cap, is ended by the action's budget; so is any request
// the action makes after it.
void TestRouterAccess::one_budget_per_action()
{
    QVERIFY2(start(), qPrintable(sim->error()));
    Timeouts timeouts = brief;
    // action_ms of 1500 is what appears as "1.5 s" in the budget error below.
    timeouts.action_ms = 1500;
    QVERIFY(connect_to(loopback, password, false, false, timeouts).isNull());
    // The print of the interfaces is answered with a reply that never ends; each sentence arrives
    // within the per-reply timeout, so only the action budget can stop it.
    sim->endless_reply_next(wg_interfaces + QStringLiteral("/print"), 200);
    {
        const ApiPool::Action action(connection.api_pool.get());
        // joined joins action, so both share the one 1.5 s budget instead of starting a second
        // one.
        const ApiPool::Action joined(connection.api_pool.get()); // an inner action joins the outer
        QCOMPARE(list_wg_interfaces(api()).error,
                 QStringLiteral("the 1.5 s allowed for one action ran out"));
        // The budget is already spent, so this request fails at once with the same text.
        QCOMPARE(list_peers(api(), QStringLiteral("wg1")).error,
                 QStringLiteral("the 1.5 s allowed for one action ran out"));
        // Still one connection: an exhausted budget does not reconnect while the action lasts.
        QCOMPARE(sim->connections_accepted(), 1);
    }
    // Outside the action a new budget applies; the reconnect needed after the endless reply is the
    // second accepted connection.
    QCOMPARE(list_peers(api(), QStringLiteral("wg1")).value.size(), 1);
    QCOMPARE(sim->connections_accepted(), 2);
}

// A QCoreApplication without a GUI provides the event loop that the sockets and QTRY_COMPARE need.
QTEST_GUILESS_MAIN(TestRouterAccess)
#include "tst_router_access.moc"

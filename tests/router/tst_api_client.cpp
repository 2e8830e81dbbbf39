/*
 * Tests the RouterOS API client, meaning connect_router and the api handle it returns, against
 * ScriptedServer, a local server that runs one script per accepted connection. The script gets a
 * ScriptPeer and the connection's number, and the tests branch on that number so only the first
 * connection misbehaves while later ones act as a healthy router. Each check looks at three
 * things: the words the server received, the failure text that failure() captures from a
 * RouterError, and connection counts that show when the handle reconnects. Most slots are
 * data-driven: each X_data slot fills rows that X fetches.
 */
#include "routeros_client.h"
#include "scripted_server.h"
#include "tls_material.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>

namespace {

// Scripts log the client in with these same constants and connect_to sends them, so both sides
// change together.
const QByteArray user = "admin";
const QByteArray password = "s3cret=x"; // holds '=': the value is split at the second '=' only
// Every connect failure text begins with this lead-in; connect_failures and tls check for it.
const QString prefix = QStringLiteral("Неуспешна връзка към рутера: ");
// The client appends "/print", "/add", "/set" and "/remove" to this path, as the received
// sentences in resource_operations show.
const QString peers = QStringLiteral("/interface/wireguard/peers");
// For the cases that must not time out: ample, so that a TLS handshake on a
// loaded machine under the sanitizers does not fail them.
const Timeouts ample{30000, 30000, 30000};
const Timeouts brief{1000, 1000, 1000}; // for the cases that must time out

using Handler = std::function<QList<wire::Sentence>(const wire::Sentence &command)>;

// A router that logs the client in and answers each command with `answer`.
ScriptedServer::Script router(Handler answer)
{
    // The connection number is ignored. A failed login waits for the client to hang up, and each
    // command gets every sentence of answer(command), in order, through reply, which ties the
    // sentence to that command.
    return [answer](ScriptPeer &peer, int) {
        if (!peer.login(user, password)) {
            peer.wait_closed();
            return;
        }
        wire::Sentence command;
        // read fails once the client closes, which ends the script.
        while (peer.read(&command))
            for (const wire::Sentence &sentence : answer(command))
                peer.reply(command, sentence);
    };
}

// One peer item for every print, !done for everything else.
QList<wire::Sentence> one_peer(const wire::Sentence &command)
{
    // Word 0 is the command path, so ".../peers/print" matches; tests then expect one item named
    // "phone".
    if (command.value(0).endsWith("/print"))
        return {{"!re", "=.id=*1", "=name=phone"}, {"!done"}};
    return {{"!done"}};
}

RouterConnection connect_to(const ScriptedServer &server, const Timeouts &timeouts = ample,
                            bool use_ssl = false, bool ssl_verify = false,
                            const QString &host = QStringLiteral("127.0.0.1"))
{
    return connect_router(host, QString::fromUtf8(user), QString::fromUtf8(password),
                          server.port(), use_ssl, ssl_verify, timeouts);
}

// The failure text of `action`, or a null text when it succeeded.
template <typename Action>
QString failure(Action &&action)
{
    // Only RouterError is caught; any other exception escapes and fails the test. Success returns
    // a null QString, which tests tell apart with isNull.
    try {
        action();
    } catch (const RouterError &error) {
        return error.text();
    }
    return QString();
}

wire::Sentence without_tag(wire::Sentence sentence)
{
    // Erase-remove drops every word starting with ".tag=", because the client picks the tags. For
    // example {"/x/print", ".tag=T"} becomes {"/x/print"}.
    sentence.erase(std::remove_if(sentence.begin(), sentence.end(),
                                  [](const QByteArray &w) { return w.startsWith(".tag="); }),
                   sentence.end());
    return sentence;
}

// Each value is one way broken_replies' first connection answers the print.
enum class Misbehaviour {
    OversizedLength,
    ControlByte,
    TruncatedWordThenClose,
    FatalMidPrint,
    UnknownReplyWord,
    WrongTag,
    Drip,
    Endless,
    Stall,
    CloseBetweenSentences,
};

// What connect_failures' server does with a client.
enum class Peer { ClosedPort, Silent, Http, FatalAtLogin };

enum class LoginStyle { Plain, Challenge, TrapThenClose };

} // namespace

// QTest::addColumn and QFETCH can hold only registered types, so the enums and Transport are
// declared here.
Q_DECLARE_METATYPE(Misbehaviour)
Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(LoginStyle)
Q_DECLARE_METATYPE(ScriptedServer::Transport)

class TstApiClient : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, feeding X the rows of X_data when it exists.
    void resource_operations();
    void print_data();
    void print();
    void tag_words_data();
    void tag_words();
    void login_data();
    void login();
    void trap_keeps_connection_data();
    void trap_keeps_connection();
    void connect_failures_data();
    void connect_failures();
    void broken_replies_data();
    void broken_replies();
    void heals_after_idle_close_data();
    void heals_after_idle_close();
    void lost_reply_is_not_resent();
    void heal_fails_when_router_is_gone();
    void tls_data();
    void tls();
};

// The four operations send the words RouterOS expects and read its answers.
void TstApiClient::resource_operations()
{
    // The second item has empty name and comment values; add answers with =ret=*3.
    ScriptedServer server(router([](const wire::Sentence &command) -> QList<wire::Sentence> {
        if (command.value(0).endsWith("/print"))
            return {{"!re", "=.id=*1", "=name=phone", "=comment=a=b", "=allowed-address=10.0.0.2/32"},
                    {"!re", "=.id=*2", "=name=", "=comment="},
                    {"!done"}};
        if (command.value(0).endsWith("/add"))
            return {{"!done", "=ret=*3"}};
        return {{"!done"}};
    }));
    const RouterConnection connection = connect_to(server);
    QVERIFY(connection.api && connection.api_pool);

    const QList<RouterRecord> items = connection.api->read_all(peers);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].value(".id"), QStringLiteral("*1"));
    // "=comment=a=b" is split at the '=' after the key only, so the value keeps its own '='.
    QCOMPARE(items[0].value("comment"), QStringLiteral("a=b"));
    QCOMPARE(items[0].value("allowed-address"), QStringLiteral("10.0.0.2/32"));
    // "=name=" still yields a present key, with an empty value.
    QVERIFY(items[1].contains("name"));
    QCOMPARE(items[1].value("name"), QString());

    const QString comment = QStringLiteral("Клиентско устройство с IP: 10.0.0.3/32");
    QCOMPARE(connection.api->add(peers, {{"interface", "wg0"}, {"public-key", "YWJj="}}),
             QStringLiteral("*3"));
    connection.api->set(peers, QStringLiteral("*3"), {{"comment", comment}});
    connection.api->remove(peers, QStringLiteral("*3"));

    const QList<wire::Sentence> received = server.received();
    // Five commands in order: login, print, add, set and remove.
    QCOMPARE(received.size(), 5);
    QSet<QByteArray> tags;
    for (const wire::Sentence &sentence : received)
        tags.insert(ScriptPeer::attribute(sentence, ".tag"));
    // Five distinct tags: each command, /login included, carries its own.
    QCOMPARE(tags.size(), 5);
    QCOMPARE(without_tag(received[0]),
             (wire::Sentence{"/login", "=name=admin", "=password=s3cret=x"}));
    QCOMPARE(without_tag(received[1]), (wire::Sentence{"/interface/wireguard/peers/print"}));
    QCOMPARE(without_tag(received[2]), (wire::Sentence{"/interface/wireguard/peers/add",
                                                       "=interface=wg0", "=public-key=YWJj="}));
    // set sends =.id= before the attributes, and the Cyrillic comment goes out as UTF-8.
    QCOMPARE(without_tag(received[3]), (wire::Sentence{"/interface/wireguard/peers/set", "=.id=*3",
                                                       "=comment=" + comment.toUtf8()}));
    QCOMPARE(without_tag(received[4]),
             (wire::Sentence{"/interface/wireguard/peers/remove", "=.id=*3"}));
    // All five commands share one connection.
    QCOMPARE(server.connections(), 1);
}

void TstApiClient::print_data()
{
    QTest::addColumn<QList<wire::Sentence>>("reply");
    QTest::addColumn<int>("items");
    QTest::newRow("items") << QList<wire::Sentence>{{"!re", "=name=a"}, {"!re", "=name=b"}, {"!done"}}
                           << 2;
    QTest::newRow("!empty of RouterOS 7.18 and later")
        << QList<wire::Sentence>{{"!empty"}, {"!done"}} << 0;
    QTest::newRow("bare !done of older versions") << QList<wire::Sentence>{{"!done"}} << 0;
}

void TstApiClient::print()
{
    QFETCH(QList<wire::Sentence>, reply);
    // After login, every command gets the row's reply.
    ScriptedServer server(router([reply](const wire::Sentence &) { return reply; }));
    const RouterConnection connection = connect_to(server);
    QTEST(int(connection.api->read_all(peers).size()), "items");
}

// Every sentence of a reply names its command; "T" stands for the command's own tag.
void TstApiClient::tag_words_data()
{
    QTest::addColumn<QList<QByteArray>>("tag_words");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("RouterOS's .tag=T") << QList<QByteArray>{".tag=T"} << true;
    QTest::newRow("attribute form =.tag=T") << QList<QByteArray>{"=.tag=T"} << true;
    QTest::newRow("both forms, same tag") << QList<QByteArray>{".tag=T", "=.tag=T"} << true;
    QTest::newRow("no tag") << QList<QByteArray>{} << false;
    QTest::newRow("attribute form, another tag") << QList<QByteArray>{"=.tag=9999"} << false;
    QTest::newRow("both forms, tags differ") << QList<QByteArray>{".tag=T", "=.tag=9999"} << false;
}

void TstApiClient::tag_words()
{
    QFETCH(QList<QByteArray>, tag_words);
    QFETCH(bool, accepted);
    // The script sends raw sentences and adds the row's tag words itself. Replacing "=T" by "=" +
    // tag turns ".tag=T" into ".tag=" + tag and "=.tag=T" into "=.tag=" + tag. "=.tag=9999" holds
    // no "=T" and stays as written.
    ScriptedServer server([tag_words](ScriptPeer &peer, int) {
        wire::Sentence command;
        if (!peer.login(user, password) || !peer.read(&command))
            return;
        const QByteArray tag = ScriptPeer::attribute(command, ".tag");
        for (wire::Sentence sentence : QList<wire::Sentence>{{"!re", "=name=a"}, {"!done"}}) {
            for (const QByteArray &word : tag_words)
                sentence << QByteArray(word).replace("=T", "=" + tag);
            peer.send_raw(wire::encode_sentence(sentence));
        }
        // Staying open means a rejection comes from the tag check, not from a closed stream.
        peer.wait_closed();
    });
    const RouterConnection connection = connect_to(server);
    QList<RouterRecord> items;
    const QString text = failure([&] { items = connection.api->read_all(peers); });
    if (accepted) {
        QVERIFY2(text.isNull(), qPrintable(text));
        QCOMPARE(items, (QList<RouterRecord>{{{"name", "a"}}}));
    } else {
        QVERIFY2(text.contains(QLatin1String("another command")), qPrintable(text));
    }
}

void TstApiClient::login_data()
{
    QTest::addColumn<LoginStyle>("style");
    QTest::addColumn<QByteArray>("typed_password");
    QTest::addColumn<QString>("error");
    const QString refused =
        prefix + "The router refused the command: b'invalid user name or password (6)'";
    QTest::newRow("plain-text login") << LoginStyle::Plain << password << QString();
    QTest::newRow("wrong password") << LoginStyle::Plain << QByteArray("wrong") << refused;
    // The !trap comes without a !done and the script ends, yet the client still reports the
    // refusal.
    QTest::newRow("wrong password, then the router hangs up")
        << LoginStyle::TrapThenClose << QByteArray("wrong") << refused;
    QTest::newRow("challenge login before 6.43") << LoginStyle::Challenge << password << QString();
    QTest::newRow("challenge login, wrong password")
        << LoginStyle::Challenge << QByteArray("wrong") << refused;
}

void TstApiClient::login()
{
    QFETCH(LoginStyle, style);
    QFETCH(QByteArray, typed_password);
    QFETCH(QString, error);
    // Sent as =ret= in hex; the expected response is computed from its raw bytes.
    const QByteArray challenge_hex = "098f6bcd4621d373cade4e832627b4f6";
    // Captures by reference; style and challenge_hex are declared before server, so they outlive
    // it.
    ScriptedServer server([&](ScriptPeer &peer, int) {
        wire::Sentence command;
        switch (style) {
        case LoginStyle::Plain:
            // peer.login inside router turns away the row's "wrong" password, which gives the
            // refused text.
            router(one_peer)(peer, 1);
            return;
        case LoginStyle::TrapThenClose:
            if (peer.read(&command))
                peer.reply(command, {"!trap", "=message=invalid user name or password (6)"});
            return;
        case LoginStyle::Challenge:
            break;
        }
        // Before 6.43 the first /login ignores the password and hands out a challenge.
        if (!peer.read(&command) || !peer.reply(command, {"!done", "=ret=" + challenge_hex})
            || !peer.read(&command))
            return;
        // Only the right password and the same challenge bytes give the expected response.
        if (ScriptPeer::attribute(command, "response")
            == wire::login_response(password, QByteArray::fromHex(challenge_hex))) {
            peer.reply(command, {"!done"});
            while (peer.read(&command))
                for (const wire::Sentence &sentence : one_peer(command))
                    peer.reply(command, sentence);
        } else {
            peer.reply(command, {"!trap", "=message=invalid user name or password (6)"});
            peer.reply(command, {"!done"});
            peer.wait_closed();
        }
    });
    // connect_router is called directly so the typed password can differ from the one the server
    // expects. A failing QCOMPARE inside the lambda returns from the lambda and marks the test
    // failed.
    const QString text = failure([&] {
        const RouterConnection connection =
            connect_router(QStringLiteral("127.0.0.1"), QString::fromUtf8(user),
                           QString::fromUtf8(typed_password), server.port(), false, false, ample);
        QCOMPARE(connection.api->read_all(peers).size(), 1);
    });
    QCOMPARE(text, error);
}

// A !trap is the router's answer, not a broken stream: its message comes back
// as a bytes literal and the same connection carries on.
void TstApiClient::trap_keeps_connection_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("literal");
    // The literal column follows Python's bytes notation: single quotes by default.
    QTest::newRow("plain") << QByteArray("failure: entry already exists")
                           << QStringLiteral("b'failure: entry already exists'");
    // A single quote and no double quote switches the literal to double quotes.
    QTest::newRow("single quote") << QByteArray("can't add") << QStringLiteral("b\"can't add\"");
    // With both quote kinds it stays single-quoted and escapes the '.
    QTest::newRow("both quotes") << QByteArray("say \"no\" can't")
                                 << QStringLiteral("b'say \"no\" can\\'t'");
    // Non-ASCII bytes appear as lowercase \xNN, and the backslash is doubled.
    QTest::newRow("non-ASCII and backslash") << QStringLiteral("грешка\\").toUtf8()
                                             << QStringLiteral("b'\\xd0\\xb3\\xd1\\x80\\xd0\\xb5"
                                                               "\\xd1\\x88\\xd0\\xba\\xd0\\xb0\\\\'");
    QTest::newRow("line break and tab") << QByteArray("a\nb\tc") << QStringLiteral("b'a\\nb\\tc'");
    QTest::newRow("empty message") << QByteArray() << QStringLiteral("b''");
}

void TstApiClient::trap_keeps_connection()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, literal);
    ScriptedServer server(router([message](const wire::Sentence &command) -> QList<wire::Sentence> {
        if (command.value(0).endsWith("/add"))
            return {{"!trap", "=category=1", "=message=" + message}, {"!done"}};
        return one_peer(command);
    }));
    const RouterConnection connection = connect_to(server);
    const QString text = failure([&] { connection.api->add(peers, {{"name", "x"}}); });
    QVERIFY2(text.contains(literal), qPrintable(text));
    // The classifier takes the first literal: nothing before it may look like one.
    QCOMPARE(text.indexOf(QRegularExpression(QStringLiteral("b['\"]"))), text.indexOf(literal));
    // The print after the trap succeeds on the same single connection.
    QCOMPARE(connection.api->read_all(peers).size(), 1);
    QCOMPARE(server.connections(), 1);
}

void TstApiClient::connect_failures_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("closed port") << Peer::ClosedPort << false << QStringList{"Connection refused"};
    QTest::newRow("listener that never answers") << Peer::Silent << false << QStringList{"no reply within 1 s"};
    // The server only waits, so with TLS the client's handshake times out.
    QTest::newRow("listener that never starts TLS")
        << Peer::Silent << true << QStringList{"TLS handshake timed out"};
    // The HTTP reply is read as API words; both parts must appear, in any case.
    QTest::newRow("HTTP server") << Peer::Http << false << QStringList{"api", "invalid"};
    QTest::newRow("!fatal at login") << Peer::FatalAtLogin << false
                                     << QStringList{"!fatal", "b'too many sessions'"};
}

void TstApiClient::connect_failures()
{
    QFETCH(Peer, peer);
    QFETCH(bool, tls);
    QFETCH(QStringList, expected);
    ScriptedServer server([peer](ScriptPeer &script, int) {
        wire::Sentence command;
        switch (peer) {
        case Peer::ClosedPort:
        case Peer::Silent:
            script.wait_closed();
            break;
        case Peer::Http:
            script.send_raw("HTTP/1.1 400 Bad Request\r\nServer: nginx\r\nContent-Type: text/html\r\n"
                            "Content-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        case Peer::FatalAtLogin:
            if (script.read(&command))
                script.send_raw(wire::encode_sentence({"!fatal", "too many sessions"}));
            break;
        }
    });
    quint16 port = server.port();
    if (peer == Peer::ClosedPort) {
        // probe takes a free local port and is destroyed at the end of the block. port then names
        // a port that no longer has a listener, and server is never contacted.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    // brief timeouts, and use_ssl follows the row.
    const QString text = failure([port, tls] {
        connect_router(QStringLiteral("127.0.0.1"), QString::fromUtf8(user),
                       QString::fromUtf8(password), port, tls, false, brief);
    });
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    for (const QString &part : expected)
        QVERIFY2(text.contains(part, Qt::CaseInsensitive), qPrintable(text));
}

void TstApiClient::broken_replies_data()
{
    QTest::addColumn<Misbehaviour>("misbehaviour");
    QTest::addColumn<QStringList>("expected");
    // Every stream-level fault shares the text "invalid api".
    const QStringList protocol{"invalid api"};
    QTest::newRow("length of about 4 GiB") << Misbehaviour::OversizedLength << protocol;
    QTest::newRow("control byte 0xF8") << Misbehaviour::ControlByte << protocol;
    QTest::newRow("truncated word, then close") << Misbehaviour::TruncatedWordThenClose << protocol;
    QTest::newRow("unknown reply word") << Misbehaviour::UnknownReplyWord << protocol;
    QTest::newRow("reply tagged for another command") << Misbehaviour::WrongTag << protocol;
    QTest::newRow("!fatal in the middle of a print")
        << Misbehaviour::FatalMidPrint << QStringList{"!fatal", "b'session terminated on request'"};
    QTest::newRow("reply that drips") << Misbehaviour::Drip << QStringList{"no reply within 1 s"};
    QTest::newRow("reply that never comes") << Misbehaviour::Stall << QStringList{"no reply within 1 s"};
    QTest::newRow("reply that never ends") << Misbehaviour::Endless << QStringList{"256 MiB"};
    QTest::newRow("close between sentences")
        << Misbehaviour::CloseBetweenSentences << QStringList{"Connection closed"};
}

// Each bad reply gives one clear failure and costs that connection only: the
// next command gets a fresh one, and the failed command is not repeated.
void TstApiClient::broken_replies()
{
    QFETCH(Misbehaviour, misbehaviour);
    QFETCH(QStringList, expected);
    ScriptedServer server([misbehaviour](ScriptPeer &peer, int connection) {
        // Later connections are healthy, so the test's second print succeeds.
        if (connection > 1) {
            router(one_peer)(peer, connection);
            return;
        }
        wire::Sentence command;
        if (!peer.login(user, password) || !peer.read(&command))
            return;
        // Raw sentences that must still match the command carry this tag word.
        const QByteArray tag = ".tag=" + ScriptPeer::attribute(command, ".tag");
        switch (misbehaviour) {
        case Misbehaviour::OversizedLength:
            peer.send_raw(QByteArray::fromHex("f0ffffffff"));
            break;
        case Misbehaviour::ControlByte:
            peer.send_raw(QByteArray::fromHex("f8"));
            break;
        case Misbehaviour::TruncatedWordThenClose:
            // A complete "!re" word, then a one-byte length of 10 followed by only the 5 bytes of
            // "=name"; returning ends the stream mid-word.
            peer.send_raw(wire::encode_word("!re") + QByteArray::fromHex("0a") + "=name");
            return;
        case Misbehaviour::UnknownReplyWord:
            // Sent with the right tag, so only the unknown "!result" word can be at fault.
            peer.reply(command, {"!result", "=name=x"});
            break;
        case Misbehaviour::WrongTag:
            // The tag 9999 never matches the command's tag.
            peer.send_raw(wire::encode_sentence({"!done", ".tag=9999"}));
            break;
        case Misbehaviour::FatalMidPrint:
            // One item, then !fatal, so the failure arrives mid-print.
            peer.reply(command, {"!re", "=name=a"});
            peer.send_raw(wire::encode_sentence({"!fatal", "session terminated on request"}));
            return;
        case Misbehaviour::Drip:
            peer.drip(wire::encode_sentence({"!done", tag}), 200); // 14 bytes: 2.8 s
            break;
        case Misbehaviour::Endless: {
            // Each item carries a 1 << 20 = 1,048,576-byte attribute, and the loop repeats until
            // send_raw reports failure.
            const QByteArray item = wire::encode_sentence({"!re", "=x=" + QByteArray(1 << 20, 'x'), tag});
            while (peer.send_raw(item)) {
            }
            break;
        }
        case Misbehaviour::Stall:
            break;
        case Misbehaviour::CloseBetweenSentences:
            // One item and no !done, and returning ends the connection between sentences.
            peer.reply(command, {"!re", "=name=a"});
            return;
        }
        // Staying open makes the client's own check produce the failure.
        peer.wait_closed();
    });
    // An endless reply meets the size cap, not the time limit, however slowly
    // its items come.
    const RouterConnection connection = connect_to(server, misbehaviour == Misbehaviour::Endless ? ample : brief);
    const QString text = failure([&] { connection.api->read_all(peers); });
    QVERIFY2(!text.isEmpty(), "the broken reply was taken");
    for (const QString &part : expected)
        QVERIFY2(text.contains(part, Qt::CaseInsensitive), qPrintable(text));

    // The retry opens connection 2, and print counts 2 only because the test repeats it: the
    // client does not resend the failed print.
    QCOMPARE(connection.api->read_all(peers).size(), 1);
    QCOMPARE(server.connections(), 2);
    QCOMPARE(server.count("/interface/wireguard/peers/print"), 2);
}

void TstApiClient::heals_after_idle_close_data()
{
    QTest::addColumn<ScriptedServer::Transport>("transport");
    QTest::newRow("plain") << ScriptedServer::Transport::Plain;
    QTest::newRow("TLS") << ScriptedServer::Transport::TlsAnonymous;
}

// The router hangs up while the window is idle (a reboot, a lost link): the
// next command logs in again behind the same handle.
void TstApiClient::heals_after_idle_close()
{
    QFETCH(ScriptedServer::Transport, transport);
    ScriptedServer server(
        [](ScriptPeer &peer, int connection) {
            if (connection > 1) {
                router(one_peer)(peer, connection);
                return;
            }
            wire::Sentence command;
            // Answers one print with "first" and !done, then ends the script while the client sits
            // idle.
            if (peer.login(user, password) && peer.read(&command)
                && peer.reply(command, {"!re", "=name=first"}))
                peer.reply(command, {"!done"});
        },
        transport);
    const bool tls = transport != ScriptedServer::Transport::Plain;
    const RouterConnection connection = connect_to(server, ample, tls, false);
    QCOMPARE(connection.api->read_all(peers).value(0).value("name"), QStringLiteral("first"));
    // Waits until the first script has finished, so the hang-up happens before the next command.
    QTRY_COMPARE(server.finished(), 1);
    // "phone" comes from one_peer, proving the command ran on the new connection.
    QCOMPARE(connection.api->read_all(peers).value(0).value("name"), QStringLiteral("phone"));
    QCOMPARE(server.connections(), 2);
}

// An add whose reply is lost may have been applied: it fails, and only the
// next command reconnects.
void TstApiClient::lost_reply_is_not_resent()
{
    ScriptedServer server([](ScriptPeer &peer, int connection) {
        if (connection > 1) {
            router(one_peer)(peer, connection);
            return;
        }
        wire::Sentence command;
        // The add is read but never answered, and the script ends.
        if (peer.login(user, password))
            peer.read(&command);
    });
    const RouterConnection connection = connect_to(server);
    const QString text = failure([&] { connection.api->add(peers, {{"name", "x"}}); });
    QVERIFY2(text.contains(QLatin1String("Connection closed")), qPrintable(text));
    QCOMPARE(server.count("/interface/wireguard/peers/add"), 1);

    QCOMPARE(connection.api->read_all(peers).size(), 1);
    // After the reconnect the add count is still 1: the add was not sent again.
    QCOMPARE(server.count("/interface/wireguard/peers/add"), 1);
    QCOMPARE(server.connections(), 2);
}

void TstApiClient::heal_fails_when_router_is_gone()
{
    // Held by pointer so the server can be destroyed in the middle of the test.
    auto server = std::make_unique<ScriptedServer>(router(one_peer));
    const RouterConnection connection = connect_to(*server);
    QCOMPARE(connection.api->read_all(peers).size(), 1);
    // With the server gone, the healing reconnect finds no listener.
    server.reset();
    const QString text = failure([&] { connection.api->read_all(peers); });
    QVERIFY2(text.contains(QLatin1String("Connection refused")), qPrintable(text));
}

void TstApiClient::tls_data()
{
    QTest::addColumn<ScriptedServer::Transport>("transport");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("accepted");
    using T = ScriptedServer::Transport;
    // The certificate is made for "localhost", so the IP host never matches its name.
    const QString localhost = QStringLiteral("localhost");
    const QString ip = QStringLiteral("127.0.0.1");
    QTest::newRow("certificate, no verification") << T::Tls << false << false << ip << true;
    QTest::newRow("anonymous DH, no verification") << T::TlsAnonymous << false << false << ip << true;
    QTest::newRow("untrusted certificate") << T::Tls << true << false << localhost << false;
    QTest::newRow("trusted certificate for another host") << T::Tls << true << true << ip << false;
    QTest::newRow("trusted certificate for the host") << T::Tls << true << true << localhost << true;
    // Anonymous DH offers no certificate, so verification cannot pass.
    QTest::newRow("anonymous DH with verification") << T::TlsAnonymous << true << false << localhost
                                                    << false;
}

void TstApiClient::tls()
{
    QFETCH(ScriptedServer::Transport, transport);
    QFETCH(bool, verify);
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(bool, accepted);
    SelfSigned identity;
    QString error;
    QVERIFY2(make_self_signed(QStringLiteral("localhost"), &identity, &error), qPrintable(error));
    ScriptedServer server(router(one_peer), transport, identity);
    std::unique_ptr<TrustedCa> trust;
    // Created only for rows that trust the certificate, and kept alive through the connection
    // attempt.
    if (trusted)
        trust = std::make_unique<TrustedCa>(identity.certificate);

    const QString text = failure([&] {
        const RouterConnection connection = connect_to(server, ample, true, verify, host);
        QCOMPARE(connection.api->read_all(peers).size(), 1);
    });
    if (accepted) {
        QVERIFY2(text.isNull(), qPrintable(text));
    } else {
        QVERIFY2(text.startsWith(prefix + "TLS handshake failed"), qPrintable(text));
        QCOMPARE(server.count("/login"), 0); // the password never left
    }
}

QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_api_client.moc"

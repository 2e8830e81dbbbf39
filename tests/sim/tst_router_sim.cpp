// The simulator as a client sees it: real loopback sockets, the wire codec,
// and bytes compared exactly.

#include "keys.h"
#include "router_sim.h"
#include "wire.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtTest>

#include <functional>

using wire::Sentence;
using Arm = std::function<void(RouterSim &)>;
// Registering the callback type lets data rows carry a function that arms a one-shot misbehaviour
// on the simulator before the row's command is sent.
Q_DECLARE_METATYPE(Arm)
Q_DECLARE_METATYPE(RouterSim::Transport)

namespace {

// Upper bound in milliseconds for every blocking socket wait, so a hung simulator fails a check
// instead of stalling the run.
const int wait_ms = 10000;
const QString peers = QStringLiteral("/interface/wireguard/peers");
// Public key of the demo's first peer, *1 laptop, as the records test prints it.
const QString laptop_key = QStringLiteral("wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=");
// A key no demo peer has, so adds using it pass the duplicate-key check.
const QString new_key = QStringLiteral("Obojr3gyK7M8YYo2JKp2rZdURFuPoAX5rF2In3NFqzY=");

// Encodes each word as UTF-8 in order. An empty list gives an empty sentence.
Sentence words(const QStringList &list)
{
    Sentence out;
    for (const QString &w : list)
        out.append(w.toUtf8());
    return out;
}

// Concatenates the wire encoding of each sentence, producing the exact byte stream a test expects
// when it compares raw bytes instead of parsed replies.
QByteArray encoded(const QList<QStringList> &sentences)
{
    QByteArray out;
    for (const QStringList &s : sentences)
        out += wire::encode_sentence(words(s));
    return out;
}

// A raw API client: sends sentences and reads replies or bytes.
class Client {
public:
    explicit Client(quint16 port, const QSslConfiguration *tls = nullptr, const QString &peer_name = QString())
    {
        if (tls) {
            socket.setSslConfiguration(*tls);
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, peer_name);
            encrypted = socket.waitForEncrypted(wait_ms);
        } else {
            socket.connectToHost(QHostAddress::LocalHost, port);
            encrypted = socket.waitForConnected(wait_ms);
        }
    }

    // True only if the handshake or connect succeeded within the wait. A Client aimed at port 0
    // stays false.
    bool ready() const { return encrypted; }

    // Writes without reading, so replies wait in the socket until reply(), read_bytes or
    // read_until_closed collects them.
    void send(const QStringList &sentence)
    {
        socket.write(wire::encode_sentence(words(sentence)));
        socket.flush();
    }

    // The reply sentences up to and including !done or !fatal, each as its
    // words joined by spaces.
    QStringList reply()
    {
        // Complete sentences already held by the reader are taken before any wait, so replies that
        // arrived in one read are all returned. For example, bytes for "!re =name=a" and "!done"
        // give {"!re =name=a", "!done"}. A framing error or a timeout ends the list with a marker
        // line, which makes a failed QCOMPARE show what went wrong.
        QStringList out;
        for (;;) {
            Sentence sentence;
            QString error;
            const auto status = reader.next(&sentence, &error);
            if (status == wire::SentenceReader::Status::Error)
                return out << QStringLiteral("<framing error: %1>").arg(error);
            if (status == wire::SentenceReader::Status::Complete) {
                QStringList text;
                for (const QByteArray &w : sentence)
                    text.append(QString::fromUtf8(w));
                out.append(text.join(QLatin1Char(' ')));
                // value(0) of an empty sentence is empty, so an empty sentence never ends the
                // reply.
                if (sentence.value(0) == "!done" || sentence.value(0) == "!fatal")
                    return out;
                continue;
            }
            // The bytesAvailable check covers data that arrived before the wait began, when
            // waitForReadyRead may report nothing new.
            if (!socket.waitForReadyRead(wait_ms) && socket.bytesAvailable() == 0)
                return out << QStringLiteral("<no reply>");
            reader.feed(socket.readAll());
        }
    }

    QStringList command(const QStringList &sentence)
    {
        send(sentence);
        return reply();
    }

    // Succeeds only when the whole reply is a single "!done". A trap or a "=ret=" challenge counts
    // as failure.
    bool login(const QString &user = QStringLiteral("admin"), const QString &password = QString())
    {
        return command({QStringLiteral("/login"), QStringLiteral("=name=") + user, QStringLiteral("=password=") + password})
               == QStringList{QStringLiteral("!done")};
    }

    // Bypasses the sentence reader, so bytes the reader already took from the socket are not
    // returned. It returns fewer than count bytes only when a wait times out with nothing left,
    // which makes the comparison fail visibly.
    QByteArray read_bytes(int count)
    {
        QByteArray out = socket.read(count);
        while (out.size() < count && (socket.waitForReadyRead(wait_ms) || socket.bytesAvailable() > 0))
            out += socket.read(count - out.size());
        return out;
    }

    // Reads until the socket leaves the connected state or a wait times out. The final readAll
    // catches bytes that arrived together with the close.
    QByteArray read_until_closed()
    {
        QByteArray out = socket.readAll();
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(wait_ms))
            out += socket.readAll();
        return out + socket.readAll();
    }

    // Public so tests can inspect the connection state, the peer certificate and the cipher
    // directly.
    QSslSocket socket;

private:
    // Holds partial sentences between reply() calls, so bytes belonging to the next reply are not
    // lost.
    wire::SentenceReader reader;
    bool encrypted = false;
};

// The demo router, started, and a client connected to it; ready() logs the
// client in.
struct DemoRouter {
    DemoRouter() = default;
    explicit DemoRouter(const RouterSim::Options &options) : sim(options) {}

    // The simulator is declared before the client. Members initialise in declaration order, so the
    // client's initializer can load the demo and start the simulator first.
    RouterSim sim;
    // The comma expression loads the demo, then starts the simulator. If start fails, port 0 is
    // passed, the client never connects, and ready() reports false.
    Client client{(sim.load_demo(), sim.start() ? sim.port() : quint16(0))};

    // Logs in with the Client defaults, admin and an empty password.
    bool ready() { return client.ready() && client.login(); }
};

// The two-sentence reply to a refused command: the trap with its message, then !done.
QStringList trap(const QString &message)
{
    return {QStringLiteral("!trap =message=") + message, QStringLiteral("!done")};
}

// RouterOS 7's answer to a command it does not have.
QStringList no_such_command(const QString &word, const QString &tag = QString())
{
    // A tag is appended to every sentence of the reply. For example, ("route", "5") gives three
    // sentences, each ending in " .tag=5".
    const QString tail = tag.isEmpty() ? QString() : QStringLiteral(" .tag=") + tag;
    return {"!trap =message=no such command or directory (" + word + ")" + tail,
            "!trap =message=no such command prefix" + tail, "!done" + tail};
}

// An item as a print without .proplist shows it: .id first, then the rest.
QString print_line(RouterRecord record)
{
    // The record is taken by value, so take() removes .id from this copy only. The remaining
    // attributes follow in the record's own iteration order.
    QString line = QStringLiteral("!re");
    if (record.contains(".id"))
        line += " =.id=" + record.take(".id");
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        line += " =" + it.key() + "=" + it.value();
    return line;
}

// The menus a refusal must leave untouched, snapshotted by everything().
const QStringList menus{"/interface/wireguard", "/interface/wireguard/peers", "/ip/address", "/ipv6/address",
                        "/ip/cloud"};

// One item list per menu, in the fixed order above, so two snapshots compare element by element.
QList<QList<RouterRecord>> everything(const RouterSim &sim)
{
    QList<QList<RouterRecord>> out;
    for (const QString &menu : menus)
        out << sim.items(menu);
    return out;
}

// Public key of the demo's second peer, *2 phone.
const QString phone_key = QStringLiteral("mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=");
const QString scheduler = QStringLiteral("/system/scheduler");
// Fixed 09:00 starting clock for the scheduler tests. The entries below are placed relative to it.
const QDateTime morning(QDate(2027, 1, 31), QTime(9, 0, 0));

// Returns the disabled value of the first peer with that key, or a marker when no peer holds it,
// so a removed peer shows up distinctly in a comparison.
QString disabled_of(const RouterSim &sim, const QString &key)
{
    for (const RouterRecord &peer : sim.items(peers))
        if (peer.value("public-key") == key)
            return peer.value("disabled");
    return QStringLiteral("<no peer>");
}

// The router's log as "topics: message" lines.
QStringList log_lines(const RouterSim &sim)
{
    QStringList out;
    for (const RouterRecord &line : sim.items("/log"))
        out << line.value("topics") + ": " + line.value("message");
    return out;
}

// A one-off scheduler entry as the API adds it, starting `at`.
QStringList add_entry(Client &client, const QString &name, const QDateTime &at, const QString &on_event,
                      const QStringList &more = {})
{
    // The date is sent in the yyyy-MM-dd form, which dates_by_version shows only 7.10 and later
    // accept. Words in `more` come after the others.
    return client.command(QStringList{scheduler + "/add", "=name=" + name,
                                      "=start-date=" + at.date().toString("yyyy-MM-dd"),
                                      "=start-time=" + at.time().toString("HH:mm:ss"), "=on-event=" + on_event}
                          + more);
}

QString disable_script(const QString &key, const QString &text)
{
    // A two-statement script that disables the peer with that public key and then logs the text. A
    // run therefore shows up as "script,info: <text>" in log_lines.
    return "/interface/wireguard/peers/disable [find public-key=\"" + key + "\"]; :log info \"" + text + "\"";
}

} // namespace

// Each slot with a _data partner runs once per row added there, reading the row's columns through
// QFETCH.
class TstRouterSim : public QObject {
    Q_OBJECT

private slots:
    void login_data();
    void login();
    void challenge_login();
    void records();
    void api_add_data();
    void api_add();
    void generated_interface_keys();
    void refusals_data();
    void refusals();
    void client_fields_data();
    void client_fields();
    void router_without_ipv6();
    void empty_print_data();
    void empty_print();
    void tag_proplist_query_and_record();
    void queries_data();
    void queries();
    void tls_data();
    void tls();
    void misbehaviour_data();
    void misbehaviour();
    void switches_that_let_commands_pass_data();
    void switches_that_let_commands_pass();
    void silent_after_some_commands();
    void endless_reply_data();
    void endless_reply();
    void stall_keeps_socket_open_and_silent();
    void drip_does_not_block_other_connections();
    void fixture_errors();
    void dates_by_version_data();
    void dates_by_version();
    void scheduler_commands();
    void scheduler_rights_data();
    void scheduler_rights();
    void due_entries_run_as_time_passes();
    void restart_skips_missed_runs_and_runs_startup();
    void unknown_script_statement_data();
    void unknown_script_statement();
};

void TstRouterSim::login_data()
{
    QTest::addColumn<QStringList>("sentence");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("logged_in");

    QTest::newRow("right name and password") << QStringList{"/login", "=name=admin", "=password=secret"}
                                             << QStringList{"!done"} << true;
    QTest::newRow("wrong password") << QStringList{"/login", "=name=admin", "=password=Secret"}
                                    << trap("invalid user name or password (6)") << false;
    QTest::newRow("wrong user") << QStringList{"/login", "=name=root", "=password=secret"}
                                << trap("invalid user name or password (6)") << false;
    QTest::newRow("no password word") << QStringList{"/login", "=name=admin"}
                                      << trap("invalid user name or password (6)") << false;
    // Any command sent before a successful login is refused with the same trap.
    QTest::newRow("command before login") << QStringList{"/ip/address/print"} << trap("not logged in") << false;
}

void TstRouterSim::login()
{
    QFETCH(QStringList, sentence);
    QFETCH(QStringList, expected);
    QFETCH(bool, logged_in);

    // No demo is loaded here, so every menu starts empty.
    RouterSim::Options options;
    options.password = QStringLiteral("secret");
    RouterSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Client client(sim.port());
    QVERIFY(client.ready());

    QCOMPARE(client.command(sentence), expected);
    const QStringList cloud = client.command({"/ip/cloud/print"});
    // With no cloud item, a logged-in print answers "!empty" then "!done". Without a login, it
    // gets the same not-logged-in trap as before.
    QCOMPARE(cloud, (logged_in ? QStringList{"!empty", "!done"} : trap("not logged in")));
    // Only what is sent after login is recorded; the login itself never is.
    QCOMPARE(sim.received(), (logged_in ? QList<QStringList>{{"/ip/cloud/print"}} : QList<QStringList>{}));
    // Every row uses exactly one connection. A refused login does not close it.
    QCOMPARE(sim.connections_accepted(), 1);
}

void TstRouterSim::challenge_login()
{
    RouterSim::Options options;
    options.password = QStringLiteral("secret");
    options.challenge_login = true;
    RouterSim sim(options);
    QVERIFY(sim.start());
    Client client(sim.port());
    QVERIFY(client.ready());

    const QStringList refused = trap("invalid user name or password (6)");
    // Accepts only a reply of exactly "!done =ret=" followed by 32 hex digits. mid(11) skips the
    // 11 characters of "!done =ret=", leaving 16 bytes. A mismatch yields an empty array, which
    // fails the size check below.
    auto challenge = [&] {
        const QStringList reply = client.command({"/login"});
        const bool ok = reply.size() == 1
                        && QRegularExpression(QStringLiteral("^!done =ret=[0-9a-f]{32}$")).match(reply[0]).hasMatch();
        return ok ? QByteArray::fromHex(reply[0].mid(11).toLatin1()) : QByteArray();
    };
    // MD5 over a zero byte, the password and the challenge, hex-encoded and prefixed with "00".
    auto response = [](const QByteArray &password, const QByteArray &challenge) {
        return QStringLiteral("=response=00")
               + QString::fromLatin1(QCryptographicHash::hash('\0' + password + challenge, QCryptographicHash::Md5).toHex());
    };

    // The plain password is ignored: a challenge comes back, and no login.
    const QStringList plain = client.command({"/login", "=name=admin", "=password=secret"});
    // Only the prefix is checked here, because the challenge value itself is random.
    QVERIFY(plain.size() == 1 && plain[0].startsWith(QLatin1String("!done =ret=")));
    QCOMPARE(client.command({"/ip/cloud/print"}), trap("not logged in"));
    // No answer without a challenge.
    QCOMPARE(client.command({"/login", "=name=admin", response("secret", QByteArray(16, 'a'))}), refused);

    const QByteArray first = challenge();
    QCOMPARE(first.size(), 16);
    QCOMPARE(client.command({"/login", "=name=admin", response("wrong", first)}), refused);
    // A challenge is good for one answer.
    QCOMPARE(client.command({"/login", "=name=admin", response("secret", first)}), refused);

    const QByteArray second = challenge();
    // Each /login without a response issues a fresh challenge.
    QVERIFY(second != first);
    QCOMPARE(client.command({"/login", "=name=admin", response("secret", second)}), QStringList{"!done"});
    QCOMPARE(client.command({"/ip/cloud/print"}), (QStringList{"!empty", "!done"}));
}

void TstRouterSim::records()
{
    DemoRouter router;
    QVERIFY(router.ready());
    // References into the DemoRouter, so commands and direct simulator calls act on the same
    // router.
    auto &[sim, client] = router;

    // Ids count per menu; the settings item of /ip/cloud has none.
    QCOMPARE(client.command({"/interface/wireguard/print"}),
             (QStringList{"!re =.id=*1 =disabled=false =listen-port=13231 =mtu=1420 "
                          "=name=wg-demo =public-key=pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8= =running=true",
                          "!done"}));
    QCOMPARE(client.command({"/interface/wireguard/peers/print"}),
             (QStringList{"!re =.id=*1 =allowed-address=10.8.0.2/32 "
                          "=comment=Лаптоп | Клиентско устройство с IP: 10.8.0.2 =disabled=false "
                          "=interface=wg-demo =name=laptop =public-key=wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=",
                          "!re =.id=*2 =allowed-address=10.8.0.3/32 "
                          "=comment=Телефон | Клиентско устройство с IP: 10.8.0.3 =disabled=false "
                          "=interface=wg-demo =name=phone =public-key=mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=",
                          "!done"}));
    QCOMPARE(client.command({"/ip/address/print", "=.proplist=.id,address,interface"}),
             (QStringList{"!re =.id=*1 =address=192.168.88.1/24 =interface=bridge",
                          "!re =.id=*2 =address=10.8.0.1/24 =interface=wg-demo", "!done"}));
    QCOMPARE(client.command({"/ip/cloud/print"}), (QStringList{"!re =ddns-enabled=false =update-time=true", "!done"}));
    // Asking only for an attribute the item lacks still gives one "!re", with no words after it.
    QCOMPARE(client.command({"/ip/cloud/print", "=.proplist=public-address"}), (QStringList{"!re", "!done"}));
    // The interface's link-local address, dynamic, as every running interface has one; a prefix added after it.
    QCOMPARE(client.command({"/ipv6/address/print", "?interface=wg-demo"}),
             (QStringList{"!re =.id=*1 =actual-interface=wg-demo =address=fe80::8c3a:5eff:fe21:4d7b/64 =advertise=false "
                          "=disabled=false =dynamic=true =eui-64=false =from-pool= =interface=wg-demo =invalid=false "
                          "=link-local=true =no-dad=false",
                          "!done"}));
    // The address gets *2 because the dynamic link-local address holds *1.
    QCOMPARE(client.command({"/ipv6/address/add", "=address=fd00:8::1/64", "=interface=wg-demo"}),
             (QStringList{"!done =ret=*2"}));
    QCOMPARE(client.command({"/ipv6/address/print", "=.proplist=address", "?interface=wg-demo", "?link-local=false"}),
             (QStringList{"!re =address=fd00:8::1/64", "!done"}));
    QCOMPARE(client.command({"/ipv6/address/print", "?interface=bridge"}), (QStringList{"!empty", "!done"}));

    // Upper-case hexadecimal, one counter per menu, never reused.
    for (int i = 3; i <= 12; ++i)
        QCOMPARE(sim.add_item(QStringLiteral("/ip/address"), {{"address", "10.9.0.1/24"}}),
                 QStringLiteral("*%1").arg(i, 0, 16).toUpper());
    QCOMPARE(client.command({"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key,
                             "=allowed-address=10.8.0.4/32", "=comment=", "=name=tablet"}),
             QStringList{"!done =ret=*3"});
    QCOMPARE(client.command({"/interface/wireguard/add", "=name=wg1"}), QStringList{"!done =ret=*2"});

    QCOMPARE(client.command({"/interface/wireguard/peers/set", "=.id=*3", "=comment=Таблет", "=allowed-address=10.8.0.9/32"}),
             QStringList{"!done"});
    QCOMPARE(client.command({"/interface/wireguard/peers/print", "?.id=*3", "=.proplist=allowed-address,comment,name"}),
             (QStringList{"!re =allowed-address=10.8.0.9/32 =comment=Таблет =name=tablet", "!done"}));

    QCOMPARE(client.command({"/interface/wireguard/peers/remove", "=.id=*1,*3"}), QStringList{"!done"});
    QCOMPARE(sim.items(peers).size(), 1);
    QCOMPARE(sim.items(peers).first().value(".id"), QStringLiteral("*2"));
    // The add gets *4, not the removed *1 or *3, because ids are never reused.
    QCOMPARE(client.command({"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + laptop_key}),
             QStringList{"!done =ret=*4"});

    // A settings item: stored without .id, set without one.
    sim.clear_items(QStringLiteral("/ip/cloud"));
    // A settings menu stores its single item without .id and returns an empty id, even when one is
    // given.
    QCOMPARE(sim.add_item(QStringLiteral("/ip/cloud"), {{".id", "*9"}, {"public-address", "203.0.113.7"}}), QString());
    QCOMPARE(client.command({"/ip/cloud/print", "=.proplist=public-address"}),
             (QStringList{"!re =public-address=203.0.113.7", "!done"}));
    // Set merges into the existing item. Unnamed attributes such as public-address are kept, as
    // the comparison below shows.
    QCOMPARE(client.command({"/ip/cloud/set", "=ddns-enabled=true", "=update-time=false", "=ddns-update-interval=1m"}),
             QStringList{"!done"});
    QCOMPARE(sim.items(QStringLiteral("/ip/cloud")),
             (QList<RouterRecord>{{{"ddns-enabled", "true"}, {"ddns-update-interval", "1m"}, {"public-address", "203.0.113.7"},
                                   {"update-time", "false"}}}));

    // A fixture is a new router: every menu counts from *1 again.
    sim.load_demo();
    // The demo has two peers and one interface, so after the reload the counters give *3 and *2.
    QCOMPARE(sim.add_item(peers, {}), QStringLiteral("*3"));
    QCOMPARE(sim.add_item(QStringLiteral("/interface/wireguard"), {}), QStringLiteral("*2"));
}

// What an add through the API stores and print shows: a peer gets RouterOS's
// defaults for what the add leaves out, other menus what was given.
void TstRouterSim::api_add_data()
{
    QTest::addColumn<QStringList>("sentence");
    QTest::addColumn<QString>("path");
    QTest::addColumn<RouterRecord>("stored");

    // What a peer add fills in for each attribute the sentence leaves out.
    const RouterRecord defaults{{"current-endpoint-address", ""}, {"current-endpoint-port", "0"}, {"disabled", "false"},
                                {"dynamic", "false"}, {"endpoint-address", ""}, {"endpoint-port", "0"},
                                {"responder", "false"}, {"rx", "0"}, {"tx", "0"}};
    RouterRecord plain = defaults;
    // insert merges into the defaults. The id is *3 because the demo already holds *1 and *2.
    plain.insert({{".id", "*3"}, {"interface", "wg-demo"}, {"public-key", new_key}});
    QTest::newRow("peer with only what it needs: the defaults, no name")
        << QStringList{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key} << peers << plain;
    RouterRecord given = plain;
    given.insert({{"allowed-address", "10.8.0.4/32"}, {"comment", ""}, {"disabled", "true"},
                  {"endpoint-address", "vpn.example.org"}, {"endpoint-port", "51820"}, {"name", "tablet"},
                  {"persistent-keepalive", "25s"}, {"responder", "true"}});
    QTest::newRow("peer: given attributes over the defaults")
        << QStringList{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key,
                       "=allowed-address=10.8.0.4/32", "=comment=", "=disabled=true", "=endpoint-address=vpn.example.org",
                       "=endpoint-port=51820", "=name=tablet", "=persistent-keepalive=25s", "=responder=true"}
        << peers << given;
    RouterRecord timed = plain;
    timed.insert({{"persistent-keepalive", "1m30s"}, {"preshared-key", new_key}});
    // A bare number of seconds is reported as a time: 90 becomes "1m30s".
    QTest::newRow("peer: keepalive in seconds reported as a time, preshared key as given")
        << QStringList{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key,
                       "=persistent-keepalive=90", "=preshared-key=" + new_key}
        << peers << timed;
    RouterRecord client = plain;
    client.insert({{"client-address", "10.8.0.4/24,fd00:8::4/128"}, {"client-dns", "10.8.0.1,fd00:8::1"},
                   {"client-endpoint", "vpn.example.org:13231"}, {"client-keepalive", "25s"},
                   {"client-listen-port", "51820"}});
    // A client address without a prefix length gets a full-length one: fd00:8::4 becomes
    // fd00:8::4/128, while the IPv4 address keeps its given /24.
    QTest::newRow("peer: the client's fields, its keepalive as a time, its addresses with prefix lengths")
        << QStringList{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key,
                       "=client-address=10.8.0.4/24,fd00:8::4", "=client-dns=10.8.0.1,fd00:8::1",
                       "=client-endpoint=vpn.example.org:13231", "=client-keepalive=25", "=client-listen-port=51820"}
        << peers << client;
    QTest::newRow("address as given")
        << QStringList{"/ip/address/add", "=address=10.9.0.1/24", "=interface=wg-demo", "=comment=vpn"}
        << "/ip/address" << RouterRecord{{".id", "*3"}, {"address", "10.9.0.1/24"}, {"comment", "vpn"}, {"interface", "wg-demo"}};
    // The id is *2 because the link-local address is *1. "no" and "yes" are stored as false and
    // true.
    QTest::newRow("IPv6 address: RouterOS's flags as true/false, the actual interface")
        << QStringList{"/ipv6/address/add", "=address=fd00:9::1/64", "=interface=wg-demo", "=advertise=no",
                       "=no-dad=yes"}
        << "/ipv6/address"
        << RouterRecord{{".id", "*2"}, {"actual-interface", "wg-demo"}, {"address", "fd00:9::1/64"},
                        {"advertise", "false"}, {"disabled", "false"}, {"dynamic", "false"}, {"eui-64", "false"},
                        {"from-pool", ""}, {"interface", "wg-demo"}, {"invalid", "false"}, {"link-local", "false"},
                        {"no-dad", "true"}};
    // The key pair of RFC 7748's first X25519 example.
    QTest::newRow("interface with a private key: its public key, a port and an MTU")
        << QStringList{"/interface/wireguard/add", "=name=wg1", "=pjfveif-btt=qiykAcHMgM35PqIzVrYbQz0DV5njaWcslGu5fQ61TIu="}
        << "/interface/wireguard"
        << RouterRecord{{".id", "*2"}, {"disabled", "false"}, {"listen-port", "13231"}, {"mtu", "1420"}, {"name", "wg1"},
                        {"private-key", "dwfdEzIKpN08UxAdMmUyMz8GB5lxoQdroFr5aF10XLh="},
                        {"public-key", "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo="}, {"running", "true"}};
    // Port, MTU and disabled come from the sentence. The public key is still derived from the
    // private key.
    QTest::newRow("interface: given port and MTU over the defaults")
        << QStringList{"/interface/wireguard/add", "=listen-port=51820", "=mtu=1380", "=disabled=true", "=name=wg1",
                       "=pjfveif-btt=qiykAcHMgM35PqIzVrYbQz0DV5njaWcslGu5fQ61TIu="}
        << "/interface/wireguard"
        << RouterRecord{{".id", "*2"}, {"disabled", "true"}, {"listen-port", "51820"}, {"mtu", "1380"}, {"name", "wg1"},
                        {"private-key", "dwfdEzIKpN08UxAdMmUyMz8GB5lxoQdroFr5aF10XLh="},
                        {"public-key", "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo="}, {"running", "true"}};
}

void TstRouterSim::api_add()
{
    QFETCH(QStringList, sentence);
    QFETCH(QString, path);
    QFETCH(RouterRecord, stored);

    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;

    const QString id = stored.value(".id");
    // The add's =ret= is the id the stored record is expected to carry.
    QCOMPARE(client.command(sentence), QStringList{"!done =ret=" + id});
    QCOMPARE(sim.items(path).last(), stored);
    // The print line is built from the expected record, so print and storage must agree attribute
    // for attribute.
    QCOMPARE(client.command({path + "/print", "?.id=" + id}), (QStringList{print_line(stored), "!done"}));
}

// Without a private key, RouterOS makes a fresh pair; a new private key set
// later brings its own public key.
void TstRouterSim::generated_interface_keys()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;

    const QString interfaces = QStringLiteral("/interface/wireguard");
    QCOMPARE(client.command({"/interface/wireguard/add", "=name=wg1"}), QStringList{"!done =ret=*2"});
    QCOMPARE(client.command({"/interface/wireguard/add", "=name=wg2"}), QStringList{"!done =ret=*3"});
    // Index 0 is the demo's wg-demo, so the two new interfaces are at 1 and 2.
    const RouterRecord wg1 = sim.items(interfaces).at(1);
    const RouterRecord wg2 = sim.items(interfaces).at(2);
    // Checks that each generated public key is the one wg_pub_from_priv_b64 gives for its private
    // key.
    QCOMPARE(wg_pub_from_priv_b64(wg1.value("private-key")), std::optional<QString>(wg1.value("public-key")));
    QCOMPARE(wg_pub_from_priv_b64(wg2.value("private-key")), std::optional<QString>(wg2.value("public-key")));
    QVERIFY(wg1.value("private-key") != wg2.value("private-key"));

    QCOMPARE(client.command({"/interface/wireguard/set", "=.id=*2", "=pjfveif-btt=qiykAcHMgM35PqIzVrYbQz0DV5njaWcslGu5fQ61TIu="}),
             QStringList{"!done"});
    // Setting a private key replaces the stored public key with the one matching it.
    QCOMPARE(sim.items(interfaces).at(1).value("public-key"), QStringLiteral("hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo="));
}

// Every refusal: the exact reply, and no menu changed. Parameter errors come
// before any check of the values.
void TstRouterSim::refusals_data()
{
    QTest::addColumn<QStringList>("sentence");
    QTest::addColumn<QStringList>("expected");

    const QString add = QStringLiteral("/interface/wireguard/peers/add");
    const QString set = QStringLiteral("/interface/wireguard/peers/set");
    const QString remove = QStringLiteral("/interface/wireguard/peers/remove");
    const QString demo = QStringLiteral("=interface=wg-demo");
    const QString key = "=public-key=" + new_key;
    const QString alice = QStringLiteral("=pjfveif-btt=qiykAcHMgM35PqIzVrYbQz0DV5njaWcslGu5fQ61TIu=");

    // The item's state.
    QTest::newRow("set of a missing id") << QStringList{set, "=.id=*99", "=comment=x"} << trap("no such item");
    // A set with no .id finds nothing, just like a set with an unknown id.
    QTest::newRow("set without an id") << QStringList{set, "=comment=x"} << trap("no such item");
    QTest::newRow("remove of a missing id") << QStringList{remove, "=.id=*99"} << trap("no such item");
    // The list is checked as a whole, so the existing *2 is not removed either.
    QTest::newRow("remove of a list with a missing id removes nothing")
        << QStringList{remove, "=.id=*2,*99"} << trap("no such item");
    QTest::newRow("add of an existing key on the same interface")
        << QStringList{add, demo, "=public-key=" + laptop_key} << trap("entry already exists");
    // Public keys are unique across all interfaces, not just within one.
    QTest::newRow("add of an existing key on another interface")
        << QStringList{add, "=interface=wg-other", "=public-key=" + laptop_key} << trap("entry already exists");
    QTest::newRow("set of another peer's key") << QStringList{set, "=.id=*2", "=public-key=" + laptop_key}
                                               << trap("entry already exists");
    QTest::newRow("add on a missing interface") << QStringList{add, "=interface=wg-none", key}
                                                << trap("input does not match any value of interface");
    QTest::newRow("interface add of an existing name")
        << QStringList{"/interface/wireguard/add", "=name=wg-other"} << trap("already have interface with such name");
    QTest::newRow("interface set to another's name")
        << QStringList{"/interface/wireguard/set", "=.id=*1", "=name=wg-other"} << trap("already have interface with such name");
    QTest::newRow("interface add with a private key that is not one")
        << QStringList{"/interface/wireguard/add", "=name=wg1", "=private-key=abc"}
        << trap("invalid value for argument private-key");

    // Commands the router does not have.
    QTest::newRow("unknown menu") << QStringList{"/interface/wireguard/peer/print"} << no_such_command("peer");
    QTest::newRow("unknown top menu") << QStringList{"/tool/sniffer/getall"} << no_such_command("tool");
    QTest::newRow("unknown menu under a known one") << QStringList{"/system/routerboard/getall"}
                                                    << no_such_command("routerboard");
    QTest::newRow("add on a print-only menu") << QStringList{"/log/add", "=message=x"} << no_such_command("add");
    QTest::newRow("unknown command") << QStringList{"/interface/wireguard/peers/frobnicate"} << no_such_command("frobnicate");
    QTest::newRow("misspelt print") << QStringList{"/ip/address/print2"} << no_such_command("print2");
    QTest::newRow("a menu without a command") << QStringList{"/interface/wireguard/peers"} << no_such_command("peers");
    QTest::newRow("add on a settings menu") << QStringList{"/ip/cloud/add", "=public-address=1.2.3.4"}
                                            << no_such_command("add");
    QTest::newRow("remove on a settings menu") << QStringList{"/ip/cloud/remove"} << no_such_command("remove");
    // The tag is echoed on each of the three reply sentences.
    QTest::newRow("every sentence tagged") << QStringList{"/ip/route/print", ".tag=5"} << no_such_command("route", "5");

    // Attributes the menu does not take, or lacks.
    QTest::newRow("peer add, misspelt attribute") << QStringList{add, demo, key, "=allowed-addresss=10.8.0.4/32"}
                                                  << trap("unknown parameter allowed-addresss");
    QTest::newRow("peer add, read-only rx") << QStringList{add, demo, key, "=rx=5"} << trap("unknown parameter rx");
    QTest::newRow("peer add, .id") << QStringList{add, "=.id=*7", demo, key} << trap("unknown parameter .id");
    QTest::newRow("peer add without a public key") << QStringList{add, demo, "=name=x"}
                                                   << trap("missing value(s) of argument(s) public-key");
    QTest::newRow("peer add with nothing") << QStringList{add} << trap("missing value(s) of argument(s) interface, public-key");
    // Parameter names are checked before values, so the unknown "foo" is reported and the missing
    // interface is not.
    QTest::newRow("unknown parameter before a missing interface")
        << QStringList{add, "=interface=wg-none", key, "=foo=1"} << trap("unknown parameter foo");
    // A missing argument is reported before the duplicate key is noticed.
    QTest::newRow("missing argument before an existing key")
        << QStringList{add, "=public-key=" + laptop_key} << trap("missing value(s) of argument(s) interface");
    QTest::newRow("peer set, misspelt attribute") << QStringList{set, "=.id=*1", "=allowed-addresss=10.8.0.9/32"}
                                                  << trap("unknown parameter allowed-addresss");
    QTest::newRow("peer set, read-only endpoint") << QStringList{set, "=.id=*1", "=current-endpoint-address=192.0.2.1"}
                                                  << trap("unknown parameter current-endpoint-address");
    QTest::newRow("unknown parameter before a missing item") << QStringList{set, "=.id=*99", "=dynamic=true"}
                                                             << trap("unknown parameter dynamic");
    QTest::newRow("peer remove with an attribute") << QStringList{remove, "=.id=*1", "=comment=x"}
                                                   << trap("unknown parameter comment");
    QTest::newRow("interface add, read-only public key")
        << QStringList{"/interface/wireguard/add", "=name=wg1", "=public-key=" + new_key} << trap("unknown parameter public-key");
    QTest::newRow("interface add without a name") << QStringList{"/interface/wireguard/add", alice}
                                                  << trap("missing value(s) of argument(s) name");
    QTest::newRow("interface set, read-only running") << QStringList{"/interface/wireguard/set", "=.id=*1", "=running=false"}
                                                      << trap("unknown parameter running");
    QTest::newRow("address add without an interface") << QStringList{"/ip/address/add", "=address=10.9.0.1/24"}
                                                       << trap("missing value(s) of argument(s) interface");
    QTest::newRow("address set, read-only invalid") << QStringList{"/ip/address/set", "=.id=*1", "=invalid=false"}
                                                    << trap("unknown parameter invalid");
    QTest::newRow("IPv6 address set, read-only link-local")
        << QStringList{"/ipv6/address/set", "=.id=*2", "=link-local=true"} << trap("unknown parameter link-local");
    QTest::newRow("IPv6 address add, read-only actual interface")
        << QStringList{"/ipv6/address/add", "=address=fd00:9::1/64", "=interface=wg-demo", "=actual-interface=wg-demo"}
        << trap("unknown parameter actual-interface");
    QTest::newRow("IPv6 address add without an address")
        << QStringList{"/ipv6/address/add", "=interface=wg-demo"} << trap("missing value(s) of argument(s) address");
    QTest::newRow("cloud set, read-only address") << QStringList{"/ip/cloud/set", "=public-address=192.0.2.1"}
                                                  << trap("unknown parameter public-address");
    QTest::newRow("cloud set with an id") << QStringList{"/ip/cloud/set", "=.id=*1", "=ddns-enabled=true"}
                                          << trap("unknown parameter .id");
    QTest::newRow("print, unknown attribute") << QStringList{"/interface/wireguard/peers/print", "=detal="}
                                              << trap("unknown parameter detal");

    // Query words RouterOS cannot read.
    for (const QString &query : QStringList{"?", "?#x", "?#|y", "?<rx", "?>", "?-", "?-name=x", "?=name", "?==x"})
        QTest::newRow(qPrintable("malformed query " + query))
            << QStringList{"/interface/wireguard/peers/print", "?name=laptop", query} << trap("unknown parameter " + query);
}

void TstRouterSim::refusals()
{
    QFETCH(QStringList, sentence);
    QFETCH(QStringList, expected);

    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    // A second interface, *2 wg-other, gives the rows about another interface's name a target. It
    // is added before the snapshot, so it is part of what must not change.
    sim.add_item(QStringLiteral("/interface/wireguard"), {{"name", "wg-other"}});
    const QList<QList<RouterRecord>> before = everything(sim);

    QCOMPARE(client.command(sentence), expected);
    // A refusal must leave every menu exactly as it was, including id counters seen through later
    // adds.
    QCOMPARE(everything(sim), before);
}

// RouterOS 7.12 and later keep the client's fields on a peer, reported the
// same after an add or a set; an earlier RouterOS 7 refuses each of them, on
// add and on set, as an unknown parameter, and lists none.
void TstRouterSim::client_fields_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reported");

    // Each entry holds the field, the value sent and the value reported. A keepalive of 90 is
    // reported as 1m30s, and a bare IPv6 address gains /128.
    const QList<QStringList> fields{{"client-address", "10.8.0.2/24,fd00:8::2", "10.8.0.2/24,fd00:8::2/128"},
                                    {"client-dns", "10.8.0.1", "10.8.0.1"},
                                    {"client-endpoint", "vpn.example.org:13231", "vpn.example.org:13231"},
                                    {"client-keepalive", "90", "1m30s"},
                                    {"client-listen-port", "51820", "51820"}};
    // Each of the five fields runs both with and without client fields, giving ten rows.
    for (const bool kept : {true, false})
        for (const QStringList &f : fields)
            QTest::newRow(qPrintable((kept ? "7.12: " : "before 7.12: ") + f[0])) << kept << f[0] << f[1] << f[2];
}

void TstRouterSim::client_fields()
{
    QFETCH(bool, kept);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, reported);

    RouterSim::Options options;
    options.client_fields = kept;
    DemoRouter router(options);
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    // What a fixture gives a peer, a router before 7.12 does not list nor find.
    sim.set_item(peers, QStringLiteral("*1"), {{field, value}});
    const QStringList listed = client.command({"/interface/wireguard/peers/print", "?.id=*1"});
    QCOMPARE(listed.first().contains(QLatin1String(" =client-")), kept);
    // A bare ?field word asks whether the attribute is present, so count-only gives 1 when the
    // field is kept and 0 when it is hidden.
    QCOMPARE(client.command({"/interface/wireguard/peers/print", "?" + field, "=count-only="}),
             QStringList{QStringLiteral("!done =ret=") + (kept ? "1" : "0")});

    const QStringList add{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key,
                          "=" + field + "=" + value};
    const QStringList set{"/interface/wireguard/peers/set", "=.id=*2", "=" + field + "=" + value};
    const QStringList refused = trap("unknown parameter " + field);
    QCOMPARE(client.command(add), kept ? QStringList{"!done =ret=*3"} : refused);
    QCOMPARE(client.command(set), kept ? QStringList{"!done"} : refused);
    // Only a successful add creates *3. The set targets *2, which sits at index 1.
    QCOMPARE(sim.items(peers).size(), kept ? 3 : 2);
    QCOMPARE(sim.items(peers).at(1).value(field), kept ? reported : QString());
    if (kept)
        QCOMPARE(sim.items(peers).at(2).value(field), reported);
}

// A router without IPv6 has no /ipv6 menu at all; the rest is as usual.
void TstRouterSim::router_without_ipv6()
{
    RouterSim::Options options;
    options.ipv6 = false;
    DemoRouter router(options);
    QVERIFY(router.ready());
    auto &client = router.client;
    // The whole /ipv6 menu is missing, so the trap names "ipv6" and carries the tag.
    QCOMPARE(client.command({"/ipv6/address/print", "?interface=wg-demo", ".tag=3"}), no_such_command("ipv6", "3"));
    QCOMPARE(client.command({"/ip/address/print", "=count-only="}), QStringList{"!done =ret=2"});
}

void TstRouterSim::empty_print_data()
{
    QTest::addColumn<bool>("empty_reply");
    QTest::addColumn<QStringList>("sentence");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty list, !empty on") << true << QStringList{"/ip/cloud/print"} << QStringList{"!empty", "!done"};
    QTest::newRow("empty list, !empty off") << false << QStringList{"/ip/cloud/print"} << QStringList{"!done"};
    QTest::newRow("query finds nothing, !empty on")
        << true << QStringList{"/interface/wireguard/peers/print", "?interface=wg-none"} << QStringList{"!empty", "!done"};
    QTest::newRow("query finds nothing, !empty off")
        << false << QStringList{"/interface/wireguard/peers/print", "?interface=wg-none"} << QStringList{"!done"};
}

void TstRouterSim::empty_print()
{
    QFETCH(bool, empty_reply);
    QFETCH(QStringList, sentence);
    QFETCH(QStringList, expected);

    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    // The demo's cloud item is removed so the print finds nothing.
    sim.clear_items(QStringLiteral("/ip/cloud"));
    // Decides whether "!empty" comes before "!done" when a print finds nothing.
    sim.set_empty_reply(empty_reply);
    QCOMPARE(client.command(sentence), expected);
}

void TstRouterSim::tag_proplist_query_and_record()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;

    // ?interface=wg-none matches nothing and ?name=phone matches *2, so "?#|" joins the two into
    // an or that selects only phone. The tag comes at the end of every reply sentence.
    const QStringList print{"/interface/wireguard/peers/print", ".tag=7", "=.proplist=.id,name", "?interface=wg-none",
                            "?name=phone", "?#|"};
    QCOMPARE(client.command(print), (QStringList{"!re =.id=*2 =name=phone .tag=7", "!done .tag=7"}));
    const QStringList remove{"/interface/wireguard/peers/remove", "=.id=*99", ".tag=x1"};
    QCOMPARE(client.command(remove), (QStringList{"!trap =message=no such item .tag=x1", "!done .tag=x1"}));
    const QStringList empty{"/ip/address/print", "?address=1.1.1.1/32", ".tag=9"};
    QCOMPARE(client.command(empty), (QStringList{"!empty .tag=9", "!done .tag=9"}));

    // Sentences are recorded word for word, including the tag, the proplist and the queries.
    QCOMPARE(sim.received(), (QList<QStringList>{print, remove, empty}));
    sim.clear_received();
    // After clear_received, only commands sent afterwards are recorded.
    QCOMPARE(client.command({"/ip/cloud/print"}).last(), QStringLiteral("!done"));
    QCOMPARE(sim.received(), QList<QStringList>{{"/ip/cloud/print"}});
}

// Each query form against four peers: ?name=x, ?=name=x, ?name, ?-name,
// ?<name=x and ?>name=x (as numbers when both sides are, else as text), and
// the ?# stack operations; the same query with count-only gives the count.
void TstRouterSim::queries_data()
{
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("no query: every item") << QStringList{} << QStringList{"a", "b", "c", "d"};
    QTest::newRow("?name=x") << QStringList{"?name=b"} << QStringList{"b"};
    QTest::newRow("?=name=x") << QStringList{"?=name=b"} << QStringList{"b"};
    QTest::newRow("?=name=x, value holding '='") << QStringList{"?=comment=x=y"} << QStringList{"c"};
    QTest::newRow("?name=x matches the whole value") << QStringList{"?name=bb"} << QStringList{};
    QTest::newRow("?name: has it, even empty") << QStringList{"?comment"} << QStringList{"a", "c", "d"};
    QTest::newRow("?-name: lacks it") << QStringList{"?-comment"} << QStringList{"b"};
    QTest::newRow("?name of an attribute no item has") << QStringList{"?foo"} << QStringList{};
    // On rx the peers hold 100, 20 and 3, and d has none. As numbers, 20 and 3 are below 30. As
    // text, "100" would sort before "30" and a would match too.
    QTest::newRow("?<name=x as numbers (text would put 100 first)") << QStringList{"?<rx=30"} << QStringList{"b", "c"};
    QTest::newRow("?>name=x as numbers") << QStringList{"?>rx=20"} << QStringList{"a"};
    QTest::newRow("?>name=x as text") << QStringList{"?>name=b"} << QStringList{"c", "d"};
    // Greater than empty text: a ("x") and c ("x=y") pass, d's empty comment is not greater, and b
    // has no comment.
    QTest::newRow("?>name= : not empty") << QStringList{"?>comment="} << QStringList{"a", "c"};
    // Only a has a tx attribute, so b, c and d cannot match.
    QTest::newRow("?< and ?> need the attribute") << QStringList{"?<tx=1000"} << QStringList{"a"};
    // rx is held by a, b and c, and comment by a, c and d. The two words left on the stack are
    // and-ed, giving a and c.
    QTest::newRow("words left on the stack: and") << QStringList{"?rx", "?comment"} << QStringList{"a", "c"};
    QTest::newRow("?#| or of the top two") << QStringList{"?name=a", "?name=c", "?#|"} << QStringList{"a", "c"};
    // The stack [rx, name=a, name=d] becomes [rx, a or d] after "?#|", and the final and gives a
    // alone, because d has no rx.
    QTest::newRow("?#| leaves the words below") << QStringList{"?rx", "?name=a", "?name=d", "?#|"} << QStringList{"a"};
    QTest::newRow("?#! not of the top") << QStringList{"?name=a", "?#!"} << QStringList{"b", "c", "d"};
    QTest::newRow("?#& and of the top two") << QStringList{"?rx", "?comment", "?#&"} << QStringList{"a", "c"};
    QTest::newRow("?#|! in one word: neither") << QStringList{"?name=a", "?name=c", "?#|!"} << QStringList{"b", "d"};
    QTest::newRow("?#| on one word: true below it") << QStringList{"?name=a", "?#|"} << QStringList{"a", "b", "c", "d"};
    QTest::newRow("?#0 at the end: the top alone") << QStringList{"?name=a", "?name=b", "?#0"} << QStringList{"b"};
    QTest::newRow("?#0 at the end: every value, the endless ones too")
        << QStringList{"?name=a", "?#0", "?#|"} << QStringList{"a"};
    QTest::newRow("?#1 at the end: the one below") << QStringList{"?name=a", "?name=b", "?#1"} << QStringList{"a"};
    QTest::newRow("?#1| a copy, then or") << QStringList{"?name=a", "?name=b", "?#1|"} << QStringList{"a"};
    QTest::newRow("?#1.| '.' after an index does nothing") << QStringList{"?name=a", "?name=b", "?#1.|"} << QStringList{"a"};
    QTest::newRow("?#.!& '.' after an operation copies the top") << QStringList{"?name=a", "?#.!&"} << QStringList{};
    QTest::newRow("?#!.& '.' after '!'") << QStringList{"?name=a", "?#!.&"} << QStringList{"b", "c", "d"};
    // How a client counts the peers with any of several addresses on one interface.
    QTest::newRow("?#| over three equalities, and the words below")
        << QStringList{"?comment", "?name=a", "?name=b", "?#|", "?name=c", "?#|"} << QStringList{"a", "c"};
    QTest::newRow("?#|| over three equalities, ?#& with the word below")
        << QStringList{"?comment", "?name=a", "?name=b", "?name=c", "?#||", "?#&"} << QStringList{"a", "c"};
    QTest::newRow("?#| over equalities none matches") << QStringList{"?comment", "?name=x", "?name=y", "?#|"}
                                                      << QStringList{};
    // The two demo peers used ids *1 and *2, so after clearing, a to d get *3 to *6 and c is *5.
    QTest::newRow("?.id (after the two demo peers)") << QStringList{"?.id=*5"} << QStringList{"c"};
}

void TstRouterSim::queries()
{
    QFETCH(QStringList, query);
    QFETCH(QStringList, names);

    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    // The menu is cleared but its id counter is kept, which the last row relies on.
    sim.clear_items(peers);
    sim.add_item(peers, {{"name", "a"}, {"rx", "100"}, {"tx", "900"}, {"comment", "x"}});
    sim.add_item(peers, {{"name", "b"}, {"rx", "20"}});
    sim.add_item(peers, {{"name", "c"}, {"rx", "3"}, {"comment", "x=y"}});
    sim.add_item(peers, {{"name", "d"}, {"comment", ""}});

    QStringList expected;
    for (const QString &name : names)
        expected << "!re =name=" + name;
    // A print that finds nothing answers "!empty" before "!done".
    expected << (names.isEmpty() ? QStringList{"!empty", "!done"} : QStringList{"!done"});
    QCOMPARE(client.command(QStringList{"/interface/wireguard/peers/print", "=.proplist=name"} + query), expected);
    // The same query with count-only returns just the number of matches.
    QCOMPARE(client.command(QStringList{"/interface/wireguard/peers/print", "=count-only="} + query),
             QStringList{"!done =ret=" + QString::number(names.size())});
}

void TstRouterSim::tls_data()
{
    QTest::addColumn<RouterSim::Transport>("transport");
    QTest::newRow("certificate, verified by the client") << RouterSim::Transport::Tls;
    QTest::newRow("anonymous DH, no certificate") << RouterSim::Transport::TlsAnonymous;
}

void TstRouterSim::tls()
{
    QFETCH(RouterSim::Transport, transport);

    RouterSim::Options options;
    options.transport = transport;
    RouterSim sim(options);
    sim.load_demo();
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (transport == RouterSim::Transport::Tls) {
        // The simulator's own certificate becomes the client's only CA, and VerifyPeer makes the
        // handshake fail unless it validates.
        const QList<QSslCertificate> certificate = QSslCertificate::fromData(sim.certificate_pem());
        QCOMPARE(certificate.size(), 1);
        tls.setCaCertificates(certificate);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    } else {
        // Anonymous suites exist only up to TLS 1.2 and need security level 0, so both are set
        // explicitly, and peer verification is turned off because no certificate is sent.
        QVERIFY(sim.certificate_pem().isEmpty());
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls.setProtocol(QSsl::TlsV1_2);
        tls.setBackendConfigurationOption("CipherString", QStringLiteral("ADH:@SECLEVEL=0"));
    }
    Client client(sim.port(), &tls, QStringLiteral("localhost"));
    QVERIFY2(client.ready(), qPrintable(client.socket.errorString()));
    if (transport == RouterSim::Transport::Tls) {
        // The certificate names the host as a DNS entry, which is how the "localhost" check above
        // passes.
        QCOMPARE(client.socket.peerCertificate().subjectAlternativeNames().values(QSsl::DnsEntry),
                 QStringList{"localhost"});
    } else {
        QVERIFY(client.socket.peerCertificate().isNull());
        // The cipher name is included in the failure message so the negotiated suite shows when it
        // is not anonymous.
        QVERIFY2(client.socket.sessionCipher().name().startsWith(QLatin1String("ADH")),
                 qPrintable(client.socket.sessionCipher().name()));
    }
    QVERIFY(client.login());
    QCOMPARE(client.command({"/interface/wireguard/print", "=.proplist=name"}),
             (QStringList{"!re =name=wg-demo", "!done"}));
}

void TstRouterSim::misbehaviour_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QStringList>("sentence");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("peers_after");

    const QStringList add{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key};
    const QStringList print{"/interface/wireguard/peers/print", "=.proplist=.id,name"};
    // The refusal leaves the connection open and adds nothing, so the demo's two peers remain.
    QTest::newRow("refused add") << Arm([](RouterSim &s) { s.refuse_next_add(QStringLiteral("failure: out of memory")); })
                                 << add << encoded({{"!trap", "=message=failure: out of memory"}, {"!done"}}) << false << 2;
    // The connection closes after the first "!re", and the rest of the print reply is never sent.
    QTest::newRow("drop after one sentence") << Arm([](RouterSim &s) { s.drop_connection_after(1); }) << print
                                             << encoded({{"!re", "=.id=*1", "=name=laptop"}}) << true << 2;
    QTest::newRow("drop after zero sentences") << Arm([](RouterSim &s) { s.drop_connection_after(0); }) << print
                                               << QByteArray() << true << 2;
    // The add is stored, bringing the count to three, but the connection closes before any reply
    // bytes.
    QTest::newRow("add applied, reply lost")
        << Arm([](RouterSim &s) { s.drop_before_reply_to_next(QStringLiteral("/interface/wireguard/peers/add")); }) << add
        << QByteArray() << true << 3;
    QTest::newRow("garbage") << Arm([](RouterSim &s) { s.send_garbage_next(); }) << print
                             << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << true << 2;
    QTest::newRow("oversized length") << Arm([](RouterSim &s) { s.send_oversized_length_next(); }) << print
                                      << QByteArray("\xF0\xFF\xFF\xFF\xFF") << false << 2;
    QTest::newRow("control byte") << Arm([](RouterSim &s) { s.send_control_byte_next(); }) << print
                                  << QByteArray("\xF8") << false << 2;
    QTest::newRow("fatal in the middle of a print")
        << Arm([](RouterSim &s) { s.fatal_next(QStringLiteral("out of memory")); }) << print
        << encoded({{"!re", "=.id=*1", "=name=laptop"}, {"!fatal", "out of memory"}}) << true << 2;
}

void TstRouterSim::misbehaviour()
{
    QFETCH(Arm, arm);
    QFETCH(QStringList, sentence);
    QFETCH(QByteArray, expected);
    QFETCH(bool, closes);
    QFETCH(int, peers_after);

    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;

    arm(sim);
    client.send(sentence);
    const QStringList next{"/ip/cloud/print", "=.proplist=ddns-enabled"};
    // On a close, the bytes up to the close are compared. Otherwise, the follow-up command's reply
    // must come right after the expected bytes.
    if (closes) {
        QCOMPARE(client.read_until_closed(), expected);
    } else {
        // The switch applies once: the next command is answered normally, and
        // nothing else arrives in between.
        client.send(next);
        const QByteArray normal = encoded({{"!re", "=ddns-enabled=false"}, {"!done"}});
        // Exactly the combined length is read, so any extra bytes between the two replies shift
        // the comparison and fail it.
        QCOMPARE(client.read_bytes(expected.size() + normal.size()), expected + normal);
    }
    QCOMPARE(sim.items(peers).size(), peers_after);
    // A closed connection never receives the follow-up command, so only the armed sentence is
    // recorded.
    QCOMPARE(sim.received(), (QList<QStringList>{sentence} + (closes ? QList<QStringList>{} : QList<QStringList>{next})));

    // The router itself is still up for a new connection.
    Client again(sim.port());
    QVERIFY(again.ready());
    QVERIFY(again.login());
    // The accepted-connection count includes the one that was dropped.
    QCOMPARE(sim.connections_accepted(), 2);
}

// Switches that answer some matching commands in full before they act.
void TstRouterSim::switches_that_let_commands_pass_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QList<QStringList>>("sentences");
    QTest::addColumn<QList<QStringList>>("replies"); // an empty reply: the connection closes without one
    QTest::addColumn<int>("peers_after");

    const QString peers_add = QStringLiteral("/interface/wireguard/peers/add");
    const QStringList add{peers_add, "=interface=wg-demo", "=public-key=" + new_key};
    const QStringList add_other{peers_add, "=interface=wg-demo", "=public-key=8GbT1Fv1OrAjpVlH7JOdSlJy9kjyV7LcAfs2c5dGbHc="};
    const QStringList print{"/interface/wireguard/peers/print", "=.proplist=.id,name"};
    const QStringList printed{"!re =.id=*1 =name=laptop", "!re =.id=*2 =name=phone", "!done"};
    const QStringList refused = trap("failure: peer limit reached");

    // Two refusals are spent, then the third identical add succeeds as *3.
    QTest::newRow("refuse the next two adds")
        << Arm([](RouterSim &s) { s.refuse_next_add(QStringLiteral("failure: peer limit reached"), 2); })
        << QList<QStringList>{add, add, add} << QList<QStringList>{refused, refused, {"!done =ret=*3"}} << 3;
    // Refusals count adds in any menu: the address add spends it, and the peer add then goes
    // through.
    QTest::newRow("refuse the next add, in any menu")
        << Arm([](RouterSim &s) { s.refuse_next_add(QStringLiteral("failure: peer limit reached")); })
        << QList<QStringList>{{"/ip/address/add", "=address=10.9.0.1/24", "=interface=wg-demo"}, add}
        << QList<QStringList>{refused, {"!done =ret=*3"}} << 3;
    // The count of 1 lets the first matching add through with its reply. The second add is stored,
    // giving four peers, but its reply is lost.
    QTest::newRow("drop before the reply to the second add")
        << Arm([=](RouterSim &s) { s.drop_before_reply_to_next(peers_add, 1); })
        << QList<QStringList>{print, add, add_other} << QList<QStringList>{printed, {"!done =ret=*3"}, {}} << 4;
    QTest::newRow("drop before the reply to the next add")
        << Arm([=](RouterSim &s) { s.drop_before_reply_to_next(peers_add); })
        << QList<QStringList>{print, add} << QList<QStringList>{printed, {}} << 3;
    // The first print is answered in full. The second sends one item and then the !fatal.
    QTest::newRow("fatal in the second print")
        << Arm([](RouterSim &s) { s.fatal_next(QStringLiteral("out of memory"), QString(), 1); })
        << QList<QStringList>{print, print}
        << QList<QStringList>{printed, {"!re =.id=*1 =name=laptop", "!fatal out of memory"}} << 2;
}

void TstRouterSim::switches_that_let_commands_pass()
{
    QFETCH(Arm, arm);
    QFETCH(QList<QStringList>, sentences);
    QFETCH(QList<QStringList>, replies);
    QFETCH(int, peers_after);

    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;

    arm(sim);
    for (int i = 0; i < sentences.size(); ++i) {
        // An empty expected reply means the connection must close without sending any bytes.
        if (replies[i].isEmpty()) {
            client.send(sentences[i]);
            QCOMPARE(client.read_until_closed(), QByteArray());
        } else {
            QCOMPARE(client.command(sentences[i]), replies[i]);
        }
    }
    QCOMPARE(sim.items(peers).size(), peers_after);
}

void TstRouterSim::silent_after_some_commands()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, first] = router;
    Client second(sim.port());
    QVERIFY(second.ready() && second.login());

    const QStringList cloud{"/ip/cloud/print"};
    const QStringList cloud_reply{"!re =ddns-enabled=false =update-time=true", "!done"};
    const QStringList add{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key};
    // The two cloud prints below use up the two answered commands, so the add, the second cloud
    // print and the late login go unanswered.
    sim.go_silent_after(2); // counted over both connections
    QCOMPARE(first.command(cloud), cloud_reply);
    QCOMPARE(second.command(cloud), cloud_reply);
    first.send(add);
    second.send(cloud);
    Client late(sim.port());
    QVERIFY(late.ready());
    late.send({"/login", "=name=admin", "=password=wrong"});
    // Four recorded sentences: the two answered prints, the add and the unanswered print. QTRY
    // waits for the simulator to read them.
    QTRY_COMPARE(sim.received().size(), 4); // both read, neither applied nor answered

    // The add was read but not applied, so the demo's two peers remain.
    QCOMPARE(sim.items(peers).size(), 2);
    for (Client *client : {&first, &second, &late}) {
        QVERIFY(!client->socket.waitForReadyRead(0));
        QCOMPARE(client->socket.bytesAvailable(), 0);
        QCOMPARE(client->socket.state(), QAbstractSocket::ConnectedState);
    }
    // Once the silence ends, the first answer a connection gets is to the
    // command sent after it.
    sim.go_silent_after(-1);
    // The count of two confirms that the silenced add stays unapplied, and no late reply to it
    // arrives ahead of this answer.
    QCOMPARE(first.command({"/interface/wireguard/peers/print", "=count-only="}), QStringList{"!done =ret=2"});
    QCOMPARE(second.command(cloud), cloud_reply);
    QCOMPARE(sim.connections_closed(), 0);
}

void TstRouterSim::endless_reply_data()
{
    QTest::addColumn<int>("interval_ms");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("more_soon"); // more items follow the ones read before the test looks again

    QTest::newRow("as fast as the client reads") << 0 << 3 << true;
    QTest::newRow("one item every 5 ms") << 5 << 3 << true;
    // With one item a minute, only the first arrives within the test, and nothing follows while
    // the other connection is served.
    QTest::newRow("one item a minute: the first at once") << 60000 << 1 << false;
}

void TstRouterSim::endless_reply()
{
    QFETCH(int, interval_ms);
    QFETCH(int, items);
    QFETCH(bool, more_soon);

    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, endless] = router;

    const QString print = QStringLiteral("/interface/wireguard/peers/print");
    sim.endless_reply_next(print, interval_ms);
    // The switch is tied to the peer print path, so this cloud print before it is answered
    // normally.
    QCOMPARE(endless.command({"/ip/cloud/print", "=.proplist=ddns-enabled"}), (QStringList{"!re =ddns-enabled=false", "!done"}));
    endless.send({print, ".tag=3"});
    // Each item repeats the tag, so its exact encoding is known in advance.
    const QByteArray item = wire::encode_sentence({"!re", "=comment=" + QByteArray(1000, 'x'), ".tag=3"});
    QCOMPARE(endless.read_bytes(items * item.size()), item.repeated(items));

    // Other connections are served meanwhile.
    Client other(sim.port());
    QVERIFY(other.ready());
    QVERIFY(other.login());
    QCOMPARE(other.command({"/interface/wireguard/print", "=.proplist=name"}), (QStringList{"!re =name=wg-demo", "!done"}));
    if (more_soon) {
        QCOMPARE(endless.read_bytes(item.size()), item);
    } else {
        QVERIFY(!endless.socket.waitForReadyRead(0));
        QCOMPARE(endless.socket.bytesAvailable(), 0);
    }
    QCOMPARE(endless.socket.state(), QAbstractSocket::ConnectedState);
}

void TstRouterSim::stall_keeps_socket_open_and_silent()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, stalled] = router;

    sim.stall_next_reply();
    stalled.send({"/interface/wireguard/print"});
    // QTRY waits until the simulator has read the stalled command before the second one is sent.
    QTRY_COMPARE(sim.received().size(), 1);
    stalled.send({"/ip/cloud/print"}); // also never answered

    // The simulator serves one connection at a time in order, so once another
    // connection's reply is in, anything for the stalled one was sent before it.
    Client other(sim.port());
    QVERIFY(other.ready());
    QVERIFY(other.login());
    QCOMPARE(other.command({"/ip/cloud/print", "=.proplist=ddns-enabled"}), (QStringList{"!re =ddns-enabled=false", "!done"}));
    // The two recorded commands are the stalled connection's first print and the other
    // connection's cloud print. The second stalled print is never read.
    QCOMPARE(sim.received().size(), 2); // the stalled connection reads no more
    QVERIFY(!stalled.socket.waitForReadyRead(0));
    QCOMPARE(stalled.socket.bytesAvailable(), 0);
    QCOMPARE(stalled.socket.state(), QAbstractSocket::ConnectedState);
}

void TstRouterSim::drip_does_not_block_other_connections()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, slow] = router;

    const QByteArray full = encoded({{"!re", "=name=wg-demo"}, {"!done"}});
    sim.drip_next_reply(100); // about 2.6 s for this reply
    slow.send({"/interface/wireguard/print", "=.proplist=name"});
    // The first dripped bytes arrive; the rest trickle in afterwards.
    QVERIFY(slow.socket.waitForReadyRead(wait_ms));
    QByteArray got = slow.socket.readAll();

    Client other(sim.port());
    QVERIFY(other.ready());
    QVERIFY(other.login());
    QCOMPARE(other.command({"/interface/wireguard/print", "=.proplist=name"}), (QStringList{"!re =name=wg-demo", "!done"}));
    got += slow.socket.readAll();
    // Another connection was served in full while this reply was still incomplete.
    QVERIFY2(got.size() < full.size(), "the slow reply was not dripped");

    got += slow.read_bytes(full.size() - got.size());
    QCOMPARE(got, full);
    // The drip applies to one reply only, so the next command is answered at normal speed.
    QCOMPARE(slow.command({"/interface/wireguard/print", "=.proplist=name"}), (QStringList{"!re =name=wg-demo", "!done"}));
}

void TstRouterSim::fixture_errors()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each call overwrites the same file, so every load below reads only the latest contents.
    auto write = [&](const QByteArray &json) {
        QFile file(dir.filePath(QStringLiteral("f.json")));
        file.open(QIODevice::WriteOnly);
        file.write(json);
        return file.fileName();
    };
    RouterSim sim;
    sim.load_demo();
    QString error;
    QVERIFY(!sim.load_fixture(write(R"({"/ip/route": []})"), &error));
    QVERIFY2(error.contains("unknown path /ip/route"), qPrintable(error));
    QVERIFY(!sim.load_fixture(write(R"({"/ip/address": [{"address": null}]})"), &error));
    QVERIFY2(error.contains("address of an item of /ip/address"), qPrintable(error));
    QVERIFY(!sim.load_fixture(write("{"), &error));
    QVERIFY(!sim.load_fixture(dir.filePath(QStringLiteral("missing.json")), &error));
    // None of the four failed loads touched the demo, which still has its two peers.
    QCOMPARE(sim.items(peers).size(), 2); // a failed load changes nothing

    // A successful load replaces every menu. Peers disappear, the address gets *1, and the JSON
    // false is stored as the text "false".
    QVERIFY2(sim.load_fixture(write(R"({"/ip/address": [{"address": "10.0.0.1/24", "interface": "wg0", "disabled": false}]})"),
                              &error),
             qPrintable(error));
    QCOMPARE(sim.items(peers).size(), 0);
    QCOMPARE(sim.items(QStringLiteral("/ip/address")),
             (QList<RouterRecord>{{{".id", "*1"}, {"address", "10.0.0.1/24"}, {"interface", "wg0"}, {"disabled", "false"}}}));
}

// Runs every private slot in declaration order without a GUI application. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstRouterSim)
#include "tst_router_sim.moc"

// The clock, the version and a scheduler entry's dates: 7.10 and later read
// and write 2027-01-31, earlier versions jan/31/2027, and each refuses the other.
void TstRouterSim::dates_by_version_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("other_form");

    QTest::newRow("7.16") << "7.16" << "2027-01-31" << "jan/31/2027";
    QTest::newRow("7.10") << "7.10" << "2027-01-31" << "jan/31/2027";
    QTest::newRow("7.9") << "7.9" << "jan/31/2027" << "2027-01-31";
}

void TstRouterSim::dates_by_version()
{
    QFETCH(QString, version);
    QFETCH(QString, date);
    QFETCH(QString, other_form);
    RouterSim::Options options;
    options.version = version;
    DemoRouter router(options);
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    // An offset of 7200 seconds is reported as gmt-offset +02:00, and the time of day is shown as
    // given.
    sim.set_clock(QDateTime(QDate(2027, 1, 31), QTime(9, 5, 7)), 2 * 3600, "Europe/Athens");

    // The version is reported with " (stable)" appended.
    QCOMPARE(client.command({"/system/resource/print", "=.proplist=version"}),
             (QStringList{"!re =version=" + version + " (stable)", "!done"}));
    QCOMPARE(client.command({"/system/clock/print"}),
             (QStringList{"!re =date=" + date + " =dst-active=false =gmt-offset=+02:00 =time=09:05:07"
                          " =time-zone-autodetect=true =time-zone-name=Europe/Athens",
                          "!done"}));

    const QStringList add{scheduler + "/add", "=name=later", "=start-time=10:00:00", "=on-event=:log info \"x\""};
    QCOMPARE(client.command(add + QStringList{"=start-date=" + other_form}),
             trap("invalid value for argument start-date"));
    QCOMPARE(client.command(add + QStringList{"=start-date=" + date}), (QStringList{"!done =ret=*1"}));
    // The one-off entry is not yet due at 09:05:07, so next-run is its start date followed by
    // 10:00:00.
    QCOMPARE(client.command({scheduler + "/print", "=.proplist=start-date,next-run"}),
             (QStringList{"!re =next-run=" + date + " 10:00:00 =start-date=" + date, "!done"}));
    QCOMPARE(client.command({scheduler + "/set", "=.id=*1", "=start-date=" + other_form}),
             trap("invalid value for argument start-date"));
    // The refused set left the stored date in the form this version accepts.
    QCOMPARE(sim.items(scheduler).value(0).value("start-date"), date);
}

// Add, print with .proplist and a query, set, remove; a name is one entry's.
void TstRouterSim::scheduler_commands()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    sim.set_clock(morning, 7200);

    // Without a start date and time, the entry starts at the current clock, 09:00:00. next-run is
    // one interval later: 1d gives the next day at 09:00:00.
    QCOMPARE(client.command({scheduler + "/add", "=name=ends-phone", "=comment=Peerloom", "=interval=1d",
                             "=on-event=" + disable_script(phone_key, "phone ended")}),
             (QStringList{"!done =ret=*1"}));
    // A startup entry gets interval 0s and no next-run.
    QCOMPARE(add_entry(client, "boot", morning, ":log info \"up\"", {"=start-time=startup"}),
             (QStringList{"!done =ret=*2"}));
    QCOMPARE(client.command({scheduler + "/print"}),
             (QStringList{"!re =.id=*1 =comment=Peerloom =disabled=false =interval=1d =name=ends-phone"
                          " =next-run=2027-02-01 09:00:00 =on-event=" + disable_script(phone_key, "phone ended")
                              + " =owner=admin =policy=ftp,reboot,read,write,policy,test,password,sniff,sensitive,romon"
                                " =run-count=0 =start-date=2027-01-31 =start-time=09:00:00",
                          "!re =.id=*2 =disabled=false =interval=0s =name=boot =on-event=:log info \"up\" =owner=admin"
                          " =policy=ftp,reboot,read,write,policy,test,password,sniff,sensitive,romon =run-count=0"
                          " =start-date=2027-01-31 =start-time=startup",
                          "!done"}));
    // Names are unique among entries, on add and on rename by set.
    QCOMPARE(add_entry(client, "ends-phone", morning.addDays(1), ":log info \"x\""),
             trap("failure: item with such name already exists"));
    QCOMPARE(client.command({scheduler + "/set", "=.id=*2", "=name=ends-phone"}),
             trap("failure: item with such name already exists"));
    QCOMPARE(client.command({scheduler + "/add", "=start-time=10:00:00"}),
             trap("missing value(s) of argument(s) name"));
    QCOMPARE(client.command({scheduler + "/add", "=name=x", "=run-count=3"}), trap("unknown parameter run-count"));
    QCOMPARE(client.command({scheduler + "/add", "=name=x", "=interval=soon"}),
             trap("invalid value for argument interval"));
    QCOMPARE(client.command({scheduler + "/add", "=name=x", "=start-time=25:00:00"}),
             trap("invalid value for argument start-time"));

    // 00:30:00 is reported as 30m, so next-run becomes 09:30:00. A disabled entry still lists its
    // next-run.
    QCOMPARE(client.command({scheduler + "/set", "=.id=*1", "=interval=00:30:00", "=disabled=yes"}),
             (QStringList{"!done"}));
    QCOMPARE(client.command({scheduler + "/print", "=.proplist=.id,interval,disabled,next-run", "?name=ends-phone"}),
             (QStringList{"!re =.id=*1 =disabled=true =interval=30m =next-run=2027-01-31 09:30:00", "!done"}));
    QCOMPARE(client.command({scheduler + "/remove", "=.id=*1"}), (QStringList{"!done"}));
    QCOMPARE(client.command({scheduler + "/print", "=.proplist=name"}), (QStringList{"!re =name=boot", "!done"}));
    QCOMPARE(sim.items(scheduler).size(), 1);
}

// Reading needs read, writing write, and an entry may hold no policy its
// writer lacks; a refusal stores nothing.
void TstRouterSim::scheduler_rights_data()
{
    QTest::addColumn<QStringList>("policy");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QStringList>("expected");

    const QStringList add{scheduler + "/add", "=name=ends", "=on-event=:log info \"x\""};
    // no_write lacks write, and no_sensitive lacks sensitive.
    const QStringList no_write{"read", "api", "test", "policy", "sensitive"};
    const QStringList no_sensitive{"read", "write", "api", "test", "policy"};
    QTest::newRow("add without write") << no_write << add << trap("not enough permissions (9)");
    QTest::newRow("remove without write") << no_write << QStringList{scheduler + "/remove", "=.id=*1"}
                                          << trap("not enough permissions (9)");
    QTest::newRow("print without read") << QStringList{"write", "api"} << QStringList{scheduler + "/print"}
                                        << trap("not enough permissions (9)");
    QTest::newRow("a policy the writer lacks")
        << no_sensitive << add + QStringList{"=policy=read,write,sensitive"} << trap("not enough permissions (9)");
    // The id is *2 because the test adds "kept" as *1 before the policy is limited.
    QTest::newRow("the writer's own policies") << no_sensitive << add + QStringList{"=policy=read,write,test"}
                                               << QStringList{"!done =ret=*2"};
}

void TstRouterSim::scheduler_rights()
{
    QFETCH(QStringList, policy);
    QFETCH(QStringList, command);
    QFETCH(QStringList, expected);
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    // This entry is added before the policy is restricted, so remove rows have an *1 to target.
    QCOMPARE(add_entry(client, "kept", morning, ":log info \"x\""), (QStringList{"!done =ret=*1"}));
    const QList<RouterRecord> before = sim.items(scheduler);

    sim.set_user_policy(policy);
    QCOMPARE(client.command(command), expected);
    // A refusal must store nothing. A successful add keeps the policy exactly as the writer gave
    // it.
    if (expected.value(0).startsWith("!trap"))
        QCOMPARE(sim.items(scheduler), before);
    else
        QCOMPARE(sim.items(scheduler).last().value("policy"), QStringLiteral("read,write,test"));
}

// A one-off entry runs once when the clock passes it, disabling exactly its
// peer; one due later waits; a repeating one runs at each turn, in order.
void TstRouterSim::due_entries_run_as_time_passes()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    sim.set_clock(morning, 7200);
    // The laptop entry runs once at 09:01:00, the phone entry at 10:00:00, and tick every 30 s
    // from 09:00:25.
    QCOMPARE(add_entry(client, "ends-laptop", morning.addSecs(60), disable_script(laptop_key, "laptop ended")).value(0),
             QStringLiteral("!done =ret=*1"));
    QCOMPARE(add_entry(client, "ends-phone", morning.addSecs(3600),
                       "/interface/wireguard/peers/set [find public-key=\"" + phone_key + "\"] disabled=yes")
                 .value(0),
             QStringLiteral("!done =ret=*2"));
    QCOMPARE(add_entry(client, "tick", morning.addSecs(25), ":log warning \"tick\"", {"=interval=30s"}).value(0),
             QStringLiteral("!done =ret=*3"));

    // The clock reaches 09:00:59, one second short of the laptop entry.
    sim.advance_clock(59);
    QCOMPARE(disabled_of(sim, laptop_key), QStringLiteral("false"));
    // At 09:02:00, tick has run at :25, :55, 1:25 and 1:55, and the laptop entry at 1:00. That
    // gives the five log lines in the order compared below.
    sim.advance_clock(61);
    QCOMPARE(disabled_of(sim, laptop_key), QStringLiteral("true"));
    QCOMPARE(disabled_of(sim, phone_key), QStringLiteral("false"));
    QCOMPARE(log_lines(sim), (QStringList{"script,warning: tick", "script,warning: tick", "script,info: laptop ended",
                                          "script,warning: tick", "script,warning: tick"}));
    QCOMPARE(client.command({"/log/print", "=.proplist=time,message", "?message=laptop ended"}),
             (QStringList{"!re =message=laptop ended =time=2027-01-31 09:01:00", "!done"}));
    // The spent one-off entry lists no next-run. Tick's next turn is 09:02:25, after four runs.
    QCOMPARE(client.command({scheduler + "/print", "=.proplist=name,run-count,next-run"}),
             (QStringList{"!re =name=ends-laptop =run-count=1",
                          "!re =name=ends-phone =next-run=2027-01-31 10:00:00 =run-count=0",
                          "!re =name=tick =next-run=2027-01-31 09:02:25 =run-count=4", "!done"}));

    // Once spent, a one-off entry stays spent: enabled again, the laptop stays so.
    sim.set_item(peers, "*1", {{"disabled", "false"}});
    // An hour later the phone entry has run, but the spent laptop entry does not run again.
    sim.advance_clock(3600);
    QCOMPARE(disabled_of(sim, laptop_key), QStringLiteral("false"));
    QCOMPARE(disabled_of(sim, phone_key), QStringLiteral("true"));
    // 59 + 61 + 3600 seconds after 09:00 gives 10:02:00.
    QCOMPARE(sim.clock(), QDateTime(QDate(2027, 1, 31), QTime(10, 2, 0), Qt::UTC));
}

// A reboot spanning an entry's moment: the connection drops, the missed
// one-off entry never runs, the startup entries run, and all is kept.
void TstRouterSim::restart_skips_missed_runs_and_runs_startup()
{
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    sim.set_clock(morning, 7200);
    QCOMPARE(add_entry(client, "ends-laptop", morning.addSecs(60), disable_script(laptop_key, "laptop ended")).value(0),
             QStringLiteral("!done =ret=*1"));
    QCOMPARE(add_entry(client, "at-boot", morning, disable_script(phone_key, "booted"), {"=start-time=startup"}),
             QStringList{"!done =ret=*2"});
    // The clock reaches 09:00:30, thirty seconds before the laptop entry is due.
    sim.advance_clock(30);

    // The reboot takes 120 s and spans 09:01:00, so the laptop entry's moment is missed and the
    // startup entry runs.
    sim.restart(120);
    // Reading until close both waits for the drop and empties the socket.
    client.read_until_closed();
    QCOMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(disabled_of(sim, laptop_key), QStringLiteral("false"));
    QCOMPARE(disabled_of(sim, phone_key), QStringLiteral("true"));
    QCOMPARE(log_lines(sim), QStringList{"script,info: booted"});
    // A missed one-off entry stays unrun even after more time passes.
    sim.advance_clock(3600);
    QCOMPARE(disabled_of(sim, laptop_key), QStringLiteral("false"));

    Client again(sim.port());
    QVERIFY(again.ready() && again.login());
    QCOMPARE(again.command({scheduler + "/print", "=.proplist=name,run-count"}),
             (QStringList{"!re =name=ends-laptop =run-count=0", "!re =name=at-boot =run-count=1", "!done"}));
    // 09:00:00 + 30 + 120 + 3600 seconds gives 10:02:30.
    QCOMPARE(again.command({"/system/clock/print", "=.proplist=time"}), (QStringList{"!re =time=10:02:30", "!done"}));
}

// A script the simulator cannot read all of does nothing but log the failure.
void TstRouterSim::unknown_script_statement_data()
{
    QTest::addColumn<QString>("script");

    const QString disable = "/interface/wireguard/peers/disable [find public-key=\"" + laptop_key + "\"]";
    QTest::newRow("another command") << "/system/reboot";
    // A known statement followed by an unknown one still runs nothing, so the laptop is not
    // disabled either.
    QTest::newRow("after a known one") << disable + "; /interface/wireguard/peers/remove [find]";
    QTest::newRow("a log topic it lacks") << disable + "\n:log error \"x\"";
    QTest::newRow("enabling") << "/interface/wireguard/peers/set [find public-key=\"" + laptop_key + "\"] disabled=no";
    QTest::newRow("found by name") << "/interface/wireguard/peers/disable [find name=\"laptop\"]";
}

void TstRouterSim::unknown_script_statement()
{
    QFETCH(QString, script);
    DemoRouter router;
    QVERIFY(router.ready());
    auto &[sim, client] = router;
    sim.set_clock(morning, 7200);
    QCOMPARE(add_entry(client, "odd", morning.addSecs(60), script).value(0), QStringLiteral("!done =ret=*1"));
    const QList<RouterRecord> before = sim.items(peers);

    // Sixty seconds brings the clock exactly to the entry's start.
    sim.advance_clock(60);
    QCOMPARE(sim.items(peers), before);
    // The only effect is one error line naming the entry.
    QCOMPARE(log_lines(sim),
             QStringList{"script,error: executing script from scheduler (odd) failed, please check it manually"});
}

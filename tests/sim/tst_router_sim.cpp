// The simulator as a client sees it: real loopback sockets, the wire codec,
// and bytes compared exactly.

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
Q_DECLARE_METATYPE(Arm)
Q_DECLARE_METATYPE(RouterSim::Transport)

namespace {

const int wait_ms = 10000;
const QString peers = QStringLiteral("/interface/wireguard/peers");
const QString laptop_key = QStringLiteral("wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=");
const QString new_key = QStringLiteral("Obojr3gyK7M8YYo2JKp2rZdURFuPoAX5rF2In3NFqzY=");

Sentence words(const QStringList &list)
{
    Sentence out;
    for (const QString &w : list)
        out.append(w.toUtf8());
    return out;
}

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

    bool ready() const { return encrypted; }

    void send(const QStringList &sentence)
    {
        socket.write(wire::encode_sentence(words(sentence)));
        socket.flush();
    }

    // The reply sentences up to and including !done or !fatal, each as its
    // words joined by spaces.
    QStringList reply()
    {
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
                if (sentence.value(0) == "!done" || sentence.value(0) == "!fatal")
                    return out;
                continue;
            }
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

    bool login(const QString &user = QStringLiteral("admin"), const QString &password = QString())
    {
        return command({QStringLiteral("/login"), QStringLiteral("=name=") + user, QStringLiteral("=password=") + password})
               == QStringList{QStringLiteral("!done")};
    }

    QByteArray read_bytes(int count)
    {
        QByteArray out = socket.read(count);
        while (out.size() < count && (socket.waitForReadyRead(wait_ms) || socket.bytesAvailable() > 0))
            out += socket.read(count - out.size());
        return out;
    }

    QByteArray read_until_closed()
    {
        QByteArray out = socket.readAll();
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(wait_ms))
            out += socket.readAll();
        return out + socket.readAll();
    }

    QSslSocket socket;

private:
    wire::SentenceReader reader;
    bool encrypted = false;
};

QStringList trap(const QString &message)
{
    return {QStringLiteral("!trap =message=") + message, QStringLiteral("!done")};
}

} // namespace

class TstRouterSim : public QObject {
    Q_OBJECT

private slots:
    void login_data();
    void login();
    void challenge_login();
    void records();
    void refusals_data();
    void refusals();
    void empty_print_data();
    void empty_print();
    void tag_proplist_query_and_record();
    void tls_data();
    void tls();
    void misbehaviour_data();
    void misbehaviour();
    void stall_keeps_socket_open_and_silent();
    void drip_does_not_block_other_connections();
    void fixture_errors();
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
    QTest::newRow("command before login") << QStringList{"/ip/address/print"} << trap("not logged in") << false;
}

void TstRouterSim::login()
{
    QFETCH(QStringList, sentence);
    QFETCH(QStringList, expected);
    QFETCH(bool, logged_in);

    RouterSim::Options options;
    options.password = QStringLiteral("secret");
    RouterSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Client client(sim.port());
    QVERIFY(client.ready());

    QCOMPARE(client.command(sentence), expected);
    const QStringList cloud = client.command({"/ip/cloud/print"});
    QCOMPARE(cloud, (logged_in ? QStringList{"!empty", "!done"} : trap("not logged in")));
    // Only what is sent after login is recorded; the login itself never is.
    QCOMPARE(sim.received(), (logged_in ? QList<QStringList>{{"/ip/cloud/print"}} : QList<QStringList>{}));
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
    auto challenge = [&] {
        const QStringList reply = client.command({"/login"});
        const bool ok = reply.size() == 1
                        && QRegularExpression(QStringLiteral("^!done =ret=[0-9a-f]{32}$")).match(reply[0]).hasMatch();
        return ok ? QByteArray::fromHex(reply[0].mid(11).toLatin1()) : QByteArray();
    };
    auto response = [](const QByteArray &password, const QByteArray &challenge) {
        return QStringLiteral("=response=00")
               + QString::fromLatin1(QCryptographicHash::hash('\0' + password + challenge, QCryptographicHash::Md5).toHex());
    };

    // The plain password is ignored: a challenge comes back, and no login.
    const QStringList plain = client.command({"/login", "=name=admin", "=password=secret"});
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
    QVERIFY(second != first);
    QCOMPARE(client.command({"/login", "=name=admin", response("secret", second)}), QStringList{"!done"});
    QCOMPARE(client.command({"/ip/cloud/print"}), (QStringList{"!empty", "!done"}));
}

void TstRouterSim::records()
{
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    Client client(sim.port());
    QVERIFY(client.ready());
    QVERIFY(client.login());

    QCOMPARE(client.command({"/interface/wireguard/print"}),
             (QStringList{"!re =.id=*1 =disabled=false =listen-port=13231 =mtu=1420 "
                          "=name=wg-demo =public-key=pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8= =running=true",
                          "!done"}));
    QCOMPARE(client.command({"/interface/wireguard/peers/print"}),
             (QStringList{"!re =.id=*2 =allowed-address=10.8.0.2/32 "
                          "=comment=Лаптоп | Клиентско устройство с IP: 10.8.0.2 =disabled=false "
                          "=interface=wg-demo =name=laptop =public-key=wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=",
                          "!re =.id=*3 =allowed-address=10.8.0.3/32 "
                          "=comment=Телефон | Клиентско устройство с IP: 10.8.0.3 =disabled=false "
                          "=interface=wg-demo =name=phone =public-key=mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=",
                          "!done"}));
    QCOMPARE(client.command({"/ip/address/print", "=.proplist=address,interface"}),
             (QStringList{"!re =address=192.168.88.1/24 =interface=bridge",
                          "!re =address=10.8.0.1/24 =interface=wg-demo", "!done"}));
    QCOMPARE(client.command({"/ip/cloud/print", "=.proplist=public-address"}), (QStringList{"!re", "!done"}));

    // One counter for the whole router, in upper-case hexadecimal.
    for (int i = 7; i <= 9; ++i)
        QCOMPARE(sim.add_item(QStringLiteral("/ip/address"), {{"address", "10.9.0.1/24"}}), QStringLiteral("*%1").arg(i));
    QCOMPARE(client.command({"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + new_key,
                             "=allowed-address=10.8.0.4/32", "=comment=", "=name=tablet"}),
             QStringList{"!done =ret=*A"});
    QCOMPARE(sim.items(peers).last(),
             (RouterRecord{{".id", "*A"}, {"interface", "wg-demo"}, {"public-key", new_key}, {"allowed-address", "10.8.0.4/32"},
                           {"comment", ""}, {"name", "tablet"}}));
    QString id;
    for (int i = 0; i < 16; ++i)
        id = sim.add_item(QStringLiteral("/ip/address"), {});
    QCOMPARE(id, QStringLiteral("*1A"));

    QCOMPARE(client.command({"/interface/wireguard/peers/set", "=.id=*A", "=comment=Таблет", "=allowed-address=10.8.0.9/32"}),
             QStringList{"!done"});
    QCOMPARE(client.command({"/interface/wireguard/peers/print", "?.id=*A", "=.proplist=allowed-address,comment,name"}),
             (QStringList{"!re =allowed-address=10.8.0.9/32 =comment=Таблет =name=tablet", "!done"}));

    QCOMPARE(client.command({"/interface/wireguard/peers/remove", "=.id=*2,*A"}), QStringList{"!done"});
    QCOMPARE(sim.items(peers).size(), 1);
    QCOMPARE(sim.items(peers).first().value(".id"), QStringLiteral("*3"));

    sim.clear_items(QStringLiteral("/ip/cloud"));
    sim.add_item(QStringLiteral("/ip/cloud"), {{"public-address", "203.0.113.7"}});
    QCOMPARE(client.command({"/ip/cloud/print", "=.proplist=public-address"}),
             (QStringList{"!re =public-address=203.0.113.7", "!done"}));
}

void TstRouterSim::refusals_data()
{
    QTest::addColumn<QStringList>("sentence");
    QTest::addColumn<QString>("message");

    QTest::newRow("set of a missing id") << QStringList{"/interface/wireguard/peers/set", "=.id=*99", "=comment=x"}
                                         << "no such item";
    QTest::newRow("set without an id") << QStringList{"/interface/wireguard/peers/set", "=comment=x"} << "no such item";
    QTest::newRow("remove of a missing id") << QStringList{"/interface/wireguard/peers/remove", "=.id=*99"} << "no such item";
    QTest::newRow("remove of a list with a missing id removes nothing")
        << QStringList{"/interface/wireguard/peers/remove", "=.id=*2,*99"} << "no such item";
    QTest::newRow("add of an existing key on the same interface")
        << QStringList{"/interface/wireguard/peers/add", "=interface=wg-demo", "=public-key=" + laptop_key}
        << "entry already exists";
    QTest::newRow("add of an existing key on another interface")
        << QStringList{"/interface/wireguard/peers/add", "=interface=wg-other", "=public-key=" + laptop_key}
        << "entry already exists";
    QTest::newRow("set of another peer's key") << QStringList{"/interface/wireguard/peers/set", "=.id=*3", "=public-key=" + laptop_key}
                                               << "entry already exists";
    QTest::newRow("add on a missing interface")
        << QStringList{"/interface/wireguard/peers/add", "=interface=wg-none", "=public-key=" + new_key}
        << "input does not match any value of interface";
    QTest::newRow("unknown menu") << QStringList{"/interface/wireguard/peer/print"} << "no such command or directory";
    QTest::newRow("unknown command") << QStringList{"/interface/wireguard/peers/frobnicate"} << "no such command or directory";
    QTest::newRow("add on a settings menu") << QStringList{"/ip/cloud/add", "=public-address=1.2.3.4"}
                                            << "no such command or directory";
}

void TstRouterSim::refusals()
{
    QFETCH(QStringList, sentence);
    QFETCH(QString, message);

    RouterSim sim;
    sim.load_demo();
    sim.add_item(QStringLiteral("/interface/wireguard"), {{"name", "wg-other"}});
    const QList<RouterRecord> before = sim.items(peers);
    QVERIFY(sim.start());
    Client client(sim.port());
    QVERIFY(client.ready());
    QVERIFY(client.login());

    QCOMPARE(client.command(sentence), trap(message));
    QCOMPARE(sim.items(peers), before);
    QCOMPARE(sim.items(QStringLiteral("/ip/cloud")).size(), 1);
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

    RouterSim sim;
    sim.load_demo();
    sim.clear_items(QStringLiteral("/ip/cloud"));
    QVERIFY(sim.start());
    sim.set_empty_reply(empty_reply);
    Client client(sim.port());
    QVERIFY(client.ready());
    QVERIFY(client.login());
    QCOMPARE(client.command(sentence), expected);
}

void TstRouterSim::tag_proplist_query_and_record()
{
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    Client client(sim.port());
    QVERIFY(client.ready());
    QVERIFY(client.login());

    const QStringList print{"/interface/wireguard/peers/print", ".tag=7", "=.proplist=.id,name", "?interface=wg-demo",
                            "?name=phone", "?#|"};
    QCOMPARE(client.command(print), (QStringList{"!re =.id=*3 =name=phone .tag=7", "!done .tag=7"}));
    const QStringList remove{"/interface/wireguard/peers/remove", "=.id=*99", ".tag=x1"};
    QCOMPARE(client.command(remove), (QStringList{"!trap =message=no such item .tag=x1", "!done .tag=x1"}));
    const QStringList empty{"/ip/address/print", "?address=1.1.1.1/32", ".tag=9"};
    QCOMPARE(client.command(empty), (QStringList{"!empty .tag=9", "!done .tag=9"}));

    QCOMPARE(sim.received(), (QList<QStringList>{print, remove, empty}));
    sim.clear_received();
    QCOMPARE(client.command({"/ip/cloud/print"}).last(), QStringLiteral("!done"));
    QCOMPARE(sim.received(), QList<QStringList>{{"/ip/cloud/print"}});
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
        const QList<QSslCertificate> certificate = QSslCertificate::fromData(sim.certificate_pem());
        QCOMPARE(certificate.size(), 1);
        tls.setCaCertificates(certificate);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    } else {
        QVERIFY(sim.certificate_pem().isEmpty());
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls.setProtocol(QSsl::TlsV1_2);
        tls.setBackendConfigurationOption("CipherString", QStringLiteral("ADH:@SECLEVEL=0"));
    }
    Client client(sim.port(), &tls, QStringLiteral("localhost"));
    QVERIFY2(client.ready(), qPrintable(client.socket.errorString()));
    if (transport == RouterSim::Transport::Tls) {
        QCOMPARE(client.socket.peerCertificate().subjectAlternativeNames().values(QSsl::DnsEntry),
                 QStringList{"localhost"});
    } else {
        QVERIFY(client.socket.peerCertificate().isNull());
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
    QTest::newRow("refused add") << Arm([](RouterSim &s) { s.refuse_next_add(QStringLiteral("failure: out of memory")); })
                                 << add << encoded({{"!trap", "=message=failure: out of memory"}, {"!done"}}) << false << 2;
    QTest::newRow("drop after one sentence") << Arm([](RouterSim &s) { s.drop_connection_after(1); }) << print
                                             << encoded({{"!re", "=.id=*2", "=name=laptop"}}) << true << 2;
    QTest::newRow("drop after zero sentences") << Arm([](RouterSim &s) { s.drop_connection_after(0); }) << print
                                               << QByteArray() << true << 2;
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
        << encoded({{"!re", "=.id=*2", "=name=laptop"}, {"!fatal", "out of memory"}}) << true << 2;
}

void TstRouterSim::misbehaviour()
{
    QFETCH(Arm, arm);
    QFETCH(QStringList, sentence);
    QFETCH(QByteArray, expected);
    QFETCH(bool, closes);
    QFETCH(int, peers_after);

    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    Client client(sim.port());
    QVERIFY(client.ready());
    QVERIFY(client.login());

    arm(sim);
    client.send(sentence);
    const QStringList next{"/ip/cloud/print", "=.proplist=ddns-enabled"};
    if (closes) {
        QCOMPARE(client.read_until_closed(), expected);
    } else {
        // The switch applies once: the next command is answered normally, and
        // nothing else arrives in between.
        client.send(next);
        const QByteArray normal = encoded({{"!re", "=ddns-enabled=false"}, {"!done"}});
        QCOMPARE(client.read_bytes(expected.size() + normal.size()), expected + normal);
    }
    QCOMPARE(sim.items(peers).size(), peers_after);
    QCOMPARE(sim.received(), (QList<QStringList>{sentence} + (closes ? QList<QStringList>{} : QList<QStringList>{next})));

    // The router itself is still up for a new connection.
    Client again(sim.port());
    QVERIFY(again.ready());
    QVERIFY(again.login());
    QCOMPARE(sim.connections_accepted(), 2);
}

void TstRouterSim::stall_keeps_socket_open_and_silent()
{
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    Client stalled(sim.port());
    QVERIFY(stalled.ready());
    QVERIFY(stalled.login());

    sim.stall_next_reply();
    stalled.send({"/interface/wireguard/print"});
    QTRY_COMPARE(sim.received().size(), 1);
    stalled.send({"/ip/cloud/print"}); // also never answered

    // The simulator serves one connection at a time in order, so once another
    // connection's reply is in, anything for the stalled one was sent before it.
    Client other(sim.port());
    QVERIFY(other.ready());
    QVERIFY(other.login());
    QCOMPARE(other.command({"/ip/cloud/print", "=.proplist=ddns-enabled"}), (QStringList{"!re =ddns-enabled=false", "!done"}));
    QCOMPARE(sim.received().size(), 2); // the stalled connection reads no more
    QVERIFY(!stalled.socket.waitForReadyRead(0));
    QCOMPARE(stalled.socket.bytesAvailable(), 0);
    QCOMPARE(stalled.socket.state(), QAbstractSocket::ConnectedState);
}

void TstRouterSim::drip_does_not_block_other_connections()
{
    RouterSim sim;
    sim.load_demo();
    QVERIFY(sim.start());
    Client slow(sim.port());
    QVERIFY(slow.ready());
    QVERIFY(slow.login());

    const QByteArray full = encoded({{"!re", "=name=wg-demo"}, {"!done"}});
    sim.drip_next_reply(100); // about 2.6 s for this reply
    slow.send({"/interface/wireguard/print", "=.proplist=name"});
    QVERIFY(slow.socket.waitForReadyRead(wait_ms));
    QByteArray got = slow.socket.readAll();

    Client other(sim.port());
    QVERIFY(other.ready());
    QVERIFY(other.login());
    QCOMPARE(other.command({"/interface/wireguard/print", "=.proplist=name"}), (QStringList{"!re =name=wg-demo", "!done"}));
    got += slow.socket.readAll();
    QVERIFY2(got.size() < full.size(), "the slow reply was not dripped");

    got += slow.read_bytes(full.size() - got.size());
    QCOMPARE(got, full);
    QCOMPARE(slow.command({"/interface/wireguard/print", "=.proplist=name"}), (QStringList{"!re =name=wg-demo", "!done"}));
}

void TstRouterSim::fixture_errors()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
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
    QCOMPARE(sim.items(peers).size(), 2); // a failed load changes nothing

    QVERIFY2(sim.load_fixture(write(R"({"/ip/address": [{"address": "10.0.0.1/24", "interface": "wg0", "disabled": false}]})"),
                              &error),
             qPrintable(error));
    QCOMPARE(sim.items(peers).size(), 0);
    QCOMPARE(sim.items(QStringLiteral("/ip/address")),
             (QList<RouterRecord>{{{".id", "*7"}, {"address", "10.0.0.1/24"}, {"interface", "wg0"}, {"disabled", "false"}}}));
}

QTEST_GUILESS_MAIN(TstRouterSim)
#include "tst_router_sim.moc"

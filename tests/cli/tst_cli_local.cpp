// The commands that need no router, as a user runs them: the program's and
// each command's help and errors, keys, configurations and QR codes, read
// back with the real decoder.

#include "cli_fixture.h"

#include "client_config.h"
#include "keys.h"
#include "qr_decode.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Fixed keys, so outputs can be compared with values computed here through the library, such as a
// public key derived from client_priv.
const QString server_pub = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");
const QString client_priv = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
const QString psk = QStringLiteral("FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=");

// The flags conf needs. conf_base.mid(0, 5) keeps "conf", --address with its value and
// --server-pub with its value, and drops --endpoint with its value. The refusal rows use that
// shortened form.
const QStringList conf_base{QStringLiteral("conf"), QStringLiteral("--address"), QStringLiteral("10.8.0.9/24"),
                            QStringLiteral("--server-pub"), server_pub, QStringLiteral("--endpoint"),
                            QStringLiteral("vpn.example.org:13231")};

} // namespace

// All slots share one CliFixture, built with the test object, so files that one row writes remain
// for later rows. conf_builds_the_configuration names each row's file after the data tag for that
// reason.
class TestCliLocal : public QObject {
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void keygen_pair_matches_pubkey_data();
    void keygen_pair_matches_pubkey();
    void pubkey_reads_leniently_data();
    void pubkey_reads_leniently();
    void conf_builds_the_configuration_data();
    void conf_builds_the_configuration();
    void conf_speaks_json_data();
    void conf_speaks_json();
    void conf_refuses_bad_flags_data();
    void conf_refuses_bad_flags();
    void qr_on_the_terminal_decodes_data();
    void qr_on_the_terminal_decodes();
    void qr_png_decodes_and_is_private();
    void qr_refuses_what_does_not_fit();
    void a_result_nobody_received_fails_data();
    void a_result_nobody_received_fails();

private:
    CliFixture f;
};

void TestCliLocal::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out_has");
    QTest::addColumn<QString>("err_has");
    // "batch" stands for the whole list of commands in the help.
    QTest::newRow("help lists every command") << QStringList{"--help"} << 0 << "batch" << "";
    // The version line must match exactly, up to its newline.
    QTest::newRow("version is the project's") << QStringList{"--version"} << 0 << "peerloom-cli 0.1.0\n" << "";
    // Without a command: status 1 and the usage line on stderr. usage() then checks that stdout
    // stays empty.
    QTest::newRow("no command") << QStringList{} << 1 << "" << "Usage: peerloom-cli COMMAND";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 1 << "" << "unknown command 'frobnicate'";
    QTest::newRow("a command's help") << QStringList{"batch", "--help"} << 0
                                      << "Usage: peerloom-cli batch --iface NAME" << "";
    QTest::newRow("help says where the password comes from")
        << QStringList{"add-client", "-h"} << 0 << "never from an argument" << "";
    QTest::newRow("add-client's help says no file on a refusal")
        << QStringList{"add-client", "--help"} << 0 << "no configuration is written" << "";
    // The unknown option is quoted without its dashes.
    QTest::newRow("unknown option") << QStringList{"keygen", "--frob"} << 1 << ""
                                    << "keygen: Unknown option 'frob'.";
    // There is no --password option at all. The router tests cover where a password does come
    // from.
    QTest::newRow("a password is no option") << QStringList{"interfaces", "--password", "x"} << 1 << ""
                                             << "Unknown option 'password'";
    QTest::newRow("missing required option") << QStringList{"peers"} << 1 << "" << "--iface is required";
    QTest::newRow("stray argument") << QStringList{"keygen", "extra"} << 1 << "" << "unexpected argument 'extra'";
    // add-client takes a keepalive of 1 to 65535, so 0 is refused here. The router tests show that
    // set accepts 0.
    QTest::newRow("bad keepalive") << QStringList{"add-client", "--iface", "wg", "--name", "n", "--keepalive", "0"}
                                   << 1 << "" << "--keepalive takes seconds from 1 to 65535";
    // 70000 is outside the 1 to 65535 port range.
    QTest::newRow("bad port") << QStringList{"interfaces", "--port", "70000"} << 1 << "" << "--port takes 1 to 65535";
    // Without a terminal, remove refuses before it looks for a router; no router is given at all.
    QTest::newRow("remove needs --yes without a terminal")
        << QStringList{"remove", "--iface", "wg", "--peer", "p"} << 1 << "" << "remove needs --yes";
}

void TestCliLocal::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out_has);
    QFETCH(QString, err_has);
    const CliRun run = f.run(args);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(out_has), qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // A failing command writes nothing on stdout, so a script reading stdout never gets a partial
    // result.
    if (status != 0)
        QVERIFY2(run.out.isEmpty(), qPrintable(describe(run))); // errors go to stderr only
}

void TestCliLocal::keygen_pair_matches_pubkey_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("plain") << false;
    QTest::newRow("json") << true;
}

void TestCliLocal::keygen_pair_matches_pubkey()
{
    QFETCH(bool, json);
    const CliRun run = f.run(json ? QStringList{"keygen", "--json"} : QStringList{"keygen"});
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QString priv, pub;
    if (json) {
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // keys() of a QJsonObject comes back sorted, so this also asserts that no other key is
        // present.
        QCOMPARE(object.keys(), (QStringList{"private_key", "public_key"}));
        priv = object.value("private_key").toString();
        pub = object.value("public_key").toString();
    } else {
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("private-key: ") && lines[1].startsWith("public-key: "));
        // 13 is the length of "private-key: " and 12 that of "public-key: ", so mid() keeps just
        // the key.
        priv = lines[0].mid(13);
        pub = lines[1].mid(12);
    }
    // A 32-byte key in base64 is 44 characters, the last one being '='.
    QCOMPARE(priv.size(), 44);
    QCOMPARE(wg_pub_from_priv_b64(priv), std::optional<QString>(pub));
    // The other command agrees, and two runs never give the same key.
    QCOMPARE(f.run({"pubkey"}, priv.toUtf8()).out, pub + "\n");
    // A second keygen run must not print the same private key.
    QVERIFY(!f.run({"keygen"}).out.contains(priv));
}

void TestCliLocal::pubkey_reads_leniently_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    // The expected public key, computed by the library instead of being written out.
    const QString pub = *wg_pub_from_priv_b64(client_priv);
    QTest::newRow("a line") << (client_priv + "\n").toUtf8() << 0 << pub + "\n";
    // The key is split at character 20 by a space and ends in CRLF; pubkey still accepts it.
    QTest::newRow("pasted with spaces and CRLF") << (" " + client_priv.left(20) + " " + client_priv.mid(20) + "\r\n").toUtf8()
                                                 << 0 << pub + "\n";
    // 40 base64 characters decode to 30 bytes, not 32, so status 1 and nothing on stdout.
    QTest::newRow("too short") << client_priv.left(40).toUtf8() << 1 << "";
    // Empty input is refused with the same "no private key" message.
    QTest::newRow("nothing") << QByteArray() << 1 << "";
}

void TestCliLocal::pubkey_reads_leniently()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, out);
    const CliRun run = f.run({"pubkey"}, input);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QCOMPARE(run.out, out);
    if (status != 0)
        QVERIFY(run.err.contains("no private key"));
}

void TestCliLocal::conf_builds_the_configuration_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected_priv"); // "" for a generated one
    QTest::addColumn<QString>("expected_psk");  // "*" for a generated one
    QTest::addColumn<QStringList>("lines");     // more lines the text must have

    // The defaults: a generated key, no preshared key, and AllowedIPs covering all IPv4 and IPv6.
    QTest::newRow("generated key, defaults") << QStringList{} << QByteArray() << "" << "" << QStringList{"AllowedIPs = 0.0.0.0/0, ::/0"};
    QTest::newRow("key on stdin") << QStringList{"--private-key-stdin"} << (client_priv + "\n").toUtf8() << client_priv
                                  << "" << QStringList{};
    // Two lines on stdin: the private key first, then the preshared key.
    QTest::newRow("key and preshared key on stdin")
        << QStringList{"--private-key-stdin", "--preshared-key-stdin"} << (client_priv + "\n" + psk + "\n").toUtf8()
        << client_priv << psk << QStringList{};
    QTest::newRow("a new preshared key") << QStringList{"--psk"} << QByteArray() << "" << "*" << QStringList{};
    QTest::newRow("dns, allowed ips, keepalive")
        << QStringList{"--dns", "10.8.0.1", "--allowed-ips", "10.8.0.0/24", "--keepalive", "25"} << QByteArray() << ""
        << "" << QStringList{"DNS = 10.8.0.1", "AllowedIPs = 10.8.0.0/24", "PersistentKeepalive = 25"};
}

void TestCliLocal::conf_builds_the_configuration()
{
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, input);
    QFETCH(QString, expected_priv);
    QFETCH(QString, expected_psk);
    QFETCH(QStringList, lines);
    // The data tag in the file name keeps each row's file apart in the shared scratch folder, for
    // example "conf-key on stdin.conf".
    const QString out = f.path(QString("conf-%1.conf").arg(QTest::currentDataTag()));
    const CliRun run = f.run(conf_base + extra + QStringList{"--out", out}, input);
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    const QString conf = QString::fromUtf8(read_file(out));
    // The file holds a private key, so only its owner may read or write it.
    QCOMPARE(file_mode(out), 0600);
    const QString priv = conf_value(conf, "PrivateKey");
    // An empty expected_priv means the key was generated and cannot be known in advance, so it is
    // checked through its public key.
    if (expected_priv.isEmpty())
        // The generated pair's public key is said for the router's peer.
        QVERIFY2(run.err.contains("public key: " + *wg_pub_from_priv_b64(priv)), qPrintable(describe(run)));
    else
        QCOMPARE(priv, expected_priv);
    QCOMPARE(conf_value(conf, "Address"), QString("10.8.0.9/24"));
    QCOMPARE(conf_value(conf, "PublicKey"), server_pub);
    QCOMPARE(conf_value(conf, "Endpoint"), QString("vpn.example.org:13231"));
    const QString conf_psk = conf_value(conf, "PresharedKey");
    if (expected_psk == "*") {
        // value_or turns a failed decode into an empty array. A bad key then fails as size 0
        // instead of dereferencing an empty optional.
        QCOMPARE(decode_lenient_base64(conf_psk).value_or(QByteArray()).size(), 32);
        // A generated preshared key is also printed on stderr, since the router's peer needs the
        // same key.
        QVERIFY(run.err.contains(conf_psk));
    } else {
        // An expected_psk of "" means the file has no PresharedKey line at all.
        QCOMPARE(conf_psk, expected_psk.isEmpty() ? QString() : expected_psk);
    }
    for (const QString &line : lines)
        QVERIFY2(conf.split('\n').contains(line), qPrintable(conf));
}

void TestCliLocal::conf_speaks_json_data()
{
    QTest::addColumn<QStringList>("extra"); // after conf's flags and --json
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // "" on success
    QTest::newRow("key on stdin, to standard output")
        << QStringList{"--private-key-stdin"} << (client_priv + "\n").toUtf8() << 0 << "";
    QTest::newRow("a new key, to a file") << QStringList{"--out", "json.conf"} << QByteArray() << 0 << "";
    QTest::newRow("a keepalive that is no number") << QStringList{"--keepalive", "soon"} << QByteArray() << 1 << "usage";
    QTest::newRow("no private key on stdin") << QStringList{"--private-key-stdin"} << QByteArray("nonsense\n") << 1
                                             << "usage";
}

// conf speaks JSON as the other commands do: the client's public key and
// where its configuration went, or the failure's code.
void TestCliLocal::conf_speaks_json()
{
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, error);
    // An --out value in the data is a bare name. It is turned into a path in the fixture's scratch
    // folder before the run; the row must give the flag a value.
    const int out_at = extra.indexOf("--out");
    if (out_at >= 0)
        extra[out_at + 1] = f.path(extra[out_at + 1]);
    const CliRun run = f.run(conf_base + QStringList{"--json"} + extra, input);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
    if (!error.isEmpty()) {
        QCOMPARE(out.value("error").toString(), error);
        // The JSON for a failure repeats the exit status next to the error code.
        QCOMPARE(out.value("status").toInt(), status);
        return;
    }
    // With --out the configuration is in the file named by "file"; otherwise it is in the
    // "configuration" string.
    const QString conf = out_at >= 0 ? QString::fromUtf8(read_file(out.value("file").toString()))
                                     : out.value("configuration").toString();
    QVERIFY2(!conf.isEmpty(), qPrintable(describe(run)));
    // "file" echoes the path that was given, or "" when nothing was written to a file.
    QCOMPARE(out.value("file").toString(), out_at >= 0 ? extra[out_at + 1] : QString());
    // The JSON public key must match the private key inside the configuration.
    QCOMPARE(std::optional<QString>(out.value("public_key").toString()),
             wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")));
}

void TestCliLocal::conf_refuses_bad_flags_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("err_has");
    // conf_base without its --endpoint flag.
    QTest::newRow("no endpoint") << QStringList(conf_base.mid(0, 5)) << QByteArray() << "--endpoint is required";
    QTest::newRow("server key not a key") << QStringList{"conf", "--address", "10.8.0.9/24", "--server-pub", "abc",
                                                         "--endpoint", "h:1"}
                                          << QByteArray() << "--server-pub is not a public key";
    // A stdin line that is not a key.
    QTest::newRow("private key on stdin not a key") << conf_base + QStringList{"--private-key-stdin"} << QByteArray("nope\n")
                                                    << "no private key";
    // The private key on the first line is good; the second line, "short", is not a preshared key.
    QTest::newRow("preshared key on stdin not a key")
        << conf_base + QStringList{"--private-key-stdin", "--preshared-key-stdin"}
        << (client_priv + "\nshort\n").toUtf8() << "no preshared key";
    // --psk makes a new preshared key and --preshared-key-stdin reads one, so both together are
    // refused.
    QTest::newRow("two preshared keys") << conf_base + QStringList{"--psk", "--preshared-key-stdin"} << QByteArray()
                                        << "exclude each other";
    // A keepalive must be a number of seconds.
    QTest::newRow("keepalive not a number") << conf_base + QStringList{"--keepalive", "soon"} << QByteArray()
                                            << "--keepalive takes seconds";
    // An endpoint needs HOST:PORT; a bare host is refused by conf.
    QTest::newRow("an endpoint without its port") << QStringList(conf_base.mid(0, 5)) + QStringList{"--endpoint", "h"}
                                                  << QByteArray() << "--endpoint: HOST:PORT needs the port";
    // A line break in a value would start a line of its own in the configuration, here a PostUp
    // line, so the value is refused.
    QTest::newRow("an endpoint with a line of its own")
        << QStringList(conf_base.mid(0, 5)) + QStringList{"--endpoint", "h:1\nPostUp = x"} << QByteArray()
        << "--endpoint:";
    // The line break in --address is reported as a control character.
    QTest::newRow("an address that is none") << QStringList{"conf", "--address", "10.8.0.9/24\nDNS = 1.1.1.1",
                                                            "--server-pub", server_pub, "--endpoint", "h:1"}
                                             << QByteArray() << "--address: a control character";
    // CRLF counts as control characters too.
    QTest::newRow("DNS with a PostUp line") << conf_base + QStringList{"--dns", "10.8.0.1\r\nPostUp = x"}
                                           << QByteArray() << "--dns: a control character";
}

void TestCliLocal::conf_refuses_bad_flags()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, err_has);
    const CliRun run = f.run(args, input);
    QVERIFY2(run.status == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // No refusal prints any part of a configuration.
    QVERIFY2(!run.out.contains("PrivateKey"), qPrintable(describe(run)));
}

void TestCliLocal::qr_on_the_terminal_decodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("dark_on_light");
    QTest::addColumn<QString>("text");
    // A full configuration with DNS, allowed IPs, a preshared key and a keepalive of 25.
    const QString conf = build_client_config(client_priv, "10.8.0.9/24", server_pub, "vpn.example.org:13231",
                                             "10.8.0.1", "0.0.0.0/0, ::/0", psk, 25);
    // The newline that stdin adds is not encoded: the expected text is the configuration without
    // it.
    QTest::newRow("a configuration on stdin, its line end left out")
        << QStringList{"qr"} << (conf + "\n").toUtf8() << false << conf;
    QTest::newRow("inverted for a light terminal") << QStringList{"qr", "--invert"} << conf.toUtf8() << true << conf;
    // A file argument and non-ASCII text. The file is written by the test before the run.
    QTest::newRow("any text, from a file") << QStringList{"qr", "text.txt"} << QByteArray() << false
                                           << QString("Пийрлуум ✓");
}

void TestCliLocal::qr_on_the_terminal_decodes()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(bool, dark_on_light);
    QFETCH(QString, text);
    // Written in every row, though only the row that names text.txt reads it. Because f is shared,
    // the file is simply rewritten each time.
    QFile file(f.path("text.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    const CliRun run = f.run(args, input);
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    // The drawn code decodes back to the text, with dark and light swapped when inverted.
    QCOMPARE(decode_terminal_qr(run.out, dark_on_light), text);
    // Two module rows a line, with the quiet zone: as many lines as half the PNG's modules.
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // The whole output equals the reference drawing, character for character.
    QCOMPARE(run.out, qr_terminal_text(text, dark_on_light));
    // The quiet zone: a first line all light, drawn on a dark screen and left blank on a light one.
    QCOMPARE(lines.first(), QString(lines.first().size(), dark_on_light ? QLatin1Char(' ') : QChar(0x2588)));
    QCOMPARE(lines.size(), (lines.first().size() + 1) / 2);
}

void TestCliLocal::qr_png_decodes_and_is_private()
{
    const QString conf = build_client_config(client_priv, "10.8.0.9/24", server_pub, "h:1");
    const QString png = f.path("code.png");
    // "-" names stdin. With --png the code goes to the file and stdout stays empty.
    const CliRun run = f.run({"qr", "-", "--png", png}, conf.toUtf8());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(decode_qr_png(read_file(png)), conf);
    // Owner-only, since the configuration drawn into it holds a private key.
    QCOMPARE(file_mode(png), 0600);
}

void TestCliLocal::qr_refuses_what_does_not_fit()
{
    // 3000 bytes exceed the 2953 bytes the largest QR code holds in byte mode, so no code can be
    // drawn.
    const CliRun run = f.run({"qr"}, QByteArray(3000, 'x'));
    QVERIFY2(run.status == 1, qPrintable(describe(run)));
    QVERIFY(run.err.contains("no QR code"));
    QVERIFY(run.out.isEmpty());
}

void TestCliLocal::a_result_nobody_received_fails_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("keygen") << QStringList{"keygen"} << QByteArray();
    QTest::newRow("keygen --json") << QStringList{"keygen", "--json"} << QByteArray();
    QTest::newRow("pubkey") << QStringList{"pubkey"} << (client_priv + "\n").toUtf8();
    QTest::newRow("conf") << conf_base << QByteArray();
    QTest::newRow("qr") << QStringList{"qr"} << QByteArray("text");
}

void TestCliLocal::a_result_nobody_received_fails()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    // Its own fixture, so redirecting stdout does not touch the shared f that other slots use.
    CliFixture full;
    // Every write to /dev/full fails with "No space left on device": the result is printed but
    // never received.
    full.stdout_file = "/dev/full";
    const CliRun run = full.run(args, input);
    // Status 4, the status these tests also give to an output file that cannot be written.
    QVERIFY2(run.status == 4, qPrintable(describe(run)));
    QVERIFY2(run.err.contains("No space left on device"), qPrintable(describe(run)));
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestCliLocal)
#include "tst_cli_local.moc"

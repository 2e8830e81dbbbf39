// peerloom-cli batch as a user runs it against the simulator: many clients on
// one connection, a refused add in the middle and the run again that finishes
// the rest, the summary for people and for scripts, the files it writes, and
// the peer list read once however many clients there are.

#include "cli_fixture.h"

#include "keys.h"
#include "qr_decode.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Drives the batch command of the command-line tool against the router simulator in CliFixture,
// and checks what a user sees and keeps: summary rows, counts and exit status, progress on
// standard error, configuration and QR files, and the peers left on the simulated router. Each
// test builds a fresh fixture and writes a names file. It may set the simulator to refuse, stall
// or end a session, then runs the tool through f.run with batch_args and reads back the output,
// files and router state. The tests expect status 0 when all is done, 1 for bad input, 2 when no
// client was made, 3 when partly done, 4 for a file or folder that cannot be written and 5 for an
// unknown interface.
const QString iface = QStringLiteral("wg-demo");
// Path of the peer table on the simulated router; files_are_never_lost appends /remove to it to
// hold back the reply to a peer removal.
const QString peers_path = QStringLiteral("/interface/wireguard/peers");

void write_names(const CliFixture &f, const QString &text)
{
    QFile file(f.path("names.txt"));
    // Truncate matters because progress_on_standard_error writes a second list into the same
    // fixture, and that list must replace the first rather than be appended to it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// A folder that exists and takes no new file, for root too.
QString unwritable_folder()
{
    // Root passes over the owner bits set below, so for root a folder under /proc, where no new
    // file can be made, is used instead.
    if (geteuid() == 0)
        return QStringLiteral("/proc/self");
    // Static, so the folder outlives this call and is still there while the tool runs; it is
    // created once for the whole test run.
    static QTemporaryDir dir;
    // The owner may read and enter the folder but not write to it, so creating a file inside fails
    // for an ordinary user.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    return dir.path();
}

QStringList batch_args(const CliFixture &f, const QStringList &extra = {})
{
    // The names file and output folder are relative paths, which is why the expected summaries
    // name files as out/a.conf. Extra flags come after the router's, so a repeated flag such as a
    // second --iface is given last, and the wg-nope row expects that later value to be used.
    return QStringList{"batch", "--iface", iface, "--names", "names.txt", "--out-dir", "out"} + f.router() + extra;
}

// The summary table's rows, cells split on runs of two spaces.
QList<QStringList> summary_rows(const QString &out)
{
    QList<QStringList> rows;
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i + 1 < lines.size(); ++i)
        rows.append(lines[i].split(QRegularExpression("\\s{2,}")));
    return rows;
}

} // namespace

class TestCliBatch : public QObject {
    Q_OBJECT

private slots:
    void a_refused_add_then_the_run_again();
    void json_summary_psk_and_qr_images();
    void refusals_before_any_add_data();
    void refusals_before_any_add();
    void nothing_done_data();
    void nothing_done();
    void a_full_subnet_is_partly_done();
    void files_are_never_lost_data();
    void files_are_never_lost();
    void progress_on_standard_error();
    void counts_and_status_follow_the_outcomes_data();
    void counts_and_status_follow_the_outcomes();
    void one_warning_when_the_endpoint_falls_back();
};

void TestCliBatch::a_refused_add_then_the_run_again()
{
    CliFixture f;
    // laptop has its peer already; b's add is the second and is refused.
    write_names(f, "a\nlaptop\n\n# a comment line\nb\n  c  \nd\n");
    // Refuses one add after one has passed. a's add goes through, and laptop sends none because it
    // is skipped, so b's add is the one refused.
    f.sim.refuse_next_add("failure: peer limit reached", 1, 1);
    const CliRun first = f.run(batch_args(f));
    // Status 3 means partly done: some clients were made and one failed.
    QVERIFY2(first.status == 3, qPrintable(describe(first)));
    QCOMPARE(summary_rows(first.out),
             (QList<QStringList>{{"a", "added", "10.8.0.4/24", "out/a.conf"},
                                 {"laptop", "skipped", "10.8.0.2/32", "-"},
                                 {"b", "failed", "-", "the router refused: failure: peer limit reached"},
                                 {"c", "added", "10.8.0.5/24", "out/c.conf"},
                                 {"d", "added", "10.8.0.6/24", "out/d.conf"}}));
    QVERIFY(first.out.endsWith("3 added, 1 skipped, 1 failed, of 5.\n"));
    // Only added clients get a file; a refused or skipped name leaves nothing in the folder.
    QCOMPARE(QDir(f.path("out")).entryList(QDir::Files), (QStringList{"a.conf", "c.conf", "d.conf"}));
    for (const QString name : {"a", "c", "d"}) {
        const QString path = f.path("out/" + QString(name) + ".conf");
        // Mode 0600, because each file holds a private key.
        QCOMPARE(file_mode(path), 0600);
        const QString conf = QString::fromUtf8(read_file(path));
        const std::optional<RouterRecord> peer = peer_named(f.sim, iface, name);
        QVERIFY(peer);
        // The private key in the file must be the one whose public half the router holds, or the
        // client could not connect.
        QCOMPARE(wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")), std::optional<QString>(peer->value("public-key")));
        // The file gives the client its /24 address, while the router's peer holds the same host
        // as a /32.
        QCOMPARE(peer->value("allowed-address"), conf_value(conf, "Address").replace("/24", "/32"));
        // The peer's comment ends with the host address, its prefix cut off by section on '/'.
        QCOMPARE(peer->value("comment"), "Генериран от Peerloom | Клиентско устройство с IP: "
                                             + conf_value(conf, "Address").section('/', 0, 0));
    }
    QCOMPARE(full_peer_reads(f.sim), 0); // the interface's peers are read by a query

    // Run again: only b is left to do, and the files of the others stay as they are.
    const QByteArray a_before = read_file(f.path("out/a.conf"));
    f.sim.clear_received();
    const CliRun again = f.run(batch_args(f));
    // Status 0: the one client left is made and nothing fails, and skipped names do not count
    // against the run.
    QVERIFY2(again.status == 0, qPrintable(describe(again)));
    QStringList outcomes;
    for (const QStringList &row : summary_rows(again.out))
        outcomes << row.value(0) + "=" + row.value(1);
    // Every name already on the router is skipped, including a, c and d from the first run, so
    // only b is sent.
    QCOMPARE(outcomes, (QStringList{"a=skipped", "laptop=skipped", "b=added", "c=skipped", "d=skipped"}));
    // Byte-for-byte equal: a skipped client's existing file is not rewritten.
    QCOMPARE(read_file(f.path("out/a.conf")), a_before);
    QCOMPARE(peer_named(f.sim, iface, "b")->value("allowed-address"), QString("10.8.0.7/32"));
    // Six peers: the fixture's two plus a, c, d and b.
    QCOMPARE(peers_on(f.sim, iface).size(), 6);
    QCOMPARE(full_peer_reads(f.sim), 0); // the interface's peers are read by a query
}

void TestCliBatch::json_summary_psk_and_qr_images()
{
    CliFixture f;
    // Two new names in Cyrillic test non-ASCII text as both peer names and file names; laptop is
    // on the router already.
    write_names(f, "Иван\nМария\nlaptop\n");
    const CliRun run = f.run(batch_args(f, {"--json", "--psk", "--qr", "--keepalive", "25", "--dns", "10.8.0.1",
                                            "--endpoint", "vpn.example.org:443"}));
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    // With --json, standard output is one JSON object. A parse failure would give an empty object,
    // and the counts below would then fail.
    const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(summary.value("interface").toString(), iface);
    QCOMPARE(summary.value("added").toInt(), 2);
    QCOMPARE(summary.value("skipped").toInt(), 1);
    QCOMPARE(summary.value("failed").toInt(), 0);
    const QJsonArray clients = summary.value("clients").toArray();
    QCOMPARE(clients.size(), 3);
    // QJsonObject lists its keys in sorted order, so this pins the exact set of fields, with error
    // present even for an added client.
    QCOMPARE(clients[0].toObject().keys(), (QStringList{"address", "error", "file", "name", "outcome", "public_key"}));
    // The third entry is laptop, skipped because it is already on the router; the entries follow
    // the order of the names file.
    QCOMPARE(clients[2].toObject().value("outcome").toString(), QString("skipped"));
    for (int i = 0; i < 2; ++i) {
        const QJsonObject client = clients[i].toObject();
        QCOMPARE(client.value("outcome").toString(), QString("added"));
        const QString file = client.value("file").toString();
        QCOMPARE(file, "out/" + client.value("name").toString() + ".conf");
        const QString conf = QString::fromUtf8(read_file(f.path(file)));
        const RouterRecord peer = *peer_named(f.sim, iface, client.value("name").toString());
        // The summary's public key is the router's, so a script can match each client to its peer.
        QCOMPARE(peer.value("public-key"), client.value("public_key").toString());
        // The preshared key is the same on both ends, and not in the summary.
        QVERIFY(!conf_value(conf, "PresharedKey").isEmpty());
        QCOMPARE(peer.value("preshared-key"), conf_value(conf, "PresharedKey"));
        // Neither secret may appear anywhere in the JSON written to standard output.
        QVERIFY(!run.out.contains(conf_value(conf, "PresharedKey")));
        QVERIFY(!run.out.contains(conf_value(conf, "PrivateKey")));
        QCOMPARE(conf_value(conf, "PersistentKeepalive"), QString("25"));
        QCOMPARE(conf_value(conf, "Endpoint"), QString("vpn.example.org:443"));
        // The QR image sits beside the configuration, with the same base name.
        const QString png = f.path(file).replace(".conf", ".png");
        // The file ends with a line break; the code holds the text without it.
        QVERIFY(conf.endsWith("\n") && !conf.endsWith("\n\n"));
        // Scanning the image must give a client the same configuration as the file holds.
        QCOMPARE(decode_qr_png(read_file(png)) + "\n", conf);
        // The image carries the private key too, so it is kept to the owner like the .conf.
        QCOMPARE(file_mode(png), 0600);
    }
}

void TestCliBatch::refusals_before_any_add_data()
{
    // Each row is a mistake the tool must catch. Only the unknown interface needs a connection to
    // be found, so only that row expects one accepted connection. Every row expects the router and
    // the output folder to be left untouched.
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<bool>("connected");
    // A file with only a comment and a blank line names no client.
    QTest::newRow("no names") << "# nobody\n\n" << QStringList{} << 1 << "names no client" << false;
    // Both names map to the file name a_b.conf, so the pair is refused before one file could
    // overwrite the other.
    QTest::newRow("two names, one file") << "a/b\na_b\n" << QStringList{} << 1
                                         << "'a/b' and 'a_b' would both be written to a_b.conf" << false;
    // A null string makes the test skip writing names.txt, so the file is missing.
    QTest::newRow("no names file") << QString() << QStringList{} << 1 << "cannot read names.txt" << false;
    // Status 5, and the only row that connects: the tool must read the router's interfaces to find
    // that one is missing.
    QTest::newRow("no such interface") << "a\n" << QStringList{"--iface", "wg-nope"} << 5
                                       << "the router has no WireGuard interface wg-nope" << true;
    // --names - reads the names from standard input, which --password-stdin needs as well.
    QTest::newRow("names and password both on standard input")
        << "a\n" << QStringList{"--names", "-", "--password-stdin"} << 1 << "both read standard input" << false;
    // The tab inside b\tc is shown as a space in the expected message.
    QTest::newRow("a name with a control character") << "a\nb\tc\n" << QStringList{} << 1
                                                      << "the name 'b c': a control character" << false;
    // A line break in --dns could add a line of its own to the configuration file, so the value is
    // refused.
    QTest::newRow("a DNS value that would add a line") << "a\n" << QStringList{"--dns", "10.8.0.1\nPostUp = rm -rf ~"}
                                                       << 1 << "--dns: a control character or a line break" << false;
    // Status 4, and the folder is found unwritable before any connection.
    QTest::newRow("a folder that cannot be written") << "a\n" << QStringList{"--out-dir", unwritable_folder()} << 4
                                                     << "cannot write to the folder" << false;
}

void TestCliBatch::refusals_before_any_add()
{
    QFETCH(QString, names);
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(bool, connected);
    CliFixture f;
    // Only the null string of the no names file row leaves names.txt unwritten; an empty but
    // non-null string would still be written.
    if (!names.isNull())
        write_names(f, names);
    const CliRun run = f.run(batch_args(f, extra));
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // Counts the connections the simulator accepted, which shows these refusals come before the
    // tool connects.
    QCOMPARE(f.sim.connections_accepted(), connected ? 1 : 0);
    // Two peers is what the fixture starts with, so nothing was added.
    QCOMPARE(peers_on(f.sim, iface).size(), 2);
    // An out folder that was never made also lists no files, so this holds whether or not the
    // folder exists.
    QVERIFY(QDir(f.path("out")).entryList(QDir::Files).isEmpty());
}

void TestCliBatch::nothing_done_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("err_has");
    // An empty err_has is contained in any text, so this row checks only the status and the
    // router.
    QTest::newRow("every add refused") << "sim-pw" << "";
    // A wrong password stops the run at login, before any add is tried, yet the status is 2, the
    // same as in the refused row.
    QTest::newRow("wrong password") << "wrong" << "the router refused the user name or password";
}

void TestCliBatch::nothing_done()
{
    QFETCH(QString, password);
    QFETCH(QString, err_has);
    CliFixture f;
    // The password comes from the environment; sim-pw is the one the simulator accepts in the
    // other row.
    f.env.insert("PEERLOOM_PASSWORD", password);
    write_names(f, "a\nb\n");
    // Refuses both adds, so neither a nor b is made.
    f.sim.refuse_next_add("failure: peer limit reached", 2);
    const CliRun run = f.run(batch_args(f));
    // Status 2: nothing was made, whether every add failed or the login did.
    QVERIFY2(run.status == 2, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    QCOMPARE(peers_on(f.sim, iface).size(), 2);
}

void TestCliBatch::a_full_subnet_is_partly_done()
{
    // An empty simulator, given just one interface and one address below.
    CliFixture f(CliFixture::Content::Empty);
    f.sim.add_item("/interface/wireguard", {{"name", iface}, {"listen-port", "13231"},
                                            {"public-key", "pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8="}});
    f.sim.add_item("/ip/address", {{"address", "10.9.0.1/30"}, {"interface", iface}}); // one address for clients
    write_names(f, "x\ny\n");
    const CliRun run = f.run(batch_args(f));
    // Status 3: x was made and y could not be, so the run is partly done.
    QVERIFY2(run.status == 3, qPrintable(describe(run)));
    QCOMPARE(summary_rows(run.out), (QList<QStringList>{{"x", "added", "10.9.0.2/30", "out/x.conf"},
                                                        {"y", "no-address", "-", "no free address left in 10.9.0.1/30"}}));
    // Only x's peer, since the empty fixture starts with no peers.
    QCOMPARE(peers_on(f.sim, iface).size(), 1);
}

void TestCliBatch::files_are_never_lost_data()
{
    QTest::addColumn<QString>("existing");   // a file in the folder before the batch, "" none
    QTest::addColumn<bool>("limited");       // files of more than 512 bytes cannot be written
    QTest::addColumn<bool>("kept");          // the router fails the peer's removal
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("on_router");
    // A file already at b's path may belong to another client, so b is held back whole rather than
    // overwritten, while a and c still go ahead.
    QTest::newRow("an existing file is held back, nothing sent for it")
        << "b.conf" << false << false
        << QList<QStringList>{{"a", "added", "10.8.0.4/24", "out/a.conf"},
                              {"b", "exists", "-", "out/b.conf exists: another client's key may be in it"},
                              {"c", "added", "10.8.0.5/24", "out/c.conf"}}
        << QStringList{"a", "c"};
    // The image path is checked as well, since --qr also writes b.png.
    QTest::newRow("an existing QR image holds its name back too")
        << "b.png" << false << false
        << QList<QStringList>{{"a", "added", "10.8.0.4/24", "out/a.conf"},
                              {"b", "exists", "-", "out/b.png exists: another client's key may be in it"},
                              {"c", "added", "10.8.0.5/24", "out/c.conf"}}
        << QStringList{"a", "c"};
    // The probe passes; the first image does not fit: its peer goes again, the rest wait.
    QTest::newRow("a file that cannot be written stops the batch")
        << "" << true << false
        << QList<QStringList>{{"a", "failed", "-",
                               "out/a.png could not be written: File too large; its peer was taken off the router again"},
                              {"b", "not-tried", "-", "not tried: the batch stopped at a"},
                              {"c", "not-tried", "-", "not tried: the batch stopped at a"}}
        << QStringList{};
    // The router does not answer the removal: said in English, and the user must remove it.
    QTest::newRow("a peer that cannot be taken off again is said in English")
        << "" << true << true
        << QList<QStringList>{{"a", "failed", "10.8.0.4/24",
                               "out/a.png could not be written: File too large; its peer could not be taken off the "
                               "router (the router did not answer in time (no reply within 15 s)): remove it"},
                              {"b", "not-tried", "-", "not tried: the batch stopped at a"},
                              {"c", "not-tried", "-", "not tried: the batch stopped at a"}}
        << QStringList{"a"};
}

void TestCliBatch::files_are_never_lost()
{
    QFETCH(QString, existing);
    QFETCH(bool, limited);
    QFETCH(bool, kept);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, on_router);
    CliFixture f;
    write_names(f, "a\nb\nc\n");
    // The folder is made first, so a file can be put into it before the run.
    QVERIFY(QDir().mkpath(f.path("out")));
    if (!existing.isEmpty()) {
        QFile file(f.path("out/" + existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These bytes are compared after the run to show the file was left alone.
        file.write("another client's key\n");
    }
    if (limited)
        f.launcher = QStringList{"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""};
    if (kept)
        f.sim.stall_next_reply(peers_path + "/remove");
    f.sim.clear_received();
    const CliRun run = f.run(batch_args(f, {"--qr"}));
    // Status 4 in every row: a file was held back or could not be written.
    QVERIFY2(run.status == 4, qPrintable(describe(run)));
    // No message may hold the name b in quotes, such as 'b'.
    QVERIFY2(!run.err.contains("b'") && !run.out.contains("b'"), qPrintable(describe(run)));
    // QVERIFY2 rather than QCOMPARE, so that a mismatch prints the tool's whole output.
    QVERIFY2(summary_rows(run.out) == rows, qPrintable(describe(run)));
    QStringList names;
    for (const RouterRecord &peer : peers_on(f.sim, iface))
        names << peer.value("name");
    // The fixture's laptop and phone come first, then the clients this row expects to stay on the
    // router.
    QCOMPARE(names, QStringList({"laptop", "phone"}) + on_router);
    if (!existing.isEmpty())
        QCOMPARE(read_file(f.path("out/" + existing)), QByteArray("another client's key\n"));
    // Nothing was sent for a held-back name.
    for (const QStringList &words : f.sim.received())
        QVERIFY(!words.contains("=name=b"));
    // No file is left of a client that is not on the router.
    for (const QString &file : QDir(f.path("out")).entryList(QDir::Files))
        QVERIFY2(file == existing || on_router.contains(QFileInfo(file).completeBaseName()), qPrintable(file));
}

void TestCliBatch::progress_on_standard_error()
{
    CliFixture f;
    // laptop is on the router already, so it shows as skipped between the two adds.
    write_names(f, "a\nlaptop\nb\n");
    const CliRun plain = f.run(batch_args(f));
    QVERIFY2(plain.status == 0, qPrintable(describe(plain)));
    // Not a terminal: one full line per client on standard error, each followed by the running
    // counts, where done counts the clients added.
    QCOMPARE(plain.err, QString("batch: 1/3 a added (1 done, 0 skipped, 0 failed)\n"
                                "batch: 2/3 laptop skipped (1 done, 1 skipped, 0 failed)\n"
                                "batch: 3/3 b added (2 done, 1 skipped, 0 failed)\n"));
    // On a terminal one line is redrawn in place.
    write_names(f, "c\nd\n");
    // The tool runs on a terminal here, and the progress is looked for in out.
    const CliRun shown = run_on_terminal(f, batch_args(f), {});
    QVERIFY2(shown.status == 0, qPrintable(describe(shown)));
    // \r goes back to the start of the line and \033[K clears it before each redraw; a line break
    // follows the last redraw.
    QVERIFY2(shown.out.contains("\r\033[K[1/2] c (1 done, 0 skipped, 0 failed)"
                                "\r\033[K[2/2] d (2 done, 0 skipped, 0 failed)\r\n"),
             qPrintable(describe(shown)));
}

void TestCliBatch::counts_and_status_follow_the_outcomes_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("refused");  // adds the router refuses, after the first `passing`
    QTest::addColumn<int>("passing");
    QTest::addColumn<bool>("limited"); // files of more than 512 bytes cannot be written
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("progress"); // the last progress line
    QTest::addColumn<QList<int>>("counts"); // added, skipped, failed, planned, not_tried in JSON
    // laptop is skipped and b refused, so nothing was made: status 2, even though one name was
    // handled.
    QTest::newRow("skipped and refused: nothing was made")
        << "laptop\nb\n" << QStringList() << 1 << 0 << false << 2 << "0 added, 1 skipped, 1 failed, of 2."
        << "batch: 2/2 b failed (0 done, 1 skipped, 1 failed)" << QList<int>{0, 1, 1, 0, 0};
    // a passes and b is refused: status 3.
    QTest::newRow("made and refused: partly done")
        << "a\nb\n" << QStringList() << 1 << 1 << false << 3 << "1 added, 0 skipped, 1 failed, of 2."
        << "batch: 2/2 b failed (1 done, 0 skipped, 1 failed)" << QList<int>{1, 0, 1, 0, 0};
    // A dry run sends nothing, so the client that would be added counts as planned rather than
    // added, and the status is 0.
    QTest::newRow("a dry run plans")
        << "a\nlaptop\n" << QStringList{"--dry-run"} << 0 << 0 << false << 0
        << "1 planned, 1 skipped, 0 failed, of 2; nothing was sent."
        << "batch: 2/2 laptop skipped (1 planned, 1 skipped, 0 failed)" << QList<int>{0, 1, 0, 1, 0};
    // a's image is too large, so a fails and b and c are not tried. The not tried count shows in
    // the lines only in this row, where it is above zero.
    QTest::newRow("a file that cannot be written: the rest not tried")
        << "a\nb\nc\n" << QStringList{"--qr"} << 0 << 0 << true << 4 << "0 added, 0 skipped, 1 failed, 2 not tried, of 3."
        << "batch: 3/3 c not-tried (0 done, 0 skipped, 1 failed, 2 not tried)" << QList<int>{0, 0, 1, 0, 2};
}

// Only a client that was tried can fail, a dry run plans rather than does,
// and a batch is partly done only when it made some clients: in the
// summary, the progress, the JSON and the exit status alike.
void TestCliBatch::counts_and_status_follow_the_outcomes()
{
    QFETCH(QString, names);
    QFETCH(QStringList, extra);
    QFETCH(int, refused);
    QFETCH(int, passing);
    QFETCH(bool, limited);
    QFETCH(int, status);
    QFETCH(QString, summary);
    QFETCH(QString, progress);
    QFETCH(QList<int>, counts);
    // Each data row runs twice, each time with a fresh fixture: once for the text summary and once
    // for --json. Both forms are held to the same outcomes.
    for (const bool json : {false, true}) {
        CliFixture f;
        write_names(f, names);
        if (refused > 0)
            f.sim.refuse_next_add("failure: peer limit reached", refused, passing);
        if (limited)
            f.launcher = QStringList{"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""};
        const CliRun run = f.run(batch_args(f, extra + (json ? QStringList{"--json"} : QStringList())));
        QVERIFY2(run.status == status, qPrintable(describe(run)));
        // Only the last progress line is compared, since it carries the final counts.
        QVERIFY2(run.err.split('\n', Qt::SkipEmptyParts).last() == progress, qPrintable(describe(run)));
        if (!json) {
            QVERIFY2(run.out.endsWith(summary + QLatin1Char('\n')), qPrintable(describe(run)));
            continue;
        }
        const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QList<int> seen;
        // toInt(-1) makes a missing key read as -1, so all five counts must be present, zeros
        // included.
        for (const char *count : {"added", "skipped", "failed", "planned", "not_tried"})
            seen << out.value(QLatin1String(count)).toInt(-1);
        QCOMPARE(seen, counts);
    }
}

// The router's public address cannot be read: every client gets the host,
// and the batch says so once.
void TestCliBatch::one_warning_when_the_endpoint_falls_back()
{
    CliFixture f;
    write_names(f, "a\nb\n");
    // Ending the session on the read of /ip/cloud/print leaves the router's public address
    // unknown.
    f.sim.fatal_next("cloud unavailable", "/ip/cloud/print");
    const CliRun run = f.run(batch_args(f));
    // An address that cannot be read only gives a warning, so the status stays 0.
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    // Exactly one warning, although two clients fall back.
    QCOMPARE(run.err.count(QStringLiteral("peerloom-cli: warning: the router's public address could not be read "
                                          "(the router ended the session: cloud unavailable); the configuration "
                                          "names 127.0.0.1:13231\n")),
             1);
    for (const QString &name : QStringList{"a", "b"})
        QCOMPARE(conf_value(QString::fromUtf8(read_file(f.path("out/" + name + ".conf"))), "Endpoint"),
                 QString("127.0.0.1:13231"));
    // The Cyrillic text of the peer comment goes only to the router; every message on either
    // stream stays in English.
    for (const QChar c : run.err + run.out)
        QVERIFY2(c.script() != QChar::Script_Cyrillic, qPrintable(describe(run)));
}

QTEST_GUILESS_MAIN(TestCliBatch)
#include "tst_cli_batch.moc"

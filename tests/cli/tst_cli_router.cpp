// The router commands as a user runs them, against the simulator over real
// TCP: where the password comes from and what a failed connection says,
// the listings and what they never show, one client, new keys, removal, and
// the certificate pin.

#include "cli_fixture.h"

#include "credential_store.h"
#include "keys.h"
#include "silent_bus.h"
#include "stored_settings.h"
#include "trust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The demo's WireGuard interface; almost every command here is given --iface with it.
const QString iface = QStringLiteral("wg-demo");
// wg-demo's public key. It is a client configuration's PublicKey, and its presence on stdout shows
// that a listing really ran.
const QString iface_pub = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");
// The demo laptop's public key. Rows pass it as --peer to find the laptop by key, and compare it
// afterwards to see whether the key changed.
const QString laptop_pub = QStringLiteral("wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=");
const QString peers_path = QStringLiteral("/interface/wireguard/peers");
// The comment add-client writes when no --comment is given; the tag with the client's address
// follows it.
const QString generated = QStringLiteral("Генериран от Peerloom");

// The configuration part of an output that may go on with a QR code.
QString conf_part(const QString &out)
{
    // Finds the first full-block character, where a QR drawing begins, and keeps the text up to
    // and including the newline before it. With no block the whole output is kept. If no newline
    // comes before the block, lastIndexOf gives -1 and nothing is kept.
    const int qr = out.indexOf(QChar(0x2588));
    return (qr < 0 ? out : out.left(out.lastIndexOf('\n', qr) + 1)).trimmed();
}

// A port on loopback where nothing listens.
quint16 closed_port()
{
    // Binds an ephemeral loopback port and returns its number. The server closes when the function
    // returns, so nothing listens there unless some other socket takes the port in between.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Stores a connection in the program's settings. `keep` sets its remember flag and `password` is
// stored with it. The password rows show that a stored password is used only when that flag is
// true and the host matches.
void remember(const QString &host, int port, const QString &user, bool keep, const QString &password,
              bool tls = false)
{
    QSettings settings = program_settings();
    StoredConnection connection;
    connection.host = host;
    connection.port = port;
    connection.tls = tls;
    connection.user = user;
    connection.remember = keep;
    connection.password = password;
    write_stored_connection(settings, connection);
}

using Setup = std::function<void(CliFixture &)>;

// The simulator's api-ssl with its own certificate.
RouterSim::Options tls_sim_options()
{
    // The demo options, with the simulator serving TLS under its own certificate.
    RouterSim::Options options = CliFixture::sim_options();
    options.transport = RouterSim::Transport::Tls;
    return options;
}

// The SHA-256 fingerprint of its certificate, as trust shows and pins it.
QString sim_fingerprint(const RouterSim &sim)
{
    // Upper-case hex pairs joined by colons, the form in which a pin is stored and compared.
    return QString::fromLatin1(
        QSslCertificate(sim.certificate_pem()).digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// The type bits lstat gives, 0 when nothing is there.
mode_t file_type(const QString &path)
{
    struct stat st;
    // lstat, not stat, so a symbolic link reports itself instead of its target. S_IFMT keeps only
    // the type bits, so a device, FIFO, folder, link and regular file can be told apart.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Fails the test, returning from this helper only, unless the file opens and every byte is
// written.
void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Files a re-key staged and left behind in the scratch folder.
QStringList staged_files(const CliFixture &f)
{
    // Hidden entries matching .peerloom-*. The re-key tests require this list to be empty after
    // every run, success or failure.
    return QDir(f.scratch.path()).entryList({".peerloom-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The demo's laptop with `changes`, as the simulator holds it.
Setup laptop_holds(const RouterRecord &changes)
{
    // Rebuilds the peer table. Every peer is re-added without its .id, so the simulator gives it a
    // new one, in the same order, with the laptop's fields overwritten by `changes`.
    return [changes](CliFixture &f) {
        const QList<RouterRecord> peers = f.sim.items(peers_path);
        f.sim.clear_items(peers_path);
        for (RouterRecord peer : peers) {
            peer.remove(".id");
            if (peer.value("name") == "laptop")
                for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
                    peer.insert(it.key(), it.value());
            f.sim.add_item(peers_path, peer);
        }
    };
}

// A names file for batch in the fixture's scratch folder.
void names_file(CliFixture &f, const QByteArray &names)
{
    // Written before the run and closed when `file` goes out of scope, so the command reads the
    // whole names list.
    QFile file(f.path("names.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(names);
}

// Every file and folder under `dir`, relative to it.
QStringList files_under(const QString &dir)
{
    QStringList files;
    // Lists recursively, hidden entries included, with paths relative to `dir`. Comparing a
    // listing from before and after a run shows any file or folder created or removed.
    for (QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        files << QDir(dir).relativeFilePath(it.next());
    return files;
}

} // namespace

// Makes data columns of these types usable with QFETCH.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(RouterSim::Transport)

class TestCliRouter : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void password_sources_data();
    void password_sources();
    void a_remembered_host_gives_its_port_user_and_password();
    void connection_failures_data();
    void connection_failures();
    void prompts_for_the_password_without_echo();
    void asks_the_keyring_only_for_a_password_it_needs_data();
    void asks_the_keyring_only_for_a_password_it_needs();

    void interfaces_table_and_json_data();
    void interfaces_table_and_json();
    void peers_never_show_secrets_data();
    void peers_never_show_secrets();

    void add_client_makes_the_window_s_client_data();
    void add_client_makes_the_window_s_client();
    void add_client_failures_write_nothing_data();
    void add_client_failures_write_nothing();

    void rekey_replaces_the_peer_data();
    void rekey_replaces_the_peer();
    void rekey_failures_data();
    void rekey_failures();
    void rekey_never_loses_the_key_data();
    void rekey_never_loses_the_key();
    void rekey_keeps_the_comment_and_says_what_became_of_the_psk_data();
    void rekey_keeps_the_comment_and_says_what_became_of_the_psk();
    void router_defaults_from_the_environment_data();
    void router_defaults_from_the_environment();
    void a_silent_router_times_out_data();
    void a_silent_router_times_out();
    void ipv6_endpoints_round_trip();
    void routed_networks_are_no_client_s_address();
    void remove_data();
    void remove();
    void confirms_on_the_terminal_data();
    void confirms_on_the_terminal();

    void trust_pins_the_certificate_data();
    void trust_pins_the_certificate();
    void trust_finds_the_router_as_the_router_commands_do_data();
    void trust_finds_the_router_as_the_router_commands_do();

    void nothing_sent_for_a_bad_command_line_data();
    void nothing_sent_for_a_bad_command_line();
    void add_client_never_loses_the_key_data();
    void add_client_never_loses_the_key();
    void add_client_asks_only_for_what_it_needs_data();
    void add_client_asks_only_for_what_it_needs();
    void failures_are_said_in_plain_english_data();
    void failures_are_said_in_plain_english();
    void add_client_json_and_endpoint_data();
    void add_client_json_and_endpoint();
    void rekey_json_and_endpoint();
    void rekey_warns_when_the_endpoint_falls_back();
    void set_changes_the_peer_in_place_data();
    void set_changes_the_peer_in_place();
    void set_address_follows_the_rules_data();
    void set_address_follows_the_rules();
    void set_routes_sets_what_the_peer_routes_data();
    void set_routes_sets_what_the_peer_routes();
    void a_router_without_peer_names_data();
    void a_router_without_peer_names();
    void add_client_twice_on_a_router_without_peer_names();
    void names_kept_in_comments_are_read_back_as_written();
    void listings_name_peers_by_their_comments_data();
    void listings_name_peers_by_their_comments();
    void a_peer_without_a_name_data();
    void a_peer_without_a_name();
    void peers_show_traffic_and_state_data();
    void peers_show_traffic_and_state();
    void peers_show_what_the_router_keeps_of_the_client_data();
    void peers_show_what_the_router_keeps_of_the_client();
    void tls_without_a_certificate_data();
    void tls_without_a_certificate();
    void trust_on_a_port_without_tls_fails_at_once_data();
    void trust_on_a_port_without_tls_fails_at_once();

    void writes_say_whether_they_changed_data();
    void writes_say_whether_they_changed();
    void dry_runs_send_and_write_nothing_data();
    void dry_runs_send_and_write_nothing();
    void failures_in_json_data();
    void failures_in_json();
    void a_fault_has_one_code_from_every_command_data();
    void a_fault_has_one_code_from_every_command();
    void trust_speaks_json();
    void a_write_prints_the_peer_as_peers_reads_it_data();
    void a_write_prints_the_peer_as_peers_reads_it();
    void control_characters_in_router_options_data();
    void control_characters_in_router_options();
};

// QTest calls cleanup after each test function and after each of its data rows. So a password one
// row wrote to the store never answers for the next row.
void TestCliRouter::cleanup()
{
    // The throw-away keyring outlives a test.
    CredentialStore().remove();
}

void TestCliRouter::password_sources_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    // The fixture's environment gives the simulator's password by default, as the first row shows.
    // Rows that test the other sources remove it first.
    const auto no_env = [](CliFixture &f) { f.env.remove("PEERLOOM_PASSWORD"); };
    QTest::newRow("the variable") << Setup([](CliFixture &) {}) << QStringList{} << QByteArray() << 0 << "";
    QTest::newRow("standard input") << Setup(no_env) << QStringList{"--password-stdin"} << QByteArray("sim-pw\n") << 0 << "";
    // A wrong variable loses to stdin: --password-stdin is taken first.
    QTest::newRow("standard input before the variable")
        << Setup([](CliFixture &f) { f.env.insert("PEERLOOM_PASSWORD", "wrong"); }) << QStringList{"--password-stdin"}
        << QByteArray("sim-pw\n") << 0 << "";
    // An empty stdin is refused instead of being used as an empty password.
    QTest::newRow("empty standard input") << Setup(no_env) << QStringList{"--password-stdin"} << QByteArray() << 1
                                          << "standard input is empty";
    QTest::newRow("the keyring, remembered for this router") << Setup([](CliFixture &f) {
        f.env.remove("PEERLOOM_PASSWORD");
        remember("127.0.0.1", f.sim.port(), "admin", true, "sim-pw");
    }) << QStringList{} << QByteArray() << 0 << "";
    // The password is in the store, but the stored connection says not to remember it, so it is
    // not used and the command fails before connecting.
    QTest::newRow("the keyring, not remembered") << Setup([](CliFixture &f) {
        f.env.remove("PEERLOOM_PASSWORD");
        remember("127.0.0.1", f.sim.port(), "admin", false, "sim-pw");
        QVERIFY(CredentialStore().write("sim-pw").ok); // there, but the user did not choose it
    }) << QStringList{} << QByteArray() << 1 << "no password";
    // Two stored connections; only the one whose host matches gives its password.
    QTest::newRow("the keyring, remembered for this router before another") << Setup([](CliFixture &f) {
        f.env.remove("PEERLOOM_PASSWORD");
        remember("127.0.0.1", f.sim.port(), "admin", true, "sim-pw");
        remember("192.0.2.1", f.sim.port(), "admin", true, "not this one");
    }) << QStringList{} << QByteArray() << 0 << "";
    // The only stored password belongs to another host, so there is none for 127.0.0.1.
    QTest::newRow("the keyring, remembered for another router") << Setup([](CliFixture &f) {
        f.env.remove("PEERLOOM_PASSWORD");
        remember("192.0.2.1", f.sim.port(), "admin", true, "sim-pw");
    }) << QStringList{} << QByteArray() << 1 << "no password";
    QTest::newRow("none, and no terminal") << Setup(no_env) << QStringList{} << QByteArray() << 1 << "no password";
}

void TestCliRouter::password_sources()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    CliFixture f;
    setup(f);
    const CliRun run = f.run(QStringList{"interfaces"} + f.router() + extra, input);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // The interface's name appears on stdout only when the command succeeded.
    QCOMPARE(run.out.contains(iface), status == 0);
    // A failed password lookup happens before any connection is made, so none is accepted.
    QCOMPARE(f.sim.connections_accepted(), status == 0 ? 1 : 0); // no password: never connected
}

// --host alone names an earlier router of the window's: its port, user and
// keyring password, not the most recent router's.
void TestCliRouter::a_remembered_host_gives_its_port_user_and_password()
{
    CliFixture f;
    // No variable, so the password can only come from the stored connection.
    f.env.remove("PEERLOOM_PASSWORD");
    remember("127.0.0.1", f.sim.port(), "admin", true, "sim-pw");
    remember("192.0.2.1", 8729, "operator", true, "not this one");
    const CliRun run = f.run({"interfaces", "--host", "127.0.0.1"});
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(iface), qPrintable(describe(run)));
}

void TestCliRouter::connection_failures_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("use_settings"); // no --host and --port: the window's settings give them
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    // Host, port and user come from the stored connection. The password still comes from the
    // environment, since none is stored.
    QTest::newRow("the window's settings give host, port and user") << Setup([](CliFixture &f) {
        remember("127.0.0.1", f.sim.port(), "admin", false, QString());
    }) << true << 0 << "";
    // Two stored routers; the one stored last is used, and that is the simulator.
    QTest::newRow("the most recent of the window's routers") << Setup([](CliFixture &f) {
        remember("192.0.2.1", 8728, "operator", false, QString());
        remember("127.0.0.1", f.sim.port(), "admin", false, QString());
    }) << true << 0 << "";
    // The row gives its own --host and --port but a wrong password, so the login fails with status
    // 2.
    QTest::newRow("wrong password") << Setup([](CliFixture &f) { f.env.insert("PEERLOOM_PASSWORD", "wrong"); })
                                    << false << 2 << "the router refused the user name or password";
    // The stored port is one where nothing listens.
    QTest::newRow("unreachable router") << Setup([](CliFixture &) {
        remember("127.0.0.1", closed_port(), "admin", false, QString());
    }) << true << 2 << "Connection refused";
    // The stored user is one the simulator refuses.
    QTest::newRow("another user") << Setup([](CliFixture &f) {
        remember("127.0.0.1", f.sim.port(), "operator", false, QString());
    }) << true << 2 << "the router refused the user name or password";
}

void TestCliRouter::connection_failures()
{
    QFETCH(Setup, setup);
    QFETCH(bool, use_settings);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    CliFixture f;
    setup(f);
    // Rows that use the settings pass no router arguments at all.
    const CliRun run = f.run(QStringList{"interfaces"} + (use_settings ? QStringList{} : f.router()));
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    if (status != 0) {
        QVERIFY(run.out.isEmpty());
        // Every connection failure begins with the host and port that were tried.
        QVERIFY(run.err.startsWith("peerloom-cli: cannot connect to 127.0.0.1:"));
    }
}

void TestCliRouter::prompts_for_the_password_without_echo()
{
    CliFixture f;
    f.env.remove("PEERLOOM_PASSWORD");
    // run_on_terminal answers that exact prompt with the password.
    const CliRun run = run_on_terminal(f, QStringList{"interfaces"} + f.router(),
                                       {{"Password for admin on 127.0.0.1: ", "sim-pw"}});
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    // The interface's key on stdout shows that the listing ran.
    QVERIFY2(run.out.contains(iface_pub), qPrintable(describe(run)));
    QVERIFY2(!run.out.contains("sim-pw"), qPrintable(describe(run))); // typed, never shown
}

void TestCliRouter::asks_the_keyring_only_for_a_password_it_needs_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("status");
    QTest::newRow("the variable") << Setup([](CliFixture &) {}) << QStringList{} << QByteArray() << false << 0;
    QTest::newRow("standard input") << Setup([](CliFixture &f) { f.env.remove("PEERLOOM_PASSWORD"); })
                                    << QStringList{"--password-stdin"} << QByteArray("sim-pw\n") << false << 0;
    // The store never answers: its time-out, then no password.
    QTest::newRow("the keyring") << Setup([](CliFixture &f) { f.env.remove("PEERLOOM_PASSWORD"); })
                                 << QStringList{} << QByteArray() << true << 1;
}

void TestCliRouter::asks_the_keyring_only_for_a_password_it_needs()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, input);
    QFETCH(bool, asked);
    QFETCH(int, status);
    // A private message bus just for this test. Failures come back as text, and "" means the step
    // worked.
    SilentBus bus;
    QString failure = bus.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Plays a secret service that never answers, so a lookup can only end in a time-out.
    failure = bus.play_silent_secret_service();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    CliFixture f;
    // A stored connection with remember set, so a keyring lookup would apply.
    remember("127.0.0.1", f.sim.port(), "admin", true, "sim-pw");
    // The command sees only the private bus, never the user's own.
    f.env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    setup(f);
    const CliRun run = f.run(QStringList{"interfaces"} + f.router() + extra, input);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    // The bus records a call only when the keyring was asked. The variable and stdin rows must not
    // ask; the keyring row waits for the time-out, then fails with status 1.
    QCOMPARE(bus.calls() > 0, asked);
}

void TestCliRouter::interfaces_table_and_json_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table") << false;
    QTest::newRow("json") << true;
}

void TestCliRouter::interfaces_table_and_json()
{
    QFETCH(bool, json);
    CliFixture f;
    // A private key placed on the second interface; neither output may show it.
    const QString secret = QStringLiteral("kLQpLbTOh4y4Tv6nRt9Q0sQ3oS6A7v0J4j7y5i5X6oF=");
    // wg-site has no address entry and is disabled, with running false.
    f.sim.add_item("/interface/wireguard", {{"name", "wg-site"}, {"listen-port", "13299"},
                                            {"private-key", secret}, {"public-key", laptop_pub},
                                            {"running", "false"}, {"disabled", "true"}});
    const CliRun run = f.run(QStringList{"interfaces"} + f.router() + (json ? QStringList{"--json"} : QStringList{}));
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QVERIFY(!run.out.contains(secret));
    if (!json) {
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // A header and two rows.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].simplified(), QString("NAME PORT ADDRESS STATE PUBLIC KEY"));
        QCOMPARE(lines[1].simplified(), "wg-demo 13231 10.8.0.1/24 running " + iface_pub);
        // "-" for the missing address, and "disabled" as its state.
        QCOMPARE(lines[2].simplified(), "wg-site 13299 - disabled " + laptop_pub);
        return;
    }
    const QJsonArray items = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(items.size(), 2);
    // "address" is the IPv4 one, as before; a family the interface lacks is "".
    QCOMPARE(items[0].toObject(), (QJsonObject{{"name", "wg-demo"}, {"listen_port", 13231}, {"public_key", iface_pub},
                                               {"address", "10.8.0.1/24"}, {"ipv6_address", ""},
                                               {"running", true}, {"disabled", false}}));
    // An interface without addresses gives "" for both families.
    QCOMPARE(items[1].toObject().value("address"), QJsonValue(""));
    QCOMPARE(items[1].toObject().value("ipv6_address"), QJsonValue(""));
}

void TestCliRouter::peers_never_show_secrets_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table") << false;
    QTest::newRow("json") << true;
}

void TestCliRouter::peers_never_show_secrets()
{
    QFETCH(bool, json);
    CliFixture f;
    const QString psk = QStringLiteral("FpCyhws9cxwWoV4xELtfJvjJN+zQVRPISllRWgeopVE=");
    const QString priv = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
    // The kiosk's record holds its own private key and a preshared key; neither may be printed.
    f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "kiosk"},
                                                    {"public-key", *wg_pub_from_priv_b64(priv)},
                                                    {"private-key", priv}, {"preshared-key", psk},
                                                    {"allowed-address", "10.8.0.7/32"},
                                                    {"persistent-keepalive", "25s"}}));
    const CliRun run = f.run(QStringList{"peers", "--iface", iface} + f.router() + (json ? QStringList{"--json"} : QStringList{}));
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QVERIFY(!run.out.contains(psk));
    QVERIFY(!run.out.contains(priv));
    if (!json) {
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // A header, then laptop, phone and kiosk.
        QCOMPARE(lines.size(), 4);
        // The name column is padded to the widest name, "laptop", plus a two-space gap. So
        // "laptop" is followed by two spaces and "kiosk" by three.
        QVERIFY(lines[1].startsWith("laptop  10.8.0.2/32  " + laptop_pub));
        QVERIFY(lines[3].startsWith("kiosk   10.8.0.7/32  "));
        return;
    }
    const QJsonArray items = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(items.size(), 3);
    const QJsonObject kiosk = items[2].toObject();
    // Sorted, as keys() returns them. This is the full set of fields, and there is no private_key
    // among them.
    QCOMPARE(kiosk.keys(), (QStringList{"allowed_address", "client_address", "client_dns", "client_endpoint",
                                        "client_keepalive", "comment", "configured_endpoint", "disabled", "endpoint",
                                        "id", "interface", "last_handshake", "last_handshake_seconds", "name",
                                        "persistent_keepalive", "preshared_key", "public_key", "rx", "tx"}));
    // The preshared key appears only as whether there is one: true for the kiosk, false for the
    // laptop.
    QCOMPARE(kiosk.value("preshared_key"), QJsonValue(true));
    QCOMPARE(items[0].toObject().value("preshared_key"), QJsonValue(false));
    // The keepalive exactly as the router holds it, "25s".
    QCOMPARE(kiosk.value("persistent_keepalive").toString(), QString("25s"));
    QCOMPARE(kiosk.value("name").toString(), QString("kiosk"));
}

void TestCliRouter::add_client_makes_the_window_s_client_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("to_file");
    QTest::newRow("to standard output") << QStringList{} << false;
    QTest::newRow("to a file") << QStringList{"--out", "client.conf"} << true;
    // "-" as the --out value means stdout, as if no --out were given.
    QTest::newRow("'-' is standard output") << QStringList{"--out", "-"} << false;
    QTest::newRow("preshared key, keepalive, dns, comment")
        << QStringList{"--psk", "--keepalive", "25", "--dns", "10.8.0.1", "--comment", "Таблет"} << false;
    // With both --out and --qr, the configuration goes to the file and only the QR drawing goes to
    // stdout.
    QTest::newRow("with its QR code") << QStringList{"--qr", "--out", "client.conf"} << true;
}

void TestCliRouter::add_client_makes_the_window_s_client()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, to_file);
    CliFixture f;
    const CliRun run = f.run(QStringList{"add-client", "--iface", iface, "--name", "tablet"} + f.router() + extra);
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    // On stdout the configuration may be followed by a QR drawing; conf_part cuts that off.
    const QString conf = to_file ? QString::fromUtf8(read_file(f.path("client.conf"))) : conf_part(run.out);
    if (to_file)
        QCOMPARE(file_mode(f.path("client.conf")), 0600);
    // The peer as the window makes it: the next free address, its host route,
    // the comment tagged with the address.
    const std::optional<RouterRecord> peer = peer_named(f.sim, iface, "tablet");
    QVERIFY(peer);
    // The client's address carries the subnet's /24, while the router's peer holds the host route
    // /32.
    QCOMPARE(conf_value(conf, "Address"), QString("10.8.0.4/24"));
    QCOMPARE(peer->value("allowed-address"), QString("10.8.0.4/32"));
    const QString comment = extra.contains("--comment") ? QString("Таблет") : generated;
    // The comment is the given one, or `generated`, followed by the tag with the tablet's address.
    QCOMPARE(peer->value("comment"), comment + " | Клиентско устройство с IP: 10.8.0.4");
    QCOMPARE(wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")), std::optional<QString>(peer->value("public-key")));
    // The new public key is printed on stderr for whoever manages the router.
    QVERIFY2(run.err.contains(peer->value("public-key")), qPrintable(describe(run)));
    QCOMPARE(conf_value(conf, "PublicKey"), iface_pub);
    // The endpoint is the host the command reached, with the interface's listen port 13231.
    QCOMPARE(conf_value(conf, "Endpoint"), QString("127.0.0.1:13231"));
    // The preshared key is the same on both ends; keepalive and DNS only in the client's.
    QCOMPARE(conf_value(conf, "PresharedKey"), peer->value("preshared-key"));
    QCOMPARE(peer->contains("preshared-key"), extra.contains("--psk"));
    QCOMPARE(conf_value(conf, "PersistentKeepalive"), extra.contains("--keepalive") ? QString("25") : QString());
    QCOMPARE(conf_value(conf, "DNS"), extra.contains("--dns") ? QString("10.8.0.1") : QString());
    // A file ends with the newline after the default AllowedIPs.
    if (to_file)
        QVERIFY(conf.endsWith("::/0\n"));
    // The QR drawing encodes the configuration without its final newline. Without --qr, nothing
    // goes to stdout when the configuration goes to a file.
    if (extra.contains("--qr"))
        QCOMPARE(decode_terminal_qr(run.out, false), conf.trimmed());
    else if (to_file)
        QVERIFY(run.out.isEmpty());
}

void TestCliRouter::add_client_failures_write_nothing_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("iface_name");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::newRow("the router refuses the add")
        << Setup([](CliFixture &f) { f.sim.refuse_next_add("failure: peer limit reached"); }) << iface << 2
        << "the router did not take the peer tablet: the router refused: failure: peer limit reached";
    // A missing interface is status 5, not found.
    QTest::newRow("no such interface") << Setup([](CliFixture &) {}) << "wg-nope" << 5
                                       << "the router has no WireGuard interface wg-nope";
    // Rewrites wg-demo's address as a /30. That holds .0 (the network), .1 (the router), .2 and .3
    // (the last being the broadcast address), so no address is free for the tablet.
    QTest::newRow("a full subnet") << Setup([](CliFixture &f) {
        const QList<RouterRecord> addresses = f.sim.items("/ip/address");
        f.sim.clear_items("/ip/address");
        for (RouterRecord address : addresses) {
            address.remove(".id");
            if (address.value("interface") == iface) // the laptop holds 10.8.0.2, the phone 10.8.0.3
                address.insert("address", "10.8.0.1/30");
            f.sim.add_item("/ip/address", address);
        }
    }) << iface << 2 << "the peer tablet was not added: no free address left in 10.8.0.1/30";
    // With no interface address there is no subnet to pick an address from.
    QTest::newRow("an interface without an address") << Setup([](CliFixture &f) {
        f.sim.clear_items("/ip/address");
    }) << iface << 2 << "has no IPv4 or IPv6 address";
}

void TestCliRouter::add_client_failures_write_nothing()
{
    QFETCH(Setup, setup);
    QFETCH(QString, iface_name);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    CliFixture f;
    setup(f);
    const CliRun run = f.run(QStringList{"add-client", "--iface", iface_name, "--name", "tablet", "--out", "client.conf"}
                             + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // Nothing written, no key printed and no peer added.
    QVERIFY(!QFile::exists(f.path("client.conf")));
    QVERIFY(!run.out.contains("PrivateKey"));
    QVERIFY(!peer_named(f.sim, iface, "tablet"));
}

void TestCliRouter::rekey_replaces_the_peer_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QStringList>("extra");
    // When true, the simulator applies the set and then drops the link without replying.
    QTest::addColumn<bool>("lose_reply");
    QTest::newRow("by name") << "laptop" << QStringList() << false;
    // The peer is found by its public key instead of its name.
    QTest::newRow("by public key") << laptop_pub << QStringList() << false;
    QTest::newRow("with a new preshared key") << "laptop" << QStringList{"--psk"} << false;
    // The link dies right after the set reached the router: the peer's key
    // tells that it was applied; the set is not sent again.
    QTest::newRow("the reply to the key change lost") << "laptop" << QStringList() << true;
}

// The key changes in place, in one set: the peer keeps its id and settings and
// is never absent from the router.
void TestCliRouter::rekey_replaces_the_peer()
{
    QFETCH(QString, peer);
    QFETCH(QStringList, extra);
    QFETCH(bool, lose_reply);
    CliFixture f;
    const RouterRecord before = *peer_named(f.sim, iface, "laptop");
    // Only the next set is affected; later commands get their replies.
    if (lose_reply)
        f.sim.drop_before_reply_to_next("/interface/wireguard/peers/set");
    // Clears the received record so only the rekey's own writes are counted.
    f.sim.clear_received();
    const CliRun run = f.run(QStringList{"rekey", "--iface", iface, "--peer", peer, "--yes", "--out", "laptop.conf",
                                         "--keepalive", "25"}
                             + extra + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    const std::optional<RouterRecord> after = peer_named(f.sim, iface, "laptop");
    QVERIFY(after);
    QVERIFY(after->value("public-key") != laptop_pub);
    // The id, address, comment, interface and even the traffic counter are kept: the same peer,
    // changed in place.
    for (const char *kept : {".id", "allowed-address", "comment", "interface", "rx"})
        QCOMPARE(after->value(kept), before.value(kept));
    // Still two peers, so no second peer appeared beside the old one.
    QCOMPARE(peers_on(f.sim, iface).size(), 2);
    // Exactly one write in every row, the lost-reply row included.
    QCOMPARE(writes_received(f.sim), QStringList{"/interface/wireguard/peers/set"});
    const QString conf = QString::fromUtf8(read_file(f.path("laptop.conf")));
    QCOMPARE(file_mode(f.path("laptop.conf")), 0600);
    QCOMPARE(wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")), std::optional<QString>(after->value("public-key")));
    QCOMPARE(conf_value(conf, "Address"), QString("10.8.0.2/24")); // the subnet's prefix, not the router's /32
    // The --keepalive 25 from the command line ends up in the configuration.
    QCOMPARE(conf_value(conf, "PersistentKeepalive"), QString("25"));
    // The configuration and the router agree on the preshared key: a new one, or none.
    QCOMPARE(conf_value(conf, "PresharedKey"), after->value("preshared-key"));
    // Only --psk gives the peer a preshared key; without it the peer ends with none.
    QCOMPARE(after->value("preshared-key").isEmpty(), extra.isEmpty());
}

void TestCliRouter::rekey_failures_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<bool>("old_key_kept");
    // A router that does not change the key in place gets the old way.
    const auto set_refused = [](CliFixture &f) { f.sim.refuse_next_set("failure: cannot change the key"); };
    // Without --yes and without a terminal, the rekey is refused with status 1.
    QTest::newRow("no --yes and no terminal") << Setup([](CliFixture &) {}) << QStringList{"--peer", "laptop"} << 1
                                              << "rekey needs --yes" << true;
    // The in-place set is refused and so is the add of the new peer. The old peer comes back with
    // its old key, and the error says so.
    QTest::newRow("the key change and the new add refused: the old peer put back")
        << Setup([set_refused](CliFixture &f) {
               set_refused(f);
               f.sim.refuse_next_add("failure: peer limit reached");
           })
        << QStringList{"--peer", "laptop", "--yes"} << 2 << "The old peer was put back." << true;
    // A refusal count of 2 covers both the new add and the restore, so the laptop ends up gone.
    QTest::newRow("the key change, the new add and the restore refused")
        << Setup([set_refused](CliFixture &f) {
               set_refused(f);
               f.sim.refuse_next_add("failure: peer limit reached", 2);
           })
        << QStringList{"--peer", "laptop", "--yes"} << 2 << "could not be put back either" << false;
    // The demo has no tablet: status 5.
    QTest::newRow("no such peer") << Setup([](CliFixture &) {}) << QStringList{"--peer", "tablet", "--yes"} << 5
                                  << "no peer tablet on wg-demo" << true;
}

void TestCliRouter::rekey_failures()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(bool, old_key_kept);
    CliFixture f;
    setup(f);
    // The client's configuration of its old key stays where it was.
    write_file(f.path("laptop.conf"), "the old key\n");
    const CliRun run = f.run(QStringList{"rekey", "--iface", iface, "--out", "laptop.conf"} + extra + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // The old file is untouched in every row, whatever became of the peer.
    QCOMPARE(read_file(f.path("laptop.conf")), QByteArray("the old key\n"));
    // No staged file is left behind by any failure.
    QCOMPARE(staged_files(f), QStringList());
    const std::optional<RouterRecord> laptop = peer_named(f.sim, iface, "laptop");
    // False when the laptop is gone, and also when it holds a new key.
    QCOMPARE(bool(laptop && laptop->value("public-key") == laptop_pub), old_key_kept);
}

void TestCliRouter::rekey_never_loses_the_key_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("closed_pipe"); // its standard output a pipe nobody reads
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<bool>("new_key"); // the router holds a new key afterwards
    const Setup nothing = [](CliFixture &) {};
    // The refusal's message, followed by a line beginning "Try".
    const QString refused = QStringLiteral("not a regular file: it is left as it is\nTry");
    QTest::newRow("--out a device in the folder: nothing sent")
        << Setup([](CliFixture &f) {
               // Without root, a FIFO: what matters is that it is not a regular file.
               const QByteArray path = QFile::encodeName(f.path("laptop.conf"));
               if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
                   QVERIFY(::mkfifo(path.constData(), 0600) == 0);
           })
        << false << QStringList{"--out", "laptop.conf"} << 1 << refused << false;
    // /dev/full is refused as a device before any connection is made.
    QTest::newRow("--out /dev/full: nothing sent") << nothing << false << QStringList{"--out", "/dev/full"} << 1
                                                   << "/dev/full is a device, not a regular file" << false;
    // laptop.conf is a link to another file. The link is not followed, and neither file changes.
    QTest::newRow("--out a link to the old file: nothing sent")
        << Setup([](CliFixture &f) {
               write_file(f.path("old.conf"), "the old key\n");
               QVERIFY(QFile::link(f.path("old.conf"), f.path("laptop.conf")));
           })
        << false << QStringList{"--out", "laptop.conf"} << 1 << "is a symbolic link, not a regular file" << false;
    // A folder with the configuration's name.
    QTest::newRow("--out a folder: nothing sent")
        << Setup([](CliFixture &f) { QVERIFY(QDir(f.scratch.path()).mkdir("laptop.conf")); }) << false
        << QStringList{"--out", "laptop.conf"} << 1 << "is a folder, not a regular file" << false;
    // The configuration goes to stdout after the key changed. That write fails, so the old key is
    // set back and the status is 4.
    QTest::newRow("a full standard output: the old key set back")
        << Setup([](CliFixture &f) { f.stdout_file = "/dev/full"; }) << false << QStringList{} << 4
        << "the new configuration could not be written (standard output: No space left on device): the "
           "peer's old key was set back, and its client works as before"
        << false;
    // Writing into a pipe nobody reads fails with Broken pipe, with the same outcome.
    QTest::newRow("a closed pipe: the old key set back")
        << nothing << true << QStringList{} << 4 << "(standard output: Broken pipe): the peer's old key was set back"
        << false;
    // JSON output is written at the same point and fails the same way.
    QTest::newRow("JSON to a full standard output: the old key set back")
        << Setup([](CliFixture &f) { f.stdout_file = "/dev/full"; }) << false << QStringList{"--json"} << 4
        << "the peer's old key was set back" << false;
    // The simulator refuses two sets, yet the laptop ends with its old key and the status is 4.
    QTest::newRow("a router that does not change keys in place, a closed pipe: the old peer back")
        << Setup([](CliFixture &f) { f.sim.refuse_next_set("failure: cannot change the key", 2); }) << true
        << QStringList{} << 4 << "the peer's old key was set back" << false;
    // A regular file is replaced, the message says so, and the router holds the new key.
    QTest::newRow("an old file: the new one in its place")
        << Setup([](CliFixture &f) { write_file(f.path("laptop.conf"), "the old key\n"); }) << false
        << QStringList{"--out", "laptop.conf"} << 0 << "Replaced laptop" << true;
}

// The key changes only once its configuration is written; a configuration
// that cannot be delivered after the change gets the old key back, and no
// device, link or folder is ever replaced by a file holding a key.
void TestCliRouter::rekey_never_loses_the_key()
{
    QFETCH(Setup, setup);
    QFETCH(bool, closed_pipe);
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(bool, new_key);
    CliFixture f;
    setup(f);
    const int out = extra.indexOf("--out");
    // Made absolute under the scratch folder; an absolute value such as /dev/full stays as it is.
    const QString out_path = out < 0 ? QString() : QDir(f.scratch.path()).absoluteFilePath(extra.value(out + 1));
    // 0 when nothing is there.
    const mode_t type_before = out_path.isEmpty() ? 0 : file_type(out_path);
    const QStringList args = QStringList{"rekey", "--iface", iface, "--peer", "laptop", "--yes"} + extra + f.router();
    // run_into_closed_pipe for the rows whose stdout nobody reads.
    const CliRun run = closed_pipe ? run_into_closed_pipe(f, args) : f.run(args);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // Status 1 means refused before anything was sent, so there was no connection.
    if (status == 1)
        QCOMPARE(f.sim.connections_accepted(), 0);
    const std::optional<RouterRecord> laptop = peer_named(f.sim, iface, "laptop");
    QVERIFY(laptop);
    // The old key in every failure row; a new key only when the file was replaced.
    QCOMPARE(laptop->value("public-key") != laptop_pub, new_key);
    // Two peers in every row: none lost and none doubled.
    QCOMPARE(peers_on(f.sim, iface).size(), 2);
    QCOMPARE(staged_files(f), QStringList());
    if (out_path.isEmpty())
        return;
    if (!new_key) {
        // A device, FIFO, link or folder is left as it was.
        QCOMPARE(file_type(out_path), type_before); // left as it was
        return;
    }
    // A regular, owner-only file holding the key the router now has.
    QCOMPARE(file_type(out_path), mode_t(S_IFREG));
    QCOMPARE(file_mode(out_path), 0600);
    const QString conf = QString::fromUtf8(read_file(out_path));
    QCOMPARE(wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")), std::optional<QString>(laptop->value("public-key")));
}

void TestCliRouter::rekey_keeps_the_comment_and_says_what_became_of_the_psk_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("had_psk");
    QTest::addColumn<bool>("psk");
    QTest::addColumn<QString>("said"); // the JSON's "preshared_key"
    // The comment has no tag. Without --psk the preshared key is dropped, and the JSON says
    // "removed".
    QTest::newRow("a comment without a tag, a preshared key removed") << "Office printer" << true << false << "removed";
    // --psk replaces the preshared key with a new one.
    QTest::newRow("a preshared key given anew") << "Office printer" << true << true << "new";
    QTest::newRow("no comment, no preshared key") << "" << false << false << "none";
    // A tag naming another address is kept exactly as it is; the rekey does not rewrite it to .7.
    QTest::newRow("a tag of another address") << "Kiosk | Клиентско устройство с IP: 10.8.0.99" << false << true
                                              << "new";
}

void TestCliRouter::rekey_keeps_the_comment_and_says_what_became_of_the_psk()
{
    QFETCH(QString, comment);
    QFETCH(bool, had_psk);
    QFETCH(bool, psk);
    QFETCH(QString, said);
    CliFixture f;
    // A fresh key for the kiosk at 10.8.0.7.
    RouterRecord kiosk{{"interface", iface}, {"name", "kiosk"}, {"public-key", wg_generate_keypair().pub_b64},
                       {"allowed-address", "10.8.0.7/32"}};
    if (!comment.isEmpty())
        kiosk.insert("comment", comment);
    if (had_psk)
        kiosk.insert("preshared-key", wg_generate_preshared_key());
    f.sim.add_item(peers_path, RouterSim::new_peer(kiosk));
    const CliRun run = f.run(QStringList{"rekey", "--iface", iface, "--peer", "kiosk", "--yes", "--json"}
                             + (psk ? QStringList{"--psk"} : QStringList{}) + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    const std::optional<RouterRecord> after = peer_named(f.sim, iface, "kiosk");
    QVERIFY(after);
    // The comment is unchanged in every row, including the empty one.
    QCOMPARE(after->value("comment"), comment);
    const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(summary.value("preshared_key").toString(), said);
    // The message appears only when a preshared key was dropped.
    QCOMPARE(run.err.contains("Its preshared key was removed: the new configuration holds none (--psk gives a new one)."),
             said == "removed");
    const QString conf = summary.value("configuration").toString();
    QCOMPARE(conf_value(conf, "PresharedKey"), after->value("preshared-key"));
    // A preshared key only with --psk.
    QCOMPARE(after->value("preshared-key").isEmpty(), !psk);
}

void TestCliRouter::router_defaults_from_the_environment_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value, PORT standing for the simulator's port
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("remembered"); // a connection remembered for another router
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<bool>("connected");
    // A port where nothing listens, as text for the values below.
    const QString closed = QString::number(closed_port());
    QTest::newRow("host and port from their variables")
        << QStringList{"PEERLOOM_HOST=127.0.0.1", "PEERLOOM_PORT=PORT"} << QStringList() << false << 0 << "" << true;
    // The variables point to an unreachable router, but the options win.
    QTest::newRow("an option wins over its variable")
        << QStringList{"PEERLOOM_HOST=192.0.2.1", "PEERLOOM_PORT=" + closed}
        << QStringList{"--host", "127.0.0.1", "--port", "PORT"} << false << 0 << "" << true;
    // The stored connection goes to a closed port, but the variables win.
    QTest::newRow("a variable wins over the remembered connection")
        << QStringList{"PEERLOOM_HOST=127.0.0.1", "PEERLOOM_PORT=PORT"} << QStringList() << true << 0 << "" << true;
    // An unknown user from PEERLOOM_USER: the login is refused, but a connection was made.
    QTest::newRow("the user from its variable")
        << QStringList{"PEERLOOM_HOST=127.0.0.1", "PEERLOOM_PORT=PORT", "PEERLOOM_USER=nobody"} << QStringList()
        << false << 2 << "the router refused the user name or password" << true;
    // The port is checked before connecting: status 1.
    QTest::newRow("a port variable that is no port: nothing sent")
        << QStringList{"PEERLOOM_HOST=127.0.0.1", "PEERLOOM_PORT=api"} << QStringList() << false << 1
        << "PEERLOOM_PORT takes 1 to 65535, not 'api'" << false;
    // An empty PEERLOOM_HOST counts as no host at all.
    QTest::newRow("an empty host variable is none")
        << QStringList{"PEERLOOM_HOST=", "PEERLOOM_PORT=PORT"} << QStringList() << false << 1
        << "which router? Give its address with --host or PEERLOOM_HOST" << false;
    // --timeout takes 0.1 to 3600 seconds.
    QTest::newRow("a timeout that is no number: nothing sent")
        << QStringList() << QStringList{"--host", "127.0.0.1", "--port", "PORT", "--timeout", "soon"} << false << 1
        << "--timeout takes seconds from 0.1 to 3600, not 'soon'" << false;
    // 0 is below that range.
    QTest::newRow("a timeout of nothing: nothing sent")
        << QStringList() << QStringList{"--host", "127.0.0.1", "--port", "PORT", "--timeout", "0"} << false << 1
        << "--timeout takes seconds" << false;
}

// PEERLOOM_HOST, PEERLOOM_PORT and PEERLOOM_USER stand under the options and
// over the remembered connection, and are checked as the options are.
void TestCliRouter::router_defaults_from_the_environment()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, args);
    QFETCH(bool, remembered);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(bool, connected);
    CliFixture f;
    const QString port = QString::number(f.sim.port());
    // A stored connection to another host on a closed port.
    if (remembered)
        remember("192.0.2.1", closed_port(), "admin", false, QString());
    // Splits at the first '=' and replaces PORT inside the value. So "PEERLOOM_PORT=PORT" sets the
    // variable to the simulator's port.
    for (const QString &variable : variables)
        f.env.insert(variable.section('=', 0, 0), QString(variable.section('=', 1)).replace("PORT", port));
    // Only an argument that is exactly PORT is replaced.
    args.replaceInStrings(QRegularExpression("^PORT$"), port);
    const CliRun run = f.run(QStringList{"interfaces"} + args);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    QCOMPARE(run.out.contains(iface_pub), status == 0);
    // Whether the simulator saw any connection at all.
    QCOMPARE(f.sim.connections_accepted() > 0, connected);
}

void TestCliRouter::a_silent_router_times_out_data()
{
    QTest::addColumn<int>("answered"); // commands answered before the silence
    QTest::newRow("silent from the login on") << 0;
    QTest::newRow("silent after the login") << 1;
}

// --timeout bounds the wait for the router's replies: a router that stops
// answering fails the command for that cause.
void TestCliRouter::a_silent_router_times_out()
{
    QFETCH(int, answered);
    CliFixture f;
    // The simulator answers `answered` commands and then stops; 0 means not even the login is
    // answered.
    f.sim.go_silent_after(answered);
    // Half a second, so the test ends quickly.
    const CliRun run = f.run(QStringList{"peers", "--iface", iface, "--timeout", "0.5"} + f.router());
    // Set back to -1 right after the run, before any check can return from the test.
    f.sim.go_silent_after(-1);
    // A time-out is a connection failure: status 2 and nothing on stdout.
    QVERIFY2(run.status == 2, qPrintable(describe(run)));
    QVERIFY2(run.err.contains("the router did not answer in time"), qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
}

// An IPv6 endpoint is shown in brackets, in the table and the JSON, and set
// reads that text back; an endpoint without a port gets the interface's.
void TestCliRouter::ipv6_endpoints_round_trip()
{
    CliFixture f;
    // Configured and current endpoints, both IPv6.
    f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "kiosk"},
                                                    {"public-key", wg_generate_keypair().pub_b64},
                                                    {"allowed-address", "10.8.0.7/32"},
                                                    {"endpoint-address", "2001:db8::7"}, {"endpoint-port", "51820"},
                                                    {"current-endpoint-address", "2001:db8::4"},
                                                    {"current-endpoint-port", "40001"}}));
    const QStringList kiosk{"--iface", iface, "--peer", "kiosk"};
    const CliRun table = f.run(QStringList{"peers", "--iface", iface} + f.router());
    QVERIFY2(table.status == 0, qPrintable(describe(table)));
    // The kiosk's row, with runs of spaces collapsed.
    const QString row = table.out.split('\n').filter(QRegularExpression("^kiosk ")).value(0).simplified();
    QVERIFY2(row.contains(" [2001:db8::7]:51820 [2001:db8::4]:40001 "), qPrintable(describe(table)));
    const CliRun json = f.run(QStringList{"peers", "--iface", iface, "--json"} + f.router());
    QVERIFY2(json.status == 0, qPrintable(describe(json)));
    // The kiosk is the third entry, after the demo's laptop and phone.
    const QJsonObject listed = QJsonDocument::fromJson(json.out.toUtf8()).array().at(2).toObject();
    QCOMPARE(listed.value("configured_endpoint").toString(), QString("[2001:db8::7]:51820"));
    QCOMPARE(listed.value("endpoint").toString(), QString("[2001:db8::4]:40001"));

    // Each row gives the --endpoint text and the address and port the peer must then hold.
    const struct {
        QString given;
        QString address;
        QString port;
    } rows[] = {
        {"[2001:db8::9]:51821", "2001:db8::9", "51821"},
        {"2001:db8::7", "2001:db8::7", "13231"}, // no port: the interface's
        {"client.example.org", "client.example.org", "13231"},
        {listed.value("configured_endpoint").toString(), "2001:db8::7", "51820"}, // as peers showed it
    };
    // Each set works on the same peer in turn. The last row feeds back the text that peers
    // printed.
    for (const auto &row : rows) {
        const CliRun set = f.run(QStringList{"set", "--endpoint", row.given} + kiosk + f.router());
        QVERIFY2(set.status == 0, qPrintable(describe(set)));
        const RouterRecord after = *peer_named(f.sim, iface, "kiosk");
        QCOMPARE(after.value("endpoint-address"), row.address);
        QCOMPARE(after.value("endpoint-port"), row.port);
    }
}

// A peer that routes a network: no new client gets an address inside it, and
// a re-keyed peer's configuration holds its tunnel address only.
void TestCliRouter::routed_networks_are_no_client_s_address()
{
    CliFixture f;
    f.sim.add_item("/interface/wireguard/peers", {{"interface", iface},
                                                   {"name", "branch-gw"},
                                                   {"public-key", wg_generate_keypair().pub_b64},
                                                   {"allowed-address", "10.8.0.4/32,192.168.50.0/24"}});
    f.sim.add_item("/interface/wireguard/peers", {{"interface", iface},
                                                   {"name", "site-b"},
                                                   {"public-key", wg_generate_keypair().pub_b64},
                                                   {"allowed-address", "10.8.0.5/32,10.8.0.8/29"}});
    QStringList addresses;
    // Three clients in turn, each one seeing the ones added before it.
    for (const char *name : {"c1", "c2", "c3"}) {
        const CliRun run = f.run(QStringList{"add-client", "--iface", iface, "--name", name} + f.router());
        QVERIFY2(run.status == 0, qPrintable(describe(run)));
        addresses << conf_value(conf_part(run.out), "Address");
    }
    // .2 and .3 are the demo's, .4 and .5 are the new peers', and .6 and .7 go to c1 and c2. .8 to
    // .15 belong to site-b, so c3 gets .16.
    QCOMPARE(addresses, (QStringList{"10.8.0.6/24", "10.8.0.7/24", "10.8.0.16/24"}));

    // The gateway's configuration holds only its tunnel address.
    const CliRun run = f.run(QStringList{"rekey", "--iface", iface, "--peer", "branch-gw", "--yes", "--out", "gw.conf"}
                             + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QCOMPARE(conf_value(QString::fromUtf8(read_file(f.path("gw.conf"))), "Address"), QString("10.8.0.4/24"));
    // The router keeps the routed network on the peer.
    QCOMPARE(peer_named(f.sim, iface, "branch-gw")->value("allowed-address"), QString("10.8.0.4/32,192.168.50.0/24"));
}

void TestCliRouter::remove_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<QStringList>("names_left");
    // Removing the phone leaves both laptops.
    QTest::newRow("by name") << "phone" << 0 << "Removed phone" << QStringList{"laptop", "laptop"};
    // The laptop's key picks out the demo laptop from the two peers with that name.
    QTest::newRow("by key, where the name repeats") << laptop_pub << 0 << "Removed laptop"
                                                    << QStringList{"phone", "laptop"};
    // Two peers named laptop: status 1 with a count, and nothing removed.
    QTest::newRow("a name several peers have") << "laptop" << 1 << "2 peers on wg-demo are named laptop"
                                               << QStringList{"laptop", "phone", "laptop"};
    // No tablet: status 5.
    QTest::newRow("no such peer") << "tablet" << 5 << "no peer tablet" << QStringList{"laptop", "phone", "laptop"};
}

void TestCliRouter::remove()
{
    QFETCH(QString, peer);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(QStringList, names_left);
    CliFixture f;
    // A fixed private key. Its derived public key gives the twin laptop a key of its own.
    const QString twin_priv = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
    f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "laptop"},
                                                    {"public-key", *wg_pub_from_priv_b64(twin_priv)},
                                                    {"allowed-address", "10.8.0.9/32"}}));
    // Always --yes, so no question is asked.
    const CliRun run = f.run(QStringList{"remove", "--iface", iface, "--peer", peer, "--yes"} + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    QStringList names;
    for (const RouterRecord &left : peers_on(f.sim, iface))
        names << left.value("name");
    QCOMPARE(names, names_left);
}

void TestCliRouter::confirms_on_the_terminal_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("laptop_as_before");
    // "y" confirms the removal.
    QTest::newRow("remove, yes") << QStringList{"remove", "--peer", "laptop"} << "y" << 0 << false;
    // "n" declines with status 1.
    QTest::newRow("remove, no") << QStringList{"remove", "--peer", "laptop"} << "n" << 1 << true;
    // "yes" also confirms.
    QTest::newRow("rekey, yes") << QStringList{"rekey", "--peer", "laptop", "--out", "l.conf"} << "yes" << 0 << false;
    // An empty answer takes the default, No.
    QTest::newRow("rekey, no answer") << QStringList{"rekey", "--peer", "laptop", "--out", "l.conf"} << "" << 1 << true;
}

void TestCliRouter::confirms_on_the_terminal()
{
    QFETCH(QStringList, args);
    QFETCH(QString, answer);
    QFETCH(int, status);
    QFETCH(bool, laptop_as_before);
    CliFixture f;
    // run_on_terminal answers the "[y/N] " prompt.
    const CliRun run = run_on_terminal(f, args + QStringList{"--iface", iface} + f.router(), {{"[y/N] ", answer}});
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    // The question shows the laptop's key, even when the answer is no.
    QVERIFY2(run.out.contains(laptop_pub), qPrintable(describe(run))); // the question names the peer
    const std::optional<RouterRecord> laptop = peer_named(f.sim, iface, "laptop");
    QCOMPARE(bool(laptop && laptop->value("public-key") == laptop_pub), laptop_as_before);
}

void TestCliRouter::trust_pins_the_certificate_data()
{
    QTest::addColumn<QString>("stored_pin"); // "" none, "*" the simulator's own
    QTest::addColumn<QStringList>("trust_args"); // empty: no trust command
    QTest::addColumn<int>("trust_status");
    QTest::addColumn<int>("status"); // of a router command afterwards
    QTest::addColumn<QString>("err_has");
    // A TLS router with no pin: status 2, and the message suggests the trust command to run.
    QTest::newRow("no pin: an unknown certificate is refused, trust suggested")
        << "" << QStringList{} << 0 << 2 << "To trust this router's own certificate: peerloom-cli trust --host 127.0.0.1";
    // trust --yes pins the certificate, and the next command is accepted.
    QTest::newRow("trust --yes pins it, and it is accepted") << "" << QStringList{"--yes"} << 0 << 0 << "";
    // No --yes and no terminal: nothing is pinned, trust exits 1 and the next command is refused.
    QTest::newRow("trust without --yes or a terminal pins nothing") << "" << QStringList{} << 1 << 2 << "";
    QTest::newRow("a pinned certificate is accepted") << "*" << QStringList() << 0 << 0 << "";
    // A stored pin that does not match: the command is refused, and the message names both the pin
    // and the real fingerprint.
    QTest::newRow("a changed certificate is refused, both named")
        << "AA:BB" << QStringList() << 0 << 2 << "AA:BB";
    // trust --yes replaces a wrong pin.
    QTest::newRow("trust replaces a changed pin") << "AA:BB" << QStringList{"--yes"} << 0 << 0 << "";
}

void TestCliRouter::trust_pins_the_certificate()
{
    QFETCH(QString, stored_pin);
    QFETCH(QStringList, trust_args);
    QFETCH(int, trust_status);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    // The simulator serves TLS.
    CliFixture f(CliFixture::Content::Demo, tls_sim_options());
    const QString fingerprint = sim_fingerprint(f.sim);
    if (!stored_pin.isEmpty()) {
        QSettings settings = program_settings();
        // "*" stores the real fingerprint; any other text is stored as given.
        pin_certificate(settings, "127.0.0.1", f.sim.port(), stored_pin == "*" ? fingerprint : stored_pin);
    }
    // trust runs when args are given or when the tag starts with "trust". The row "trust without
    // --yes or a terminal" has no args, yet still runs it, without --yes.
    const bool run_trust = !trust_args.isEmpty() || QByteArray(QTest::currentDataTag()).startsWith("trust");
    if (run_trust) {
        const CliRun trusted = f.run(QStringList{"trust", "--host", "127.0.0.1", "--port", QString::number(f.sim.port())}
                                     + trust_args);
        QVERIFY2(trusted.status == trust_status, qPrintable(describe(trusted)));
        // The fingerprint is shown whether or not it gets pinned.
        QVERIFY2(trusted.out.contains("SHA-256: " + fingerprint), qPrintable(describe(trusted)));
        QSettings settings = program_settings();
        // The stored pin equals the fingerprint exactly when trust succeeded.
        QCOMPARE(certificate_pin(settings, "127.0.0.1", f.sim.port()) == fingerprint, trust_status == 0);
    }
    // The router command that follows, with the router arguments.
    const CliRun run = f.run(QStringList{"interfaces"} + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // With a wrong pin, the real fingerprint is named as well.
    if (stored_pin == "AA:BB" && status != 0)
        QVERIFY2(run.err.contains(fingerprint), qPrintable(describe(run)));
}

void TestCliRouter::nothing_sent_for_a_bad_command_line_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("with_router"); // --host and --port given
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    const QStringList add{"add-client", "--iface", iface, "--name", "tablet"};
    const QStringList set{"set", "--iface", iface, "--peer", "laptop"};
    // No --host and no stored router.
    QTest::newRow("no --host and no remembered router") << QStringList{"interfaces"} << false << 1
                                                        << "Give its address with --host";
    // A line break would give the configuration a line of its own, so the value is refused.
    QTest::newRow("a DNS value with a line of its own")
        << add + QStringList{"--dns", "10.8.0.1\nPostUp = some-command"} << true << 1
        << "--dns: a control character or a line break (U+000a) is not allowed";
    // ";x" is not an address.
    QTest::newRow("a DNS value that is no server") << add + QStringList{"--dns", "10.8.0.1, ;x"} << true << 1
                                                   << "';x' is not an IPv4 or IPv6 address";
    // A host name among the DNS servers is refused instead of being taken as a search domain.
    QTest::newRow("a search domain among the DNS servers")
        << add + QStringList{"--dns", "10.8.0.1, corp.example.org"} << true << 1
        << "'corp.example.org' is not an IPv4 or IPv6 address";
    // Garbage instead of networks.
    QTest::newRow("allowed IPs that are no networks") << add + QStringList{"--allowed-ips", "garbage!!"} << true << 1
                                                      << "'garbage!!' is not an IPv4 or IPv6 address or network";
    // The short form "10.8/16" is not accepted.
    QTest::newRow("an IPv4 network shortened") << add + QStringList{"--allowed-ips", "10.8/16"} << true << 1
                                               << "'10.8/16' is not";
    // The endpoint's port is checked against 1 to 65535.
    QTest::newRow("an endpoint port out of range") << add + QStringList{"--endpoint", "vpn.example.org:70000"}
                                                   << true << 1 << "the port '70000' is not 1 to 65535";
    // A host name cannot contain a space.
    QTest::newRow("an endpoint that is no host") << add + QStringList{"--endpoint", "vpn example"} << true << 1
                                                 << "'vpn example' is not a host name";
    // A line break in the name.
    QTest::newRow("a name with a line break") << QStringList{"add-client", "--iface", iface, "--name", "a\nb"}
                                              << true << 1 << "--name: a control character";
    // An escape character in the comment.
    QTest::newRow("a comment with an escape") << add + QStringList{"--comment", "x\x1b[2J"} << true << 1
                                              << "--comment: a control character";
    // With --json the failure is also a JSON object on standard output.
    QTest::newRow("--qr and --json") << add + QStringList{"--qr", "--json"} << true << 1
                                     << "--qr and --json exclude each other";
    // A file already there: status 4, and nothing sent.
    QTest::newRow("--out names a file that is there") << add + QStringList{"--out", "taken.conf"} << true << 4
                                                      << "taken.conf exists: nothing was sent";
    // A folder that cannot be written: status 4.
    QTest::newRow("--out in a folder that cannot be written")
        << add + QStringList{"--out", "/proc/self/tablet.conf"} << true << 4 << "cannot write to the folder";
    // set with no change asked for.
    QTest::newRow("set with nothing to change") << set << true << 1 << "nothing to change";
    // 300 is out of range for an address byte.
    QTest::newRow("set an address that is none") << set + QStringList{"--address", "10.8.0.300/24"} << true << 1
                                                 << "--address: '10.8.0.300/24' is not";
    // set accepts 0 to 65535, so -1 is out.
    QTest::newRow("set a keepalive out of range") << set + QStringList{"--keepalive", "-1"} << true << 1
                                                  << "--keepalive takes seconds from 0 to 65535";
}

void TestCliRouter::nothing_sent_for_a_bad_command_line()
{
    QFETCH(QStringList, args);
    QFETCH(bool, with_router);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    CliFixture f;
    // Created in every row so the --out row finds it; it must be unchanged afterwards.
    QFile taken(f.path("taken.conf"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("another client's key\n");
    taken.close();
    const CliRun run = f.run(args + (with_router ? f.router() : QStringList{}));
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // With --json the failure is a JSON object with error "usage"; otherwise stdout is empty.
    if (args.contains("--json"))
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value("error").toString(), QString("usage"));
    else
        QVERIFY(run.out.isEmpty());
    // No row gets as far as a connection.
    QCOMPARE(f.sim.connections_accepted(), 0);
    QCOMPARE(read_file(f.path("taken.conf")), QByteArray("another client's key\n"));
}

void TestCliRouter::add_client_never_loses_the_key_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("closed_pipe"); // its standard output a pipe nobody reads
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<bool>("on_router");
    const Setup nothing = [](CliFixture &) {};
    // The configuration is written after the peer is added. Stdout fails, so the peer is removed
    // again: status 4.
    QTest::newRow("a full device: the peer goes again")
        << Setup([](CliFixture &f) { f.stdout_file = "/dev/full"; }) << false << QStringList{} << 4
        << "standard output: No space left on device\nIts peer was taken off the router again." << false;
    // The same with a pipe nobody reads.
    QTest::newRow("a closed pipe: the peer goes again")
        << nothing << true << QStringList{} << 4
        << "standard output: Broken pipe\nIts peer was taken off the router again." << false;
    // The add is applied but its reply is lost. The command finds the peer by its key and
    // succeeds.
    QTest::newRow("the add's reply lost: looked up by its key")
        << Setup([](CliFixture &f) { f.sim.drop_before_reply_to_next("/interface/wireguard/peers/add"); }) << false
        << QStringList{"--out", "tablet.conf"} << 0 << "Added tablet" << true;
    // --name phone comes after --name tablet and is the one used. phone already exists, so status
    // 1.
    QTest::newRow("a name a peer has already") << nothing << false << QStringList{"--name", "phone"} << 1
                                               << "a peer of wg-demo is named phone already" << false;
}

void TestCliRouter::add_client_never_loses_the_key()
{
    QFETCH(Setup, setup);
    QFETCH(bool, closed_pipe);
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(bool, on_router);
    CliFixture f;
    setup(f);
    // `extra` follows the base arguments, so a later option overrides an earlier one.
    const QStringList args = QStringList{"add-client", "--iface", iface, "--name", "tablet"} + extra + f.router();
    const CliRun run = closed_pipe ? run_into_closed_pipe(f, args) : f.run(args);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // Three peers when the new one stayed, two otherwise.
    QCOMPARE(peers_on(f.sim, iface).size(), on_router ? 3 : 2);
    if (!on_router)
        return;
    const QString conf = QString::fromUtf8(read_file(f.path("tablet.conf")));
    // The file's key matches the peer on the router.
    QCOMPARE(wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")),
             std::optional<QString>(peer_named(f.sim, iface, "tablet")->value("public-key")));
}

void TestCliRouter::add_client_json_and_endpoint_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("endpoint");
    // An endpoint with its own port, used as given.
    QTest::newRow("another public port") << QStringList{"--endpoint", "vpn.example.org:51000"}
                                         << "vpn.example.org:51000";
    // An IPv6 address without a port gets brackets and the interface's port.
    QTest::newRow("an IPv6 address, the interface's port, to a file")
        << QStringList{"--endpoint", "2001:db8::1", "--out", "tablet.conf"} << "[2001:db8::1]:13231";
    // Without --endpoint: the host that was reached, with the interface's port.
    QTest::newRow("no --endpoint: the host reached") << QStringList{} << "127.0.0.1:13231";
}

void TestCliRouter::add_client_json_and_endpoint()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, endpoint);
    CliFixture f;
    const CliRun run =
        f.run(QStringList{"add-client", "--iface", iface, "--name", "tablet", "--json"} + extra + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const std::optional<RouterRecord> peer = peer_named(f.sim, iface, "tablet");
    QVERIFY(peer);
    QCOMPARE(summary.value("interface").toString(), iface);
    QCOMPARE(summary.value("name").toString(), QString("tablet"));
    QCOMPARE(summary.value("address").toString(), QString("10.8.0.4/24"));
    QCOMPARE(summary.value("public_key").toString(), peer->value("public-key"));
    const bool to_file = extra.contains("--out");
    // The path exactly as given.
    QCOMPARE(summary.value("file").toString(), to_file ? QString("tablet.conf") : QString());
    const QString conf = to_file ? QString::fromUtf8(read_file(f.path("tablet.conf")))
                                 : summary.value("configuration").toString();
    QCOMPARE(conf_value(conf, "Endpoint"), endpoint);
    QCOMPARE(wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")), std::optional<QString>(peer->value("public-key")));
}

void TestCliRouter::rekey_json_and_endpoint()
{
    CliFixture f;
    // --endpoint without a port.
    const CliRun run = f.run(QStringList{"rekey", "--iface", iface, "--peer", "phone", "--yes", "--json", "--endpoint",
                                         "vpn.example.org"}
                             + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const std::optional<RouterRecord> phone = peer_named(f.sim, iface, "phone");
    QVERIFY(phone);
    QCOMPARE(summary.value("public_key").toString(), phone->value("public-key"));
    // The phone keeps its address, shown with the /24 of the subnet.
    QCOMPARE(summary.value("address").toString(), QString("10.8.0.3/24"));
    const QString conf = summary.value("configuration").toString();
    QCOMPARE(wg_pub_from_priv_b64(conf_value(conf, "PrivateKey")), std::optional<QString>(phone->value("public-key")));
    // No port given: the interface's.
    QCOMPARE(conf_value(conf, "Endpoint"), QString("vpn.example.org:13231"));
}

// The router's public address cannot be read: the host stands in, and the
// command line says so in one line.
void TestCliRouter::rekey_warns_when_the_endpoint_falls_back()
{
    CliFixture f;
    // The simulator ends the session on the cloud query, so the public address cannot be read.
    f.sim.fatal_next("cloud unavailable", "/ip/cloud/print");
    const CliRun run = f.run(QStringList{"rekey", "--iface", iface, "--peer", "phone", "--yes", "--json"} + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    const QString warning = QStringLiteral("peerloom-cli: warning: the router's public address could not be read "
                                           "(the router ended the session: cloud unavailable); the configuration "
                                           "names 127.0.0.1:13231\n");
    // Exactly one warning line, naming the fallback.
    QCOMPARE(run.err.count(warning), 1);
    const QJsonObject summary = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(conf_value(summary.value("configuration").toString(), "Endpoint"), QString("127.0.0.1:13231"));
    // No b'...' byte-literal quoting in the message.
    QVERIFY2(!run.err.contains("b'"), qPrintable(describe(run)));
    // The peers hold what the router holds, its own comments; the rest is English.
    QJsonObject words = summary;
    words.remove("peers");
    // No Cyrillic character on stderr or in the rest of the JSON.
    for (const QChar c : run.err + QString::fromUtf8(QJsonDocument(words).toJson()))
        QVERIFY2(c.script() != QChar::Script_Cyrillic, qPrintable(describe(run)));
}

void TestCliRouter::set_changes_the_peer_in_place_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<RouterRecord>("changed"); // what the laptop's peer holds afterwards
    // The Cyrillic tag the comments hold; the address follows it.
    const QString tag = QStringLiteral(" | Клиентско устройство с IP: ");
    // The address sets the host route /32, the tag's address, and client-address with its /24.
    QTest::newRow("an address: a host route, the tag in step, the client's address kept for the router's tools")
        << QStringList{"set", "--address", "10.8.0.9/24"} << 0
        << RouterRecord{{"allowed-address", "10.8.0.9/32"}, {"comment", "Лаптоп" + tag + "10.8.0.9"},
                        {"client-address", "10.8.0.9/24"}};
    // The interface has no IPv6 prefix to give the IPv6 host its length back.
    // wg-demo has no IPv6: a client's IPv6 address there is refused (tst_cli_dual_stack sets one of each).
    QTest::newRow("an IPv6 address on an interface without IPv6")
        << QStringList{"set", "--address", "10.8.0.9/24,fd00:8::9/64"} << 1
        << RouterRecord{{"allowed-address", "10.8.0.2/32"}};
    // Two IPv4 addresses: refused.
    QTest::newRow("two addresses of one family") << QStringList{"set", "--address", "10.8.0.9/24,10.8.0.10/24"} << 1
                                                 << RouterRecord{{"allowed-address", "10.8.0.2/32"}};
    // The new comment, with the tag kept after it.
    QTest::newRow("a comment keeps the tag")
        << QStringList{"set", "--comment", "Работен"} << 0 << RouterRecord{{"comment", "Работен" + tag + "10.8.0.2"}};
    // A keepalive of 25 is held as "25s".
    QTest::newRow("name, endpoint and keepalive")
        << QStringList{"set", "--name", "laptop-2", "--endpoint", "192.0.2.7:51820", "--keepalive", "25"} << 0
        << RouterRecord{{"name", "laptop-2"}, {"endpoint-address", "192.0.2.7"}, {"endpoint-port", "51820"},
                        {"persistent-keepalive", "25s"}};
    // A name the phone already has.
    QTest::newRow("a name another peer has") << QStringList{"set", "--name", "phone"} << 1
                                             << RouterRecord{{"name", "laptop"}};
    // The phone's address.
    QTest::newRow("an address another peer has") << QStringList{"set", "--address", "10.8.0.3/24"} << 1
                                                 << RouterRecord{{"allowed-address", "10.8.0.2/32"}};
    // disabled becomes "true".
    QTest::newRow("disable") << QStringList{"disable"} << 0 << RouterRecord{{"disabled", "true"}};
    // disabled ends as "false".
    QTest::newRow("enable") << QStringList{"enable"} << 0 << RouterRecord{{"disabled", "false"}};
}

void TestCliRouter::set_changes_the_peer_in_place()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(RouterRecord, changed);
    CliFixture f;
    const RouterRecord before = *peer_named(f.sim, iface, "laptop");
    // The subcommand comes first in `args`, then the peer and the router.
    const CliRun run = f.run(args + QStringList{"--iface", iface, "--peer", "laptop"} + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QList<RouterRecord> peers = peers_on(f.sim, iface);
    QCOMPARE(peers.size(), 2);
    // The laptop is the first peer on wg-demo.
    const RouterRecord after = peers.first();
    // The same peer with the same key: its client keeps working.
    QCOMPARE(after.value(".id"), before.value(".id"));
    QCOMPARE(after.value("public-key"), laptop_pub);
    // The record from before, with the row's fields written over it. In a failing row those fields
    // hold the old values, so nothing may change.
    RouterRecord expected = before;
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it)
        expected.insert(it.key(), it.value());
    // Whole-record equality: no other field changed.
    QCOMPARE(after, expected);
}

namespace {

// The demo router with a gateway that routes a network behind it and a site
// that routes a part of the subnet.
void add_routing_peers(RouterSim &sim)
{
    sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "branch-gw"},
                                                  {"public-key", wg_generate_keypair().pub_b64},
                                                  {"allowed-address", "10.8.0.4/32,192.168.50.0/24"}}));
    sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "site-b"},
                                                  {"public-key", wg_generate_keypair().pub_b64},
                                                  {"allowed-address", "10.8.0.5/32,10.8.0.8/29"}}));
}

// The commands that changed or tried to change the router.
QStringList writes(const RouterSim &sim)
{
    // Every received command whose first word does not end in /print, with its words joined by
    // spaces.
    QStringList found;
    for (const QStringList &words : sim.received())
        if (!words.value(0).endsWith(QLatin1String("/print")))
            found << words.join(QLatin1Char(' '));
    return found;
}

// `set` with `options` on `peer` of a router whose peers route networks too:
// its status and words, what the peer routes after, and one write or none.
void set_on_routing_peers(const QString &peer, const QStringList &options, int status, const QString &err_has,
                          const QString &allowed)
{
    CliFixture f;
    add_routing_peers(f.sim);
    // Only the set's own writes are counted.
    f.sim.clear_received();
    const CliRun run = f.run(QStringList{"set", "--iface", iface, "--peer", peer} + options + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // What the peer routes after the run.
    QCOMPARE(peer_named(f.sim, iface, peer)->value("allowed-address"), allowed);
    // One write on success, none on a refusal.
    QCOMPARE(writes(f.sim).size(), status == 0 ? 1 : 0);
}

} // namespace

void TestCliRouter::set_address_follows_the_rules_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<QString>("allowed"); // what the peer routes after
    // The gateway's route stays after its address changes.
    QTest::newRow("a gateway's new address keeps the network behind it")
        << "branch-gw" << "10.8.0.40/24" << 0 << "Changed branch-gw" << "10.8.0.40/32,192.168.50.0/24";
    // .1 is the router's own address.
    QTest::newRow("the router's own address")
        << "laptop" << "10.8.0.1" << 1 << "10.8.0.1 is, or includes, the router's own address on wg-demo" << "10.8.0.2/32";
    // .0/24 is the network address.
    QTest::newRow("the network's address")
        << "laptop" << "10.8.0.0/24" << 1 << "10.8.0.0/24 is the network address of 10.8.0.0/24" << "10.8.0.2/32";
    // .255 is the broadcast address.
    QTest::newRow("the broadcast address")
        << "laptop" << "10.8.0.255" << 1 << "10.8.0.255 is, or includes, the broadcast address of 10.8.0.0/24"
        << "10.8.0.2/32";
    QTest::newRow("outside the subnet")
        << "laptop" << "10.9.0.5" << 1 << "10.9.0.5 is not inside 10.8.0.0/24, the subnet of wg-demo" << "10.8.0.2/32";
    // The phone's address.
    QTest::newRow("another peer's address")
        << "laptop" << "10.8.0.3/24" << 1 << "10.8.0.3 already belongs to the peer phone on wg-demo" << "10.8.0.2/32";
    // .9 lies in site-b's .8 to .15.
    QTest::newRow("inside a network another peer routes")
        << "laptop" << "10.8.0.9/24" << 1 << "10.8.0.9 overlaps 10.8.0.8/29, which the peer site-b routes"
        << "10.8.0.2/32";
    QTest::newRow("a network over one another peer routes")
        << "site-b" << "10.8.0.5/32,192.168.0.0/16" << 1
        << "192.168.0.0/16 overlaps 192.168.50.0/24, which the peer branch-gw routes" << "10.8.0.5/32,10.8.0.8/29";
    QTest::newRow("just below the subnet")
        << "laptop" << "10.7.255.250" << 1 << "10.7.255.250 is not inside 10.8.0.0/24, the subnet of wg-demo"
        << "10.8.0.2/32";
    // A /16 on a /24 subnet is refused, not narrowed to /24.
    QTest::newRow("a /16 typed on a /24: refused, not narrowed")
        << "laptop" << "10.8.0.50/16" << 1
        << "the prefix of the address 10.8.0.50/16 is neither that of 10.8.0.0/24, the subnet of wg-demo, nor a single host's"
        << "10.8.0.2/32";
    // wg-demo has no IPv6 address.
    QTest::newRow("IPv6 on an interface without IPv6")
        << "laptop" << "fd00:8::40/64" << 1 << "wg-demo has no address of the same family (IPv4 or IPv6) as the address fd00:8::40"
        << "10.8.0.2/32";
    // Not an address at all.
    QTest::newRow("not an address") << "laptop" << "banana" << 1
                                    << "'banana' is not an IPv4 or IPv6 address or network" << "10.8.0.2/32";
}

// set --address once sent 10.8.0.40/32 alone, dropping what the gateway
// routes, and took the router's own, network, broadcast and foreign addresses.
void TestCliRouter::set_address_follows_the_rules()
{
    QFETCH(QString, peer);
    QFETCH(QString, address);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(QString, allowed);
    set_on_routing_peers(peer, {"--address", address}, status, err_has, allowed);
}

void TestCliRouter::set_routes_sets_what_the_peer_routes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<QString>("allowed"); // what branch-gw routes after
    // The gateway's routes before the run.
    const QString before = QStringLiteral("10.8.0.4/32,192.168.50.0/24");
    // --routes replaces the routed networks and keeps the host route.
    QTest::newRow("another network instead") << QStringList{"--routes", "192.168.60.0/24"} << 0 << "Changed branch-gw"
                                             << "10.8.0.4/32,192.168.60.0/24";
    // An empty --routes drops every routed network; the host route remains.
    QTest::newRow("none") << QStringList{"--routes", ""} << 0 << "Changed branch-gw" << "10.8.0.4/32";
    // A new address and two routes in one set.
    QTest::newRow("a new address and its routes")
        << QStringList{"--address", "10.8.0.40/24", "--routes", "192.168.50.0/24,192.168.60.0/24"} << 0
        << "Changed branch-gw" << "10.8.0.40/32,192.168.50.0/24,192.168.60.0/24";
    QTest::newRow("a network another peer routes")
        << QStringList{"--routes", "10.8.0.8/30"} << 1 << "10.8.0.8/30 overlaps 10.8.0.8/29, which the peer site-b routes"
        << before;
    // Not a network.
    QTest::newRow("not a network") << QStringList{"--routes", "banana"} << 1
                                   << "--routes: 'banana' is not an IPv4 or IPv6 address or network" << before;
}

// --address keeps what the peer routes; --routes sets it on purpose.
void TestCliRouter::set_routes_sets_what_the_peer_routes()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(QString, allowed);
    set_on_routing_peers("branch-gw", options, status, err_has, allowed);
}

namespace {

// A router whose peers have no name: wg-demo with "oc" and "phone", their
// names first in their comments, as the program adds them there.
void fill_without_names(RouterSim &sim)
{
    // The interface, with only its port and key.
    sim.add_item("/interface/wireguard", {{"name", iface}, {"listen-port", "13231"}, {"public-key", iface_pub}});
    // Its subnet.
    sim.add_item("/ip/address", {{"address", "10.8.0.1/24"}, {"interface", iface}});
    // The laptop's key, with "oc" as the name before the first " | ", followed by the generated
    // comment and the tag.
    sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"public-key", laptop_pub},
                                                  {"allowed-address", "10.8.0.2/32"},
                                                  {"comment", "oc | " + generated + " | Клиентско устройство с IP: 10.8.0.2"}}));
    // The phone's name in its comment, then the tag; no other comment.
    sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"public-key", wg_generate_keypair().pub_b64},
                                                  {"allowed-address", "10.8.0.3/32"},
                                                  {"comment", "phone | Клиентско устройство с IP: 10.8.0.3"}}));
}

RouterSim::Options without_peer_names()
{
    RouterSim::Options options = CliFixture::sim_options();
    // The simulator does not store peer names.
    options.peer_names = false;
    options.client_fields = false; // older still than the client fields of 7.12
    return options;
}

std::optional<RouterRecord> peer_with_key(const RouterSim &sim, const QString &pub)
{
    // Found by key, since the names in comments may change during a row.
    for (const RouterRecord &peer : peers_on(sim, iface))
        if (peer.value("public-key") == pub)
            return peer;
    return std::nullopt;
}

} // namespace

void TestCliRouter::a_router_without_peer_names_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<RouterRecord>("oc_after"); // what of the oc peer changed; {"gone": ""} when removed
    const QString tag = QStringLiteral(" | Клиентско устройство с IP: ");
    // The new name replaces the first part of the comment; the rest stays.
    QTest::newRow("set --name: the name in the comment")
        << QStringList{"set", "--peer", "oc", "--name", "oc-2"} << 0 << "Changed oc-2"
        << RouterRecord{{"comment", "oc-2 | " + generated + tag + "10.8.0.2"}};
    // The comment changes, while the name and tag stay.
    QTest::newRow("set --comment keeps the name")
        << QStringList{"set", "--peer", "oc", "--comment", "Офис"} << 0 << "Changed oc"
        << RouterRecord{{"comment", "oc | Офис" + tag + "10.8.0.2"}};
    // The tag follows the new address, and the name stays.
    QTest::newRow("set --address keeps the name")
        << QStringList{"set", "--peer", "oc", "--address", "10.8.0.7/24"} << 0 << "Changed oc"
        << RouterRecord{{"allowed-address", "10.8.0.7/32"}, {"comment", "oc | " + generated + tag + "10.8.0.7"}};
    // phone is already taken.
    QTest::newRow("set --name another peer keeps") << QStringList{"set", "--peer", "oc", "--name", "phone"} << 1
                                                   << "a peer of wg-demo is named phone already" << RouterRecord{};
    // A "|" in a name would end it early when it is read back.
    QTest::newRow("set --name with the comment's separator")
        << QStringList{"set", "--peer", "oc", "--name", "oc | plain"} << 1
        << "the name oc | plain contains '|', which ends a name kept first in the comment on wg-demo" << RouterRecord{};
    // Disabled, with the comment untouched.
    QTest::newRow("disable") << QStringList{"disable", "--peer", "oc"} << 0 << "Disabled oc"
                             << RouterRecord{{"disabled", "true"}};
    // Already enabled: the message names the peer by name, address and key.
    QTest::newRow("enable, enabled already") << QStringList{"enable", "--peer", "oc"} << 0
                                             << "oc (10.8.0.2/32, " + laptop_pub + ") on wg-demo is unchanged"
                                             << RouterRecord{};
    // Removed.
    QTest::newRow("remove") << QStringList{"remove", "--peer", "oc", "--yes"} << 0 << "Removed oc"
                            << RouterRecord{{"gone", ""}};
    // The key changes, so a lookup by the old key finds nothing.
    QTest::newRow("rekey") << QStringList{"rekey", "--peer", "oc", "--yes", "--out", "oc.conf"} << 0 << "Replaced oc"
                           << RouterRecord{{"gone", ""}};
    // No peer with that name: status 5.
    QTest::newRow("no such name") << QStringList{"set", "--peer", "ghost", "--comment", "x"} << 5 << "no peer ghost"
                                  << RouterRecord{};
}

// An earlier RouterOS 7 keeps a peer's name first in its comment: the commands
// find the peer by it, change it there, and never send a name.
void TestCliRouter::a_router_without_peer_names()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(RouterRecord, oc_after);
    CliFixture f(CliFixture::Content::Empty, without_peer_names());
    fill_without_names(f.sim);
    // The laptop before the run, found by key.
    const RouterRecord before = *peer_with_key(f.sim, laptop_pub);
    // Only the command's own writes count.
    f.sim.clear_received();
    const CliRun run = f.run(args + QStringList{"--iface", iface} + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // A name is never written as "<no name>".
    QVERIFY2(!run.err.contains("<no name>"), qPrintable(describe(run)));
    for (const QString &write : writes(f.sim))
        QVERIFY2(!write.contains("=name="), qPrintable(write));
    const std::optional<RouterRecord> oc = peer_with_key(f.sim, laptop_pub);
    if (oc_after.contains("gone")) {
        QVERIFY(!oc);
        return;
    }
    QVERIFY(oc);
    RouterRecord expected = before;
    for (auto it = oc_after.constBegin(); it != oc_after.constEnd(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(*oc, expected);
    // Nothing written on a failure.
    if (status != 0)
        QCOMPARE(writes(f.sim), QStringList());
}

void TestCliRouter::a_peer_without_a_name_data()
{
    QTest::addColumn<bool>("peer_names"); // else an earlier RouterOS 7, names kept in comments
    QTest::addColumn<QStringList>("args");
    // Each case runs on both kinds of router.
    for (const bool names : {true, false}) {
        // The prefix names the kind of router in the row tag.
        const QByteArray router = names ? "named peers: " : "no peer names: ";
        QTest::newRow(router + "peers") << names << QStringList{"peers"};
        // Changes both the address and the keepalive.
        QTest::newRow(router + "set") << names << QStringList{"set", "--peer", "KEY", "--address", "10.8.0.9/32",
                                                              "--keepalive", "25"};
        QTest::newRow(router + "set, unchanged") << names << QStringList{"set", "--peer", "KEY", "--address",
                                                                         "10.8.0.9/32"};
        QTest::newRow(router + "disable") << names << QStringList{"disable", "--peer", "KEY"};
        // The peer is already enabled, so it is unchanged.
        QTest::newRow(router + "enable, unchanged") << names << QStringList{"enable", "--peer", "KEY"};
        QTest::newRow(router + "remove") << names << QStringList{"remove", "--peer", "KEY", "--yes"};
        QTest::newRow(router + "remove, dry run") << names << QStringList{"remove", "--peer", "KEY", "--dry-run"};
        // KEY and OUT are filled in by the test.
        QTest::newRow(router + "rekey") << names << QStringList{"rekey", "--peer", "KEY", "--yes", "--out", "OUT"};
        QTest::newRow(router + "rekey, dry run") << names << QStringList{"rekey", "--peer", "KEY", "--dry-run"};
    }
}

// A peer whose name and comment carry no name: the table shows "-" for it
// as for any empty cell, its JSON name stays "", and the messages describe
// it by its address and key, never by an empty name.
void TestCliRouter::a_peer_without_a_name()
{
    QFETCH(bool, peer_names);
    QFETCH(QStringList, args);
    // Named peers on the demo router; otherwise the nameless router from fill_without_names.
    CliFixture f(peer_names ? CliFixture::Content::Demo : CliFixture::Content::Empty,
                 peer_names ? CliFixture::sim_options() : without_peer_names());
    if (!peer_names)
        fill_without_names(f.sim);
    const QString key = wg_generate_keypair().pub_b64;
    // A peer with no name and no comment at 10.8.0.9.
    f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"public-key", key},
                                                    {"allowed-address", "10.8.0.9/32"}}));
    // Only whole arguments are replaced.
    args.replaceInStrings(QRegularExpression("^KEY$"), key);
    args.replaceInStrings(QRegularExpression("^OUT$"), f.path("nameless.conf"));
    const CliRun run = f.run(args + QStringList{"--iface", iface} + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    if (args.first() == "peers") {
        // The one row that holds the key.
        const QStringList lines = run.out.split('\n').filter(key);
        QCOMPARE(lines.size(), 1);
        // "-" stands where the name would be.
        QVERIFY2(lines.first().startsWith("-  "), qPrintable(run.out));
        const CliRun json = f.run(QStringList{"peers", "--json", "--iface", iface} + f.router());
        QVERIFY2(json.status == 0, qPrintable(describe(json)));
        bool found = false;
        for (const QJsonValue &peer : QJsonDocument::fromJson(json.out.toUtf8()).array())
            if (peer.toObject().value("public_key").toString() == key) {
                found = true;
                // The JSON name is "".
                QCOMPARE(peer.toObject().value("name"), QJsonValue(QString()));
            }
        QVERIFY(found);
        return;
    }
    // Each line that speaks of the peer gives its address and key.
    const QStringList said = run.err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(!said.isEmpty(), qPrintable(describe(run)));
    // The first stderr line shows the address and key in brackets.
    QVERIFY2(said.first().contains("(10.8.0.9/32, " + key + ")"), qPrintable(describe(run)));
    for (const QString &line : said) {
        // A double space or empty quotes would betray a missing name.
        QVERIFY2(!line.contains("  ") && !line.contains("\"\"") && !line.contains("''"), qPrintable(describe(run)));
        // A line fails if one of these words is followed straight by "on", "from", "(" or ":",
        // where a name would stand, as in "Removed on wg-demo".
        QVERIFY2(!QRegularExpression("(^|\\s)(peer|Changed|Disabled|Enabled|Removed|Replaced|remove)\\s+(on|from|\\(|:)")
                      .match(line).hasMatch(),
                 qPrintable(describe(run)));
    }
}

// add-client --name oc twice: the second is refused, as on a router with names.
void TestCliRouter::add_client_twice_on_a_router_without_peer_names()
{
    CliFixture f(CliFixture::Content::Empty, without_peer_names());
    fill_without_names(f.sim);
    const QStringList args = QStringList{"add-client", "--iface", iface, "--name", "tablet"} + f.router();
    // The first add succeeds: three peers.
    const CliRun first = f.run(args);
    QVERIFY2(first.status == 0, qPrintable(describe(first)));
    QCOMPARE(peers_on(f.sim, iface).size(), 3);
    f.sim.clear_received();
    // The same name again: status 1, and nothing sent.
    const CliRun second = f.run(args);
    QVERIFY2(second.status == 1, qPrintable(describe(second)));
    QVERIFY2(second.err.contains("a peer of wg-demo is named tablet already"), qPrintable(describe(second)));
    QCOMPARE(writes(f.sim), QStringList());
    QCOMPARE(peers_on(f.sim, iface).size(), 3);
    // And a name the peers keep from before.
    const CliRun oc = f.run(QStringList{"add-client", "--iface", iface, "--name", "oc"} + f.router());
    QVERIFY2(oc.status == 1, qPrintable(describe(oc)));
    QCOMPARE(peers_on(f.sim, iface).size(), 3);
}

// Where names are kept first in the comment, one holding its separator would
// be read back as another: add-client and batch refuse it (batch once added it
// again on every run), and peers shows the names there, not "-".
void TestCliRouter::names_kept_in_comments_are_read_back_as_written()
{
    CliFixture f(CliFixture::Content::Empty, without_peer_names());
    fill_without_names(f.sim);
    f.sim.clear_received();
    // A "|" in a name is refused.
    const CliRun added = f.run(QStringList{"add-client", "--iface", iface, "--name", "a | b"} + f.router());
    QVERIFY2(added.status == 1, qPrintable(describe(added)));
    QVERIFY2(added.err.contains("the name a | b contains '|', which ends a name kept first in the comment on wg-demo"),
             qPrintable(describe(added)));
    // One good name and one with "|".
    names_file(f, "tablet\nc | d\n");
    // Run twice: the second run must not add "c | d" or a second tablet.
    for (int run = 0; run < 2; ++run) {
        const CliRun batch = f.run(QStringList{"batch", "--iface", iface, "--names", "names.txt", "--out-dir", "out"}
                                   + f.router());
        // The refusal may appear on stdout or on stderr.
        QVERIFY2(batch.err.contains("the name c | d contains '|'") || batch.out.contains("the name c | d contains '|'"),
                 qPrintable(describe(batch)));
        QCOMPARE(peers_on(f.sim, iface).size(), 3); // tablet once, never "c | d"
    }
    const CliRun listed = f.run(QStringList{"peers", "--iface", iface} + f.router());
    QVERIFY2(listed.status == 0, qPrintable(describe(listed)));
    QStringList names;
    // The first word of each table row after the header.
    for (const QString &row : listed.out.split(QLatin1Char('\n')).mid(1))
        if (!row.trimmed().isEmpty())
            names << row.section(QLatin1Char(' '), 0, 0);
    // The names from the comments, with tablet last.
    QCOMPARE(names, (QStringList{"oc", "phone", "tablet"}));
}

void TestCliRouter::listings_name_peers_by_their_comments_data()
{
    QTest::addColumn<QStringList>("args"); // --iface and the router follow
    QTest::addColumn<QStringList>("names");
    QTest::newRow("peers") << QStringList{"peers"} << QStringList{"oc", "phone"};
    QTest::newRow("peers --json") << QStringList{"peers", "--json"} << QStringList{"oc", "phone"};
    // The JSON of a write lists the peer that was written.
    QTest::newRow("set --json: the peer written")
        << QStringList{"set", "--peer", "oc", "--comment", "Офис", "--json"} << QStringList{"oc"};
    // A dry run lists the peer as it currently is.
    QTest::newRow("disable --json, dry run")
        << QStringList{"disable", "--peer", "phone", "--dry-run", "--json"} << QStringList{"phone"};
    // Removed peers appear under "removed".
    QTest::newRow("remove --json: the peer removed")
        << QStringList{"remove", "--peer", "phone", "--yes", "--json"} << QStringList{"phone"};
}

// Where names are kept first in the comment, every listing names the peers
// by them, as the commands find them; a JSON "name" was the router's own,
// empty there. The comment stays whole, as the table shows it.
void TestCliRouter::listings_name_peers_by_their_comments()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, names);
    CliFixture f(CliFixture::Content::Empty, without_peer_names());
    fill_without_names(f.sim);
    const CliRun run = f.run(args + QStringList{"--iface", iface} + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QStringList shown;
    if (!args.contains("--json")) {
        for (const QString &row : run.out.split(QLatin1Char('\n')).mid(1))
            if (!row.trimmed().isEmpty())
                shown << row.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(shown, names);
        return;
    }
    const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8());
    // peers gives an array; a write gives an object with "peers" and possibly "removed".
    QJsonArray peers = json.isArray() ? json.array() : json.object().value("peers").toArray();
    for (const QJsonValue &removed : json.object().value("removed").toArray())
        peers.append(removed);
    for (const QJsonValue &peer : peers) {
        const QString name = peer.toObject().value("name").toString();
        shown << name;
        // The comment is whole, starting with the name.
        QVERIFY2(peer.toObject().value("comment").toString().startsWith(name + " | "), qPrintable(run.out));
    }
    QCOMPARE(shown, names);
}

void TestCliRouter::peers_show_traffic_and_state_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table") << false;
    QTest::newRow("json") << true;
}

void TestCliRouter::peers_show_traffic_and_state()
{
    QFETCH(bool, json);
    // No demo content, only this interface and peer.
    CliFixture f(CliFixture::Content::Empty);
    f.sim.add_item("/interface/wireguard", {{"name", iface}, {"listen-port", "13231"}, {"public-key", iface_pub}});
    // A disabled peer with endpoints, a handshake and traffic counters.
    f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "kiosk"}, {"public-key", laptop_pub},
                                                    {"allowed-address", "10.8.0.7/32"},
                                                    {"endpoint-address", "kiosk.example.org"}, {"endpoint-port", "51820"},
                                                    {"current-endpoint-address", "198.51.100.4"},
                                                    {"current-endpoint-port", "40001"}, {"last-handshake", "1h5m3s"},
                                                    {"rx", "1536"}, {"tx", "3221225472"}, {"disabled", "true"}}));
    const CliRun run = f.run(QStringList{"peers", "--iface", iface} + f.router() + (json ? QStringList{"--json"} : QStringList{}));
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    if (!json) {
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].simplified(),
                 QString("NAME ADDRESS PUBLIC KEY ENDPOINT CURRENT ENDPOINT HANDSHAKE RX TX STATE COMMENT"));
        // 1h5m3s shows as "1 h 5 min ago" with the seconds left out. 1536 bytes show as 1.5 KiB
        // (1536 / 1024), and 3221225472 as 3.0 GiB (3 × 2^30).
        QCOMPARE(lines[1].simplified(), "kiosk 10.8.0.7/32 " + laptop_pub
                                            + " kiosk.example.org:51820 198.51.100.4:40001 1 h 5 min ago 1.5 KiB 3.0 GiB disabled");
        return;
    }
    const QJsonObject kiosk = QJsonDocument::fromJson(run.out.toUtf8()).array().at(0).toObject();
    QCOMPARE(kiosk.value("configured_endpoint").toString(), QString("kiosk.example.org:51820"));
    QCOMPARE(kiosk.value("endpoint").toString(), QString("198.51.100.4:40001"));
    QCOMPARE(kiosk.value("last_handshake").toString(), QString("1h5m3s"));
    // 3600 + 5 × 60 + 3 = 3903 seconds.
    QCOMPARE(kiosk.value("last_handshake_seconds").toInt(), 3903);
    // JSON numbers, read back as doubles.
    QCOMPARE(kiosk.value("rx").toDouble(), 1536.0);
    QCOMPARE(kiosk.value("tx").toDouble(), 3221225472.0);
    QCOMPARE(kiosk.value("disabled").toBool(), true);
}

void TestCliRouter::peers_show_what_the_router_keeps_of_the_client_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("table") << false;
    QTest::newRow("json") << true;
}

// RouterOS 7.12 and later keep the client's own fields on its peer; a peer
// without them (an older router's, or one made before) says so plainly.
void TestCliRouter::peers_show_what_the_router_keeps_of_the_client()
{
    QFETCH(bool, json);
    CliFixture f(CliFixture::Content::Empty);
    f.sim.add_item("/interface/wireguard", {{"name", iface}, {"listen-port", "13231"}, {"public-key", iface_pub}});
    // A peer with the client fields.
    f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "kiosk"}, {"public-key", laptop_pub},
                                                    {"allowed-address", "10.8.0.5/32,fd00:8::5/128"},
                                                    {"client-address", "10.8.0.5/24,fd00:8::5/64"},
                                                    {"client-dns", "10.8.0.1"},
                                                    {"client-endpoint", "203.0.113.10:51820"},
                                                    {"client-keepalive", "25s"}}));
    const QString old_pub = QStringLiteral("mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=");
    // A peer without them.
    f.sim.add_item(peers_path, RouterSim::new_peer({{"interface", iface}, {"name", "old"}, {"public-key", old_pub},
                                                    {"allowed-address", "10.8.0.6/32"}}));
    const CliRun run = f.run(QStringList{"peers", "--iface", iface} + f.router() + (json ? QStringList{"--json"} : QStringList{}));
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    if (!json) {
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // CLIENT ADDRESS comes after ADDRESS.
        QCOMPARE(lines[0].simplified(), QString("NAME ADDRESS CLIENT ADDRESS PUBLIC KEY ENDPOINT CURRENT ENDPOINT "
                                                "HANDSHAKE RX TX STATE COMMENT"));
        QVERIFY2(lines[1].startsWith("kiosk  10.8.0.5/32,fd00:8::5/128  10.8.0.5/24,fd00:8::5/64  " + laptop_pub),
                 qPrintable(lines[1]));
        // "-" where there is no client address.
        QVERIFY2(lines[2].startsWith("old    10.8.0.6/32                -                         " + old_pub),
                 qPrintable(lines[2]));
        return;
    }
    const QJsonArray items = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(items.size(), 2);
    // The four client fields of one peer.
    const auto client = [](const QJsonObject &peer) {
        return QStringList{peer.value("client_address").toString(), peer.value("client_dns").toString(),
                           peer.value("client_endpoint").toString(), peer.value("client_keepalive").toString()};
    };
    QCOMPARE(client(items[0].toObject()),
             (QStringList{"10.8.0.5/24,fd00:8::5/64", "10.8.0.1", "203.0.113.10:51820", "25s"}));
    QCOMPARE(items[0].toObject().value("allowed_address").toString(), QString("10.8.0.5/32,fd00:8::5/128"));
    // All "" for the old peer.
    for (const char *key : {"client_address", "client_dns", "client_endpoint", "client_keepalive"})
        QCOMPARE(items[1].toObject().value(key), QJsonValue(""));
}

void TestCliRouter::tls_without_a_certificate_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    // --tls verifies the certificate and fails; the message names --tls-no-verify.
    QTest::newRow("--tls verifies, and says what else there is") << "--tls" << 2 << "--tls-no-verify";
    // --tls-no-verify connects.
    QTest::newRow("--tls-no-verify reaches it") << "--tls-no-verify" << 0 << "";
}

void TestCliRouter::tls_without_a_certificate()
{
    QFETCH(QString, flag);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    RouterSim::Options options = CliFixture::sim_options();
    // TLS without a certificate that can be verified.
    options.transport = RouterSim::Transport::TlsAnonymous;
    CliFixture f(CliFixture::Content::Demo, options);
    // Only the host, port and flag; no f.router().
    const CliRun run =
        f.run({"interfaces", "--host", "127.0.0.1", "--port", QString::number(f.sim.port()), flag});
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    QCOMPARE(run.out.contains(iface_pub), status == 0);
}

void TestCliRouter::trust_finds_the_router_as_the_router_commands_do_data()
{
    QTest::addColumn<QStringList>("args"); // PORT stands for the simulator's port
    QTest::addColumn<QStringList>("variables"); // NAME=value, PORT likewise
    QTest::addColumn<QString>("remembered"); // "tls" or "plain" to the simulator, "elsewhere", "" none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<bool>("connected");
    const QString closed = QString::number(closed_port());
    const QStringList none;
    // The options alone.
    QTest::newRow("the options") << QStringList{"--host", "127.0.0.1", "--port", "PORT"} << none << "" << 0 << ""
                                 << true;
    // The variables alone.
    QTest::newRow("their variables") << none << QStringList{"PEERLOOM_HOST=127.0.0.1", "PEERLOOM_PORT=PORT"} << ""
                                     << 0 << "" << true;
    // The option wins over its variable.
    QTest::newRow("an option wins over its variable")
        << QStringList{"--host", "127.0.0.1", "--port", "PORT"}
        << QStringList{"PEERLOOM_HOST=192.0.2.1", "PEERLOOM_PORT=" + closed} << "" << 0 << "" << true;
    // The stored TLS connection.
    QTest::newRow("the remembered connection over TLS") << none << none << "tls" << 0 << "" << true;
    // The variables win over a stored connection to another host.
    QTest::newRow("a variable wins over the remembered connection")
        << none << QStringList{"PEERLOOM_HOST=127.0.0.1", "PEERLOOM_PORT=PORT"} << "elsewhere" << 0 << "" << true;
    // The stored host, with the port from the variable.
    QTest::newRow("the remembered host, the port from its variable")
        << none << QStringList{"PEERLOOM_PORT=PORT"} << "plain" << 0 << "" << true;
    // The plain API's port is not the api-ssl's.
    QTest::newRow("a remembered plain connection: its host, port 8729")
        << none << none << "plain" << 2 << "cannot connect to 127.0.0.1:8729" << false;
    // Checked before connecting.
    QTest::newRow("a port variable that is no port: nothing sent")
        << none << QStringList{"PEERLOOM_HOST=127.0.0.1", "PEERLOOM_PORT=api"} << "tls" << 1
        << "PEERLOOM_PORT takes 1 to 65535, not 'api'" << false;
    // 70000 is out of range.
    QTest::newRow("a port option that is no port: nothing sent")
        << QStringList{"--host", "127.0.0.1", "--port", "70000"} << none << "" << 1
        << "--port takes 1 to 65535, not '70000'" << false;
    // An empty host counts as none.
    QTest::newRow("an empty host variable is none") << none << QStringList{"PEERLOOM_HOST=", "PEERLOOM_PORT=PORT"}
                                                    << "" << 1 << "which router? Give its address with --host or "
                                                                  "PEERLOOM_HOST" << false;
}

// trust takes the router's host and port as the router commands do: the
// option, else its variable, else the remembered connection, each checked
// before anything is sent; only a pin for the router found is written.
void TestCliRouter::trust_finds_the_router_as_the_router_commands_do()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, variables);
    QFETCH(QString, remembered);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    QFETCH(bool, connected);
    CliFixture f(CliFixture::Content::Demo, tls_sim_options());
    const QString port = QString::number(f.sim.port());
    if (remembered == "elsewhere")
        remember("192.0.2.1", closed_port(), "admin", false, QString(), true);
    else if (!remembered.isEmpty())
        remember("127.0.0.1", f.sim.port(), "admin", false, QString(), remembered == "tls");
    for (const QString &variable : variables)
        f.env.insert(variable.section('=', 0, 0), QString(variable.section('=', 1)).replace("PORT", port));
    args.replaceInStrings(QRegularExpression("^PORT$"), port);
    // Always --yes, so trust pins whatever router it finds.
    const CliRun run = f.run(QStringList{"trust", "--yes"} + args);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // Whether any connection reached the simulator.
    QCOMPARE(f.sim.connections_accepted() > 0, connected);
    QSettings settings = program_settings();
    const QString fingerprint = sim_fingerprint(f.sim);
    // A pin for the simulator only when trust succeeded.
    QCOMPARE(certificate_pin(settings, "127.0.0.1", f.sim.port()) == fingerprint, status == 0);
}

void TestCliRouter::trust_on_a_port_without_tls_fails_at_once_data()
{
    QTest::addColumn<bool>("listening"); // the simulator's plain API, else a port where nothing listens
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err_has");
    // The plain API has no certificate: status 1.
    QTest::newRow("the plain API") << true << 1 << "is the plain API, which has no certificate";
    // Nothing listening: status 2.
    QTest::newRow("nothing there") << false << 2 << "Connection refused";
}

void TestCliRouter::trust_on_a_port_without_tls_fails_at_once()
{
    QFETCH(bool, listening);
    QFETCH(int, status);
    QFETCH(QString, err_has);
    CliFixture f;
    // The simulator's plain port or a closed one.
    const quint16 port = listening ? f.sim.port() : closed_port();
    const CliRun run = f.run({"trust", "--host", "127.0.0.1", "--port", QString::number(port), "--yes"});
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    QSettings settings = program_settings();
    // No pin written.
    QVERIFY(certificate_pin(settings, "127.0.0.1", port).isEmpty());
    // Nothing received.
    QVERIFY(f.sim.received().isEmpty()); // nobody logged in
}


void TestCliRouter::add_client_asks_only_for_what_it_needs_data()
{
    QTest::addColumn<Setup>("arm");
    QTest::addColumn<int>("status");
    // A normal add.
    QTest::newRow("added") << Setup([](CliFixture &) {}) << 0;
    // The add's reply is lost.
    QTest::newRow("the add's reply lost")
        << Setup([](CliFixture &f) { f.sim.drop_before_reply_to_next("/interface/wireguard/peers/add"); }) << 0;
    // The add is refused: status 2.
    QTest::newRow("the add refused")
        << Setup([](CliFixture &f) { f.sim.refuse_next_add("failure: peer limit reached"); }) << 2;
    // --name phone is refused before the add, so the armed refusal is never used.
    QTest::newRow("a name a peer has already")
        << Setup([](CliFixture &f) { f.sim.refuse_next_add("failure: never sent"); }) << 1;
}

// A router may hold thousands of peers: add-client never prints the whole
// list, and prints peers at most four times, the check after the add included.
void TestCliRouter::add_client_asks_only_for_what_it_needs()
{
    QFETCH(Setup, arm);
    QFETCH(int, status);
    CliFixture f;
    arm(f);
    // "phone" for the status 1 row.
    const QString name = status == 1 ? QStringLiteral("phone") : QStringLiteral("tablet");
    const CliRun run = f.run(QStringList{"add-client", "--iface", iface, "--name", name, "--out", "client.conf"}
                             + f.router());
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    // The simulator's count of peer prints.
    const RouterSim::PeerPrints prints = f.sim.peer_prints();
    QCOMPARE(prints.full, 0);
    // At least one print and at most four.
    QVERIFY2(prints.all >= 1 && prints.all <= 4, qPrintable(QString::number(prints.all)));
}

void TestCliRouter::failures_are_said_in_plain_english_data()
{
    QTest::addColumn<Setup>("arm");
    QTest::addColumn<RouterSim::Transport>("transport");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("err");
    const RouterSim::Transport plain = RouterSim::Transport::Plain;
    const QStringList interfaces{"interfaces"};
    // Leaves %1 for the port, which err.arg(port) fills in.
    const auto cannot_connect = [](const QString &why) { return QStringLiteral("cannot connect to 127.0.0.1:") + why; };
    QTest::newRow("a wrong password")
        << Setup([](CliFixture &f) { f.env.insert("PEERLOOM_PASSWORD", "wrong"); }) << plain << interfaces
        << cannot_connect("%1: the router refused the user name or password\n");
    // "closed port" is a marker: the test swaps in interfaces and a closed port.
    QTest::newRow("a port where nothing listens") << Setup([](CliFixture &) {}) << plain << QStringList{"closed port"}
                                                  << cannot_connect("%1: the router could not be reached or refused "
                                                                    "the connection (Connection refused)");
    // The simulator sends bytes that are not an API reply.
    QTest::newRow("not a RouterOS API service")
        << Setup([](CliFixture &f) { f.sim.send_garbage_on_next_connection(); }) << plain << interfaces
        << cannot_connect("%1: what answers on that port is not a RouterOS API service (invalid api reply");
    // The add is refused by the router.
    QTest::newRow("an add the router refuses")
        << Setup([](CliFixture &f) { f.sim.refuse_next_add("failure: could not add"); }) << plain
        << QStringList{"add-client", "--iface", iface, "--name", "tablet", "--out", "tablet.conf"}
        << QStringLiteral("the router did not take the peer tablet: the router refused: failure: could not add");
    // TLS that cannot be verified, run with --tls.
    QTest::newRow("TLS that cannot be verified") << Setup([](CliFixture &) {}) << RouterSim::Transport::TlsAnonymous
                                                 << interfaces << cannot_connect("%1: the TLS connection failed (TLS handshake failed");
    // The default time-out is 10 s.
    QTest::newRow("a router that stops answering")
        << Setup([](CliFixture &f) { f.sim.go_silent_after(0); }) << plain << interfaces
        << cannot_connect("%1: the router did not answer in time (no reply within 10 s)");
    // The key cannot change in place, the new peer is refused, and so is the
    // old one put back.
    QTest::newRow("a rekey whose old peer cannot be put back")
        << Setup([](CliFixture &f) {
               // The in-place key change is refused.
               f.sim.refuse_next_set("failure: no key change");
               // Both the new add and the restore are refused.
               f.sim.refuse_next_add("failure: could not add", 2);
           })
        << plain << QStringList{"rekey", "--iface", iface, "--peer", "laptop", "--yes", "--out", "tablet.conf"}
        << QStringLiteral("the new peer could not be added: the router refused: failure: could not add\nThe old peer "
                          "could not be put back either and is gone from the router: the router refused: failure: "
                          "could not add");
}

// Each cause in its own English words, the router's message quoted as it
// came: no byte literal and none of the window's Bulgarian.
void TestCliRouter::failures_are_said_in_plain_english()
{
    QFETCH(Setup, arm);
    QFETCH(RouterSim::Transport, transport);
    QFETCH(QStringList, command);
    QFETCH(QString, err);
    RouterSim::Options options = CliFixture::sim_options();
    options.transport = transport;
    CliFixture f(CliFixture::Content::Demo, options);
    arm(f);
    // The marker row.
    const bool closed = command == QStringList{"closed port"};
    const quint16 port = closed ? closed_port() : f.sim.port();
    if (closed)
        command = QStringList{"interfaces"};
    const QStringList router{"--host", "127.0.0.1", "--port", QString::number(port)};
    // --tls for the TLS rows.
    const CliRun run = f.run(command + router + (transport == RouterSim::Transport::Plain ? QStringList()
                                                                                          : QStringList{"--tls"}));
    // Every row ends with status 2.
    QVERIFY2(run.status == 2, qPrintable(describe(run)));
    // The port is filled in before comparing.
    QVERIFY2(run.err.contains(err.arg(port)), qPrintable(describe(run)));
    QVERIFY2(!run.err.contains("b'"), qPrintable(describe(run)));
    for (const QChar c : run.err + run.out)
        QVERIFY2(c.script() != QChar::Script_Cyrillic, qPrintable(describe(run)));
    // No file written.
    QVERIFY(!QFile::exists(f.path("tablet.conf")));
}

void TestCliRouter::a_fault_has_one_code_from_every_command_data()
{
    QTest::addColumn<Setup>("fault");
    QTest::addColumn<QStringList>("args"); // --json and the router follow
    QTest::addColumn<QString>("error");
    // One fault: its name, its setup and the expected error code.
    const struct {
        const char *name;
        Setup fault;
        const char *error;
    } faults[] = {
        {"bytes of another service, the connection kept open",
         [](CliFixture &f) { f.sim.send_foreign_next("SSH-2.0-OpenSSH_9.2\r\n"); }, "not_api"},
        {"an HTTP page, the connection kept open",
         [](CliFixture &f) { f.sim.send_foreign_next("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"); },
         "not_api"},
        {"an HTTP page and a close", [](CliFixture &f) { f.sim.send_garbage_next(); }, "not_api"},
        {"a TLS alert", [](CliFixture &f) { f.sim.send_foreign_next(QByteArray("\x15\x03\x03\x00\x02\x02\x46", 7)); },
         "not_api"},
        {"silent from the login on", [](CliFixture &f) { f.sim.go_silent_after(0); }, "timed_out"},
        {"silent after the login", [](CliFixture &f) { f.sim.go_silent_after(1); }, "timed_out"},
        {"a closed port", [](CliFixture &f) { f.env.insert("PEERLOOM_PORT", QString::number(closed_port())); },
         "unreachable"},
        {"a wrong password", [](CliFixture &f) { f.env.insert("PEERLOOM_PASSWORD", "wrong"); }, "credentials"},
    };
    // The six commands, each with what it needs.
    const QList<QStringList> commands{
        {"interfaces"},
        {"peers", "--iface", iface},
        {"set", "--iface", iface, "--peer", "laptop", "--comment", "x"},
        {"add-client", "--iface", iface, "--name", "tablet", "--out", "tablet.conf"},
        {"batch", "--iface", iface, "--names", "-", "--out-dir", "out"},
        {"remove", "--iface", iface, "--peer", "laptop", "--yes"},
    };
    // 8 faults by 6 commands gives 48 rows, tagged "fault: command", for example "a wrong
    // password: set".
    for (const auto &fault : faults)
        for (const QStringList &command : commands)
            QTest::addRow("%s: %s", fault.name, qPrintable(command.first())) << fault.fault << command << fault.error;
}

// Whatever the command, the same fault of the router is told by the same
// code and exit status, and nothing is written.
void TestCliRouter::a_fault_has_one_code_from_every_command()
{
    QFETCH(Setup, fault);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    CliFixture f;
    // The peers before the run.
    const QList<RouterRecord> peers_before = f.sim.items(peers_path);
    fault(f);
    QStringList router{"--host", "127.0.0.1"};
    // A one-second time-out.
    if (error == QLatin1String("timed_out"))
        router << "--timeout" << "1"; // a time-out is waited for briefly
    // The closed-port fault sets PEERLOOM_PORT; a --port here would override it.
    if (!f.env.contains("PEERLOOM_PORT"))
        router << "--port" << QString::number(f.sim.port());
    // "tablet\n" on stdin feeds batch's "--names -".
    const CliRun run = f.run(args + QStringList{"--json"} + router, "tablet\n");
    // The silence is turned off after the run.
    f.sim.go_silent_after(-1);
    QVERIFY2(run.status == 2, qPrintable(describe(run)));
    const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QVERIFY2(out.value("error").toString() == error, qPrintable(describe(run)));
    QCOMPARE(out.value("status").toInt(), 2);
    // Nothing written.
    QCOMPARE(writes_received(f.sim).size(), 0);
    // The peers are unchanged.
    QCOMPARE(f.sim.items(peers_path), peers_before);
}

void TestCliRouter::control_characters_in_router_options_data()
{
    QTest::addColumn<QStringList>("args"); // the router's port follows
    QTest::addColumn<QString>("err_has");
    // peers with a host.
    const QStringList peers{"peers", "--iface", iface, "--host", "127.0.0.1"};
    // A tab in the interface name.
    QTest::newRow("a tab in --iface") << QStringList{"peers", "--iface", "wg\tdemo", "--host", "127.0.0.1"}
                                      << "--iface: a control character";
    // A line break in the host.
    QTest::newRow("a line break inside --host")
        << QStringList{"interfaces", "--host", "127.0.0.1\nevil"} << "the router's host --host: a control character";
    // An escape in the user.
    QTest::newRow("an escape in --user") << peers + QStringList{"--user", "ad\x1bmin"}
                                         << "the router's user --user: a control character";
    // A marker row.
    QTest::newRow("a line break inside PEERLOOM_USER") << peers + QStringList{"--user-from-env"}
                                                       << "the router's user PEERLOOM_USER: a control character";
}

// A control character in what names the router, its user or the interface
// is a usage error, and the router is not even asked.
void TestCliRouter::control_characters_in_router_options()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err_has);
    CliFixture f;
    // removeAll returns how many were removed. When the marker was there, it is taken out and
    // PEERLOOM_USER is given a line break.
    if (args.removeAll("--user-from-env") > 0)
        f.env.insert("PEERLOOM_USER", "ad\nmin");
    // --json as well.
    const CliRun run = f.run(args + QStringList{"--port", QString::number(f.sim.port()), "--json"});
    QVERIFY2(run.status == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // error "usage".
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value("error").toString(), QString("usage"));
    // No connection.
    QCOMPARE(f.sim.connections_accepted(), 0);
}

void TestCliRouter::a_write_prints_the_peer_as_peers_reads_it_data()
{
    QTest::addColumn<QStringList>("args"); // on the peer laptop; --json and the router follow
    // The router holds the keepalive in its own format.
    QTest::newRow("a keepalive the router words its own way") << QStringList{"set", "--keepalive", "90"};
    // An apostrophe in the comment.
    QTest::newRow("a comment") << QStringList{"set", "--comment", "Bob's laptop"};
    QTest::newRow("an address") << QStringList{"set", "--address", "10.8.0.40/24"};
    QTest::newRow("disabled") << QStringList{"disable"};
}

// The peer a write prints is the router's record as `peers --json` reads it
// back, not the values that were sent.
void TestCliRouter::a_write_prints_the_peer_as_peers_reads_it()
{
    QFETCH(QStringList, args);
    CliFixture f;
    const CliRun run = f.run(args + QStringList{"--iface", iface, "--peer", "laptop", "--json"} + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    // One peer, the laptop.
    const QJsonArray written = QJsonDocument::fromJson(run.out.toUtf8()).object().value("peers").toArray();
    QCOMPARE(written.size(), 1);
    const CliRun listed = f.run(QStringList{"peers", "--iface", iface, "--json"} + f.router());
    QVERIFY2(listed.status == 0, qPrintable(describe(listed)));
    QJsonObject read;
    // Found by key.
    for (const QJsonValue &peer : QJsonDocument::fromJson(listed.out.toUtf8()).array())
        if (peer.toObject().value("public_key") == written.at(0).toObject().value("public_key"))
            read = peer.toObject();
    // The same object as the listing shows.
    QCOMPARE(written.at(0).toObject(), read);
}

// trust speaks JSON as the other commands do: what it pinned, or the
// failure's code; the certificate it shows goes to standard error then.
void TestCliRouter::trust_speaks_json()
{
    CliFixture f(CliFixture::Content::Demo, tls_sim_options());
    const QString fingerprint = sim_fingerprint(f.sim);
    // trust with --json.
    const QStringList trust{"trust", "--host", "127.0.0.1", "--port", QString::number(f.sim.port()), "--json"};
    // Three runs, in order.
    const struct {
        QStringList extra;
        int status;
        QString error;
        bool changed;
    } runs[] = {
        {{}, 1, "usage", false}, // no --yes and no terminal to ask on
        {{"--yes"}, 0, "", true},
        {{"--yes"}, 0, "", false}, // pinned already
    };
    for (const auto &expected : runs) {
        const CliRun run = f.run(trust + expected.extra);
        QVERIFY2(run.status == expected.status, qPrintable(describe(run)));
        // The fingerprint on stderr in every run.
        QVERIFY2(run.err.contains("SHA-256: " + fingerprint), qPrintable(describe(run)));
        const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
        if (expected.status != 0) {
            QCOMPARE(out.value("error").toString(), expected.error);
            continue;
        }
        QCOMPARE(out.value("sha256").toString(), fingerprint);
        // changed is true only the first time.
        QCOMPARE(out.value("changed").toBool(), expected.changed);
        // No different pin was replaced.
        QCOMPARE(out.value("replaced").toString(), QString());
    }
    // A closed port.
    const CliRun closed = f.run(QStringList{"trust", "--host", "127.0.0.1", "--port", QString::number(closed_port()),
                                            "--yes", "--json"});
    QVERIFY2(closed.status == 2, qPrintable(describe(closed)));
    // error "unreachable".
    QCOMPARE(QJsonDocument::fromJson(closed.out.toUtf8()).object().value("error").toString(), QString("unreachable"));
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestCliRouter)
#include "tst_cli_router.moc"

// Every command that writes says, in one JSON shape, what it did and whether
// anything changed; what the peer holds already is nothing to do and sends nothing.
void TestCliRouter::writes_say_whether_they_changed_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("args"); // --iface, --json and the router follow
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("err_has");
    // No setup.
    const Setup none = [](CliFixture &) {};
    // The set path.
    const QString set = QStringLiteral("/interface/wireguard/peers/set");
    // A new comment: one set.
    QTest::newRow("set a new comment") << none << QStringList{"set", "--peer", "laptop", "--comment", "Работен"}
                                       << true << QStringList{set} << "Changed laptop";
    // As RouterOS reports them: a host route /32, a keepalive of "25s", a tag in the comment.
    QTest::newRow("set what the peer holds: unchanged")
        << laptop_holds({{"persistent-keepalive", "25s"}})
        << QStringList{"set", "--peer", "laptop", "--name", "laptop", "--address", "10.8.0.2/24", "--comment", "Лаптоп",
                       "--keepalive", "25"}
        << false << QStringList{} << "is unchanged";
    // A keepalive of 0 where there is none: unchanged.
    QTest::newRow("set keepalive 0 where there is none: unchanged")
        << none << QStringList{"set", "--peer", "phone", "--keepalive", "0"} << false << QStringList{} << "is unchanged";
    // The name is unchanged and the keepalive new: one set.
    QTest::newRow("set one value new of two: only it is sent")
        << none << QStringList{"set", "--peer", "laptop", "--name", "laptop", "--keepalive", "30"} << true
        << QStringList{set} << "Changed laptop";
    // Disabling an enabled peer: one set.
    QTest::newRow("disable an enabled peer") << none << QStringList{"disable", "--peer", "laptop"} << true
                                             << QStringList{set} << "Disabled laptop";
    // Already disabled: unchanged.
    QTest::newRow("disable a disabled peer: unchanged") << laptop_holds({{"disabled", "true"}})
                                                        << QStringList{"disable", "--peer", "laptop"} << false
                                                        << QStringList{} << "is unchanged";
    // Already enabled: unchanged.
    QTest::newRow("enable an enabled peer: unchanged") << none << QStringList{"enable", "--peer", "laptop"} << false
                                                       << QStringList{} << "is unchanged";
    // Enabling a disabled peer: one set.
    QTest::newRow("enable a disabled peer") << laptop_holds({{"disabled", "true"}})
                                            << QStringList{"enable", "--peer", "laptop"} << true << QStringList{set}
                                            << "Enabled laptop";
    // Removing: one remove.
    QTest::newRow("remove") << none << QStringList{"remove", "--peer", "phone", "--yes"} << true
                            << QStringList{"/interface/wireguard/peers/remove"} << "Removed phone";
    // --missing-ok on a missing peer: nothing to remove.
    QTest::newRow("remove --missing-ok of a peer that is not there: unchanged")
        << none << QStringList{"remove", "--peer", "tablet", "--yes", "--missing-ok"} << false << QStringList{}
        << "nothing to remove";
    // add-client: one add.
    QTest::newRow("add-client") << none << QStringList{"add-client", "--name", "tablet"} << true
                                << QStringList{"/interface/wireguard/peers/add"} << "Added tablet";
    // rekey: one set.
    QTest::newRow("rekey") << none << QStringList{"rekey", "--peer", "phone", "--yes"} << true << QStringList{set}
                           << "Replaced phone";
    // laptop is skipped and tablet is added once, so one add in all.
    QTest::newRow("batch of new and old names, one twice")
        << Setup([](CliFixture &f) { names_file(f, "laptop\ntablet\ntablet\n"); })
        << QStringList{"batch", "--names", "names.txt", "--out-dir", "out"} << true
        << QStringList{"/interface/wireguard/peers/add"} << "batch: 2/3 tablet added";
    // Every name already has a peer: nothing written.
    QTest::newRow("batch whose names all have peers: unchanged")
        << Setup([](CliFixture &f) { names_file(f, "laptop\nphone\n"); })
        << QStringList{"batch", "--names", "names.txt", "--out-dir", "out"} << false << QStringList{}
        << "batch: 2/2 phone skipped";
}

void TestCliRouter::writes_say_whether_they_changed()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, args);
    QFETCH(bool, changed);
    QFETCH(QStringList, writes);
    QFETCH(QString, err_has);
    CliFixture f;
    setup(f);
    // Clears the received record.
    f.sim.clear_received();
    const CliRun run = f.run(args + QStringList{"--iface", iface, "--json"} + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    // The writes expected for the row.
    QCOMPARE(writes_received(f.sim), writes);
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(json.value("action").toString(), args.first());
    // changed.
    QCOMPARE(json.value("changed"), QJsonValue(changed));
    // dry_run is false.
    QCOMPARE(json.value("dry_run"), QJsonValue(false));
    // No plan outside a dry run.
    QVERIFY(!json.contains("plan"));
    // The peers as the router holds them after: gone once removed.
    const QJsonArray peers = json.value("peers").toArray();
    // peers is empty only for remove.
    QCOMPARE(peers.isEmpty(), args.first() == "remove");
    QStringList names;
    for (const QJsonValue &value : peers) {
        const QJsonObject peer = value.toObject();
        // Each peer appears once.
        QVERIFY2(!names.contains(peer.value("name").toString()), qPrintable(describe(run))); // each once
        names << peer.value("name").toString();
        // The router's record of the peer.
        const auto held = peer_named(f.sim, iface, peer.value("name").toString());
        QVERIFY2(held, qPrintable(describe(run)));
        QCOMPARE(peer.value("public_key").toString(), held->value("public-key"));
        QCOMPARE(peer.value("allowed_address").toString(), held->value("allowed-address"));
        QCOMPARE(peer.value("disabled").toBool(), held->value("disabled") == "true");
        if (args.first() != "add-client") // a new peer's record is the one sent: its comment is
            QCOMPARE(peer.value("comment").toString(), held->value("comment"));
    }
}

// A dry run reads and checks as the real run does, sends no write and writes
// no file, and prints each write it would send (never a secret).
void TestCliRouter::dry_runs_send_and_write_nothing_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("args"); // --iface, --dry-run and the router follow
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("plan_has"); // in the printed plan
    const Setup none = [](CliFixture &) {};
    // A JSON plan for add-client.
    QTest::newRow("add-client to a file, with a preshared key")
        << none << QStringList{"add-client", "--name", "tablet", "--out", "tablet.conf", "--psk"} << true << true
        << "\"/interface/wireguard/peers/add\"";
    // A text plan line.
    QTest::newRow("add-client as text")
        << none << QStringList{"add-client", "--name", "tablet"} << false << true
        << "/interface/wireguard/peers/add interface=wg-demo public-key=";
    // laptop exists, tablet gets .4 and desk .5. The folder is not created.
    QTest::newRow("batch into a folder that is not there yet")
        << Setup([](CliFixture &f) { names_file(f, "laptop\ntablet\ndesk\ntablet\n"); })
        << QStringList{"batch", "--names", "names.txt", "--out-dir", "out/clients"} << true << true
        << "\"allowed-address\": \"10.8.0.5/32\"";
    // A keepalive of 25 becomes "25s".
    QTest::newRow("set") << none << QStringList{"set", "--peer", "laptop", "--keepalive", "25"} << true << true
                         << "\"persistent-keepalive\": \"25s\"";
    // The name is unchanged, so the plan is empty.
    QTest::newRow("set what the peer holds") << none << QStringList{"set", "--peer", "laptop", "--name", "laptop"}
                                             << true << false << "\"plan\": [\n    ]";
    // A text set line with the peer's id.
    QTest::newRow("disable as text") << none << QStringList{"disable", "--peer", "laptop"} << false << true
                                     << "/interface/wireguard/peers/set .id=*";
    // Enabling sends disabled "no".
    QTest::newRow("enable") << laptop_holds({{"disabled", "true"}}) << QStringList{"enable", "--peer", "laptop"}
                            << true << true << "\"disabled\": \"no\"";
    // remove without --yes still makes a plan in a dry run.
    QTest::newRow("remove, without --yes or a terminal")
        << none << QStringList{"remove", "--peer", "phone"} << true << true << "\"/interface/wireguard/peers/remove\"";
    // The preshared key is shown as "(secret)".
    QTest::newRow("rekey over a file that is there, with a preshared key")
        << Setup([](CliFixture &f) {
               QFile file(f.path("phone.conf"));
               QVERIFY(file.open(QIODevice::WriteOnly));
               file.write("the phone's key\n");
           })
        << QStringList{"rekey", "--peer", "phone", "--out", "phone.conf", "--psk"} << true << true
        << "\"preshared-key\": \"(secret)\"";
}

void TestCliRouter::dry_runs_send_and_write_nothing()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, args);
    QFETCH(bool, json);
    QFETCH(bool, changed);
    QFETCH(QString, plan_has);
    CliFixture f;
    setup(f);
    // Files before the run.
    const QStringList files_before = files_under(f.scratch.path());
    // Peers before the run.
    const QList<RouterRecord> peers_before = f.sim.items(peers_path);
    f.sim.clear_received();
    const CliRun run = f.run(args + QStringList{"--iface", iface, "--dry-run"}
                             + (json ? QStringList{"--json"} : QStringList{}) + f.router());
    QVERIFY2(run.status == 0, qPrintable(describe(run)));
    // The command still reads the router.
    QVERIFY2(!f.sim.received().isEmpty(), qPrintable(describe(run))); // read as for the real run
    // No writes.
    QCOMPARE(writes_received(f.sim), QStringList());
    QCOMPARE(f.sim.items(peers_path), peers_before);
    // Files are unchanged.
    QCOMPARE(files_under(f.scratch.path()), files_before);
    QVERIFY2(run.out.contains(plan_has), qPrintable(describe(run)));
    // No key, and no "configuration" field.
    QVERIFY2(!run.out.contains("PrivateKey") && !run.out.contains("configuration"), qPrintable(describe(run)));
    if (json) {
        const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(out.value("dry_run"), QJsonValue(true));
        QCOMPARE(out.value("changed"), QJsonValue(changed));
        // The plan is empty exactly when nothing would change.
        QCOMPARE(out.value("plan").toArray().isEmpty(), !changed);
        // The peers are the router's as they are: none that would be added.
        for (const QJsonValue &peer : out.value("peers").toArray())
            QVERIFY2(peer_named(f.sim, iface, peer.toObject().value("name").toString()), qPrintable(describe(run)));
    }
    // The preshared key that would be sent is not shown.
    for (const RouterRecord &peer : peers_before)
        if (!peer.value("preshared-key").isEmpty())
            QVERIFY(!run.out.contains(peer.value("preshared-key")));
}

// A failure with --json is a JSON object on standard output too, its "error"
// a code a script can branch on; what is not there is status 5, nothing written.
void TestCliRouter::failures_in_json_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("args"); // --json and the router follow
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("err_has");
    QTest::addColumn<int>("writes");
    // No setup.
    const Setup none = [](CliFixture &) {};
    // A set on the laptop.
    const QStringList set{"set", "--iface", iface, "--peer", "laptop", "--comment", "x"};
    // A wrong password.
    QTest::newRow("a wrong password") << Setup([](CliFixture &f) { f.env.insert("PEERLOOM_PASSWORD", "wrong"); })
                                      << set << 2 << "credentials" << "the router refused the user name or password" << 0;
    // A refused set counts as 1 write.
    QTest::newRow("a change the router refuses")
        << Setup([](CliFixture &f) { f.sim.refuse_next_set("failure: not allowed"); }) << set << 2 << "refused"
        << "failure: not allowed" << 1;
    // The row's own port.
    QTest::newRow("a router that is not there") << none << QStringList{"enable", "--iface", iface, "--peer", "laptop",
                                                                       "--port", QString::number(closed_port())}
                                                << 2 << "unreachable" << "Connection refused" << 0;
    // No such peer: status 5.
    QTest::newRow("no such peer to set") << none
                                         << QStringList{"set", "--iface", iface, "--peer", "tablet", "--name", "t"}
                                         << 5 << "not_found" << "no peer tablet on wg-demo" << 0;
    // The same for remove.
    QTest::newRow("no such peer to remove") << none << QStringList{"remove", "--iface", iface, "--peer", "tablet", "--yes"}
                                            << 5 << "not_found" << "no peer tablet" << 0;
    // The same in a dry run.
    QTest::newRow("no such peer, in a dry run") << none
                                                << QStringList{"disable", "--iface", iface, "--peer", "tablet", "--dry-run"}
                                                << 5 << "not_found" << "no peer tablet on wg-demo" << 0;
    // --missing-ok does not cover a missing interface.
    QTest::newRow("no such interface to remove from, --missing-ok")
        << none << QStringList{"remove", "--iface", "wg-nope", "--peer", "laptop", "--yes", "--missing-ok"} << 5
        << "not_found" << "no WireGuard interface wg-nope" << 0;
    // A missing interface.
    QTest::newRow("no such interface to disable on")
        << none << QStringList{"disable", "--iface", "wg-nope", "--peer", "laptop"} << 5 << "not_found"
        << "no WireGuard interface wg-nope" << 0;
    // The same for batch.
    QTest::newRow("no such interface for a batch")
        << Setup([](CliFixture &f) { names_file(f, "tablet\n"); })
        << QStringList{"batch", "--iface", "wg-nope", "--names", "names.txt", "--out-dir", "out"} << 5 << "not_found"
        << "no WireGuard interface wg-nope" << 0;
    // A name conflict: status 1.
    QTest::newRow("a name another peer has") << none << QStringList{"set", "--iface", iface, "--peer", "laptop",
                                                                     "--name", "phone"}
                                             << 1 << "conflict" << "named phone already" << 0;
    // The routing peers.
    const Setup routing = [](CliFixture &f) { add_routing_peers(f.sim); };
    // A set on the laptop.
    const QStringList set_laptop{"set", "--iface", iface, "--peer", "laptop"};
    // An overlap is a conflict.
    QTest::newRow("an address inside a network another peer routes")
        << routing << set_laptop + QStringList{"--address", "10.8.0.9"} << 1 << "conflict"
        << "10.8.0.9 overlaps 10.8.0.8/29, which the peer site-b routes" << 0;
    // Another peer's address is a conflict.
    QTest::newRow("another peer's address") << routing << set_laptop + QStringList{"--address", "10.8.0.3"} << 1
                                            << "conflict" << "10.8.0.3 already belongs to the peer phone" << 0;
    // Outside the subnet is a usage error.
    QTest::newRow("an address outside the subnet") << none << set_laptop + QStringList{"--address", "10.9.0.5"} << 1
                                                   << "usage" << "10.9.0.5 is not inside 10.8.0.0/24" << 0;
    // The name limit is 100 characters.
    QTest::newRow("a name too long") << none << set_laptop + QStringList{"--name", QString(100000, 'n')} << 1
                                     << "usage" << "the name is longer than 100 characters" << 0;
    // The comment limit is 1000 characters.
    QTest::newRow("a comment too long") << none << set_laptop + QStringList{"--comment", QString(10000, 'c')} << 1
                                        << "usage" << "the comment is longer than 1000 characters" << 0;
    // A bad option.
    QTest::newRow("a bad option") << none << QStringList{"disable", "--iface", iface, "--peer", "laptop", "--bogus"}
                                  << 1 << "usage" << "Unknown option 'bogus'" << 0;
    // An existing file: status 4, local_file.
    QTest::newRow("an --out file that is there")
        << Setup([](CliFixture &f) {
               QFile file(f.path("taken.conf"));
               QVERIFY(file.open(QIODevice::WriteOnly));
           })
        << QStringList{"add-client", "--iface", iface, "--name", "tablet", "--out", "taken.conf"} << 4 << "local_file"
        << "taken.conf exists" << 0;
}

void TestCliRouter::failures_in_json()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QString, err_has);
    QFETCH(int, writes);
    CliFixture f;
    setup(f);
    const QList<RouterRecord> peers_before = f.sim.items(peers_path);
    QStringList router = f.router();
    // Keeps only the first two words of f.router(), so the row's own --port is the one used.
    if (args.contains("--port"))
        router = router.mid(0, 2); // the row's port
    const CliRun run = f.run(args + QStringList{"--json"} + router);
    QVERIFY2(run.status == status, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(err_has), qPrintable(describe(run)));
    const QJsonObject out = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(out.value("error").toString(), error);
    QCOMPARE(out.value("status").toInt(), status);
    // The message field carries the same text.
    QVERIFY2(out.value("message").toString().contains(err_has), qPrintable(describe(run)));
    // The writes expected for the row.
    QCOMPARE(writes_received(f.sim).size(), writes);
    // The peers are unchanged, even after a refused set.
    QCOMPARE(f.sim.items(peers_path), peers_before);
}

// A router that misbehaves, met by the real window: every way its reply can
// break, at the connect, browse, generate and save steps. Each ends in the
// documented message or empty result within the short bounds set here, with
// the process's memory kept small, and the next action works once the router
// behaves again: the connection heals, and nothing is added twice.

#include "connection_error_texts.h"
#include "error_dialog.h"
#include "keys.h"
#include "tls_material.h"
#include "workflow_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSslCertificate>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <memory>

using Arm = std::function<void(RouterSim &)>;
Q_DECLARE_METATYPE(Arm)
Q_DECLARE_METATYPE(SeenBox)
Q_DECLARE_METATYPE(RouterSim::Transport)

namespace {

constexpr qint64 mib = 1024 * 1024;
// Long enough for loopback, short enough that a time-out costs a second. The
// reply cap is small too, so an endless reply reaches it quickly.
const Timeouts brief{1000, 1000, 1000, 4 * mib};
// Far below what a claimed length of gigabytes or an endless stream would
// take if anything followed them: every misbehaviour must stay under it.
constexpr qint64 memory_bound_mib = 64;

const QString login = QStringLiteral("/login");
const QString iface_print = demo::interfaces + QStringLiteral("/print");
const QString peers_print = demo::peers + QStringLiteral("/print");
const QString peers_add = demo::peers + QStringLiteral("/add");
const QString address_print = demo::addresses + QStringLiteral("/print");
const QString cloud_print = QStringLiteral("/ip/cloud/print");

using namespace connection_error;

// The misbehaviours every flow meets, armed for one command. A drip of one
// byte a second outlasts the one-second bounds of any reply.
Arm oversized(const QString &command)
{
    return [command](RouterSim &s) { s.send_oversized_length_next(command); };
}
Arm control_byte(const QString &command)
{
    return [command](RouterSim &s) { s.send_control_byte_next(command); };
}
Arm cut_word(const QString &command)
{
    return [command](RouterSim &s) { s.cut_word_next(command); };
}
Arm drip(const QString &command)
{
    return [command](RouterSim &s) { s.drip_next_reply(1000, command); };
}
Arm endless(const QString &command)
{
    return [command](RouterSim &s) { s.endless_reply_next(command); };
}
Arm fatal(const QString &command, int passing = 0)
{
    return [command, passing](RouterSim &s) {
        s.fatal_next(QStringLiteral("out of memory"), command, passing);
    };
}

qint64 status_kib(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Presses `button` as a user does and returns how far the process's resident
// memory rose above its size at the start meanwhile, in MiB. The peak is reset
// first; where the system refuses that, an older peak can only make the
// figure larger.
qint64 press_measuring(QPushButton *button)
{
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    if (clear_refs.open(QIODevice::WriteOnly))
        clear_refs.write("5");
    clear_refs.close();
    const qint64 before = status_kib("VmRSS:");
    QTest::mouseClick(button, Qt::LeftButton);
    return (status_kib("VmHWM:") - before) / 1024;
}

int commands_named(const WorkflowFixture &f, const QString &name)
{
    int count = 0;
    for (const QStringList &words : f.commands())
        count += words.value(0) == name;
    return count;
}

// The configuration shown and its QR image carry the client's private key;
// a client the router does not hold is shown, but not offered or scanned.
void verify_conf_shown(const MainWindow &w, const QString &priv, bool registered = true)
{
    const QString conf = parts(w).conf_text->toPlainText();
    QVERIFY2(conf.contains(QStringLiteral("PrivateKey = ") + priv), qPrintable(conf));
    if (registered)
        QCOMPARE(shown_qr_text(w), conf);
    else
        QCOMPARE(parts(w).qr_label->text(), box::not_registered_qr);
    QCOMPARE(parts(w).copy_btn->isEnabled(), registered);
    QCOMPARE(parts(w).save_btn->isEnabled(), registered);
}

// A refreshed window on the demo router.
void verify_demo_listed(const WorkflowFixture &f, const QStringList &demo_entries)
{
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    QVERIFY(parts(f.w).iface_combo->isEnabled());
    QCOMPARE(parts(f.w).interface_name, demo::iface);
    QCOMPARE(parts(f.w).iface_addr, demo::iface_addr);
    QCOMPARE(peer_entries(f.w), demo_entries);
    QVERIFY(parts(f.w).gen_btn->isEnabled());
}

// An error dialog's title and message.
struct SeenError {
    QString title, text;
};

} // namespace

class TestHostileRouter : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void connect_flow_data();
    void connect_flow();
    void browse_flow_data();
    void browse_flow();
    void generate_flow_data();
    void generate_flow();
    void save_flow_data();
    void save_flow();
    void one_budget_bounds_a_press_data();
    void one_budget_bounds_a_press();
    void the_reply_cap_bounds_memory();
};

void TestHostileRouter::cleanup()
{
    QToolTip::hideText();
}

void TestHostileRouter::connect_flow_data()
{
    QTest::addColumn<RouterSim::Transport>("transport");
    QTest::addColumn<QString>("certificate_host"); // empty: the host connected to
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("heal_without_verification");

    using T = RouterSim::Transport;
    const QString other_host = QStringLiteral("router.example");
    const Arm nothing = [](RouterSim &) {};
    QTest::newRow("length prefix of about 4 GiB")
        << T::Plain << QString() << false << oversized(login) << no_api_title << no_api_text
        << false;
    QTest::newRow("control byte 0xF8")
        << T::Plain << QString() << false << control_byte(login) << no_api_title << no_api_text
        << false;
    QTest::newRow("word cut off by a closed connection")
        << T::Plain << QString() << false << cut_word(login) << no_api_title << no_api_text
        << false;
    QTest::newRow("reply that drips one byte a second")
        << T::Plain << QString() << false << drip(login) << timeout_title << timeout_text << false;
    QTest::newRow("reply that never ends")
        << T::Plain << QString() << false << endless(login) << no_api_title << no_api_text << false;
    // The router's own reason is what the user reads.
    QTest::newRow("!fatal in place of the login's reply")
        << T::Plain << QString() << false
        << Arm([](RouterSim &s) { s.fatal_next(QStringLiteral("too many sessions"), login); })
        << default_title << QStringLiteral("too many sessions") << false;
    QTest::newRow("TLS peer that answers the handshake with an HTTP page")
        << T::Tls << QString() << true
        << Arm([](RouterSim &s) { s.send_garbage_on_next_connection(); })
        << default_title << default_text << false;
    QTest::newRow("HTTP page inside TLS")
        << T::Tls << QString() << true
        << Arm([](RouterSim &s) { s.send_garbage_next(login); }) << no_api_title
        << no_api_text << false;
    QTest::newRow("trusted certificate for another host, verified")
        << T::Tls << other_host << true << nothing << default_title << default_text << true;
    QTest::newRow("untrusted certificate, verified")
        << T::Tls << QString() << false << nothing << default_title << default_text << true;
}

// The connect button meets the router's misbehaviour: the classified error
// dialog, no connection, the button ready again; the next press connects
// (with verification off when the certificate itself was the problem).
void TestHostileRouter::connect_flow()
{
    QFETCH(RouterSim::Transport, transport);
    QFETCH(QString, certificate_host);
    QFETCH(bool, trusted);
    QFETCH(Arm, arm);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, heal_without_verification);

    const bool tls = transport != RouterSim::Transport::Plain;
    const QString host = tls ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1");
    RouterSim::Options options;
    options.transport = transport;
    options.certificate_host = certificate_host.isEmpty() ? host : certificate_host;
    WorkflowFixture f(WorkflowFixture::Content::Demo, options);
    parts(f.w).router_link->set_timeouts(brief);
    f.fill_connection_fields();
    parts(f.w).host_input->setText(host);
    parts(f.w).tls_check->setChecked(tls);
    parts(f.w).port_input->setValue(f.sim.port());
    std::unique_ptr<TrustedCa> trust;
    if (trusted)
        trust = std::make_unique<TrustedCa>(QSslCertificate(f.sim.certificate_pem(), QSsl::Pem));

    QList<SeenError> seen;
    f.boxes.push_dialog([&seen](QWidget *widget) {
        auto *dialog = qobject_cast<ErrorDialog *>(widget);
        if (!dialog) {
            seen.append({QStringLiteral("not an ErrorDialog: ") + widget->windowTitle(), {}});
            widget->close();
            return;
        }
        seen.append({dialog->windowTitle(), dialog->message_label->text()});
        dialog->ok_btn->click();
    });
    arm(f.sim);
    const qint64 growth = press_measuring(parts(f.w).connect_btn);

    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().title, title);
    QCOMPARE(seen.first().text, text);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    QVERIFY(!parts(f.w).api);
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свържи се"));
    QVERIFY(parts(f.w).connect_btn->isEnabled());
    QVERIFY(!parts(f.w).refresh_btn->isEnabled());
    QVERIFY2(growth < memory_bound_mib, qPrintable(QStringLiteral("%1 MiB").arg(growth)));

    if (heal_without_verification)
        program_settings().setValue(QStringLiteral("ssl_verify"), false);
    QTest::mouseClick(parts(f.w).connect_btn, Qt::LeftButton);

    QCOMPARE(seen.size(), 1);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свързан"));
    QVERIFY(parts(f.w).api);
    QVERIFY(parts(f.w).refresh_btn->isEnabled());
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    QCOMPARE(peer_entries(f.w).size(), 3);
}

void TestHostileRouter::browse_flow_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QList<SeenBox>>("boxes");
    QTest::addColumn<QString>("address_label"); // after the press

    // A failed read is told with its description, never shown as an empty router.
    const auto failed = [](const QString &what, const QString &error) {
        return QList<SeenBox>{{QMessageBox::Critical, QStringLiteral("Грешка"),
                               QStringLiteral("Неуспешно четене на ") + what + QStringLiteral(": ")
                                   + error}};
    };
    const QString interfaces = QStringLiteral("WireGuard интерфейсите");
    const QString broken_word = QStringLiteral("invalid api reply: the connection closed inside a sentence");
    const QString out_of_memory = QStringLiteral("The router ended the session (!fatal): b'out of memory'");
    QTest::newRow("length prefix of about 4 GiB")
        << oversized(iface_print)
        << failed(interfaces, QStringLiteral("invalid api reply: word of 4294967295 bytes exceeds the limit"))
        << demo::iface_addr;
    QTest::newRow("control byte 0xF8")
        << control_byte(iface_print)
        << failed(interfaces, QStringLiteral("invalid api reply: control byte 0xf8 in a length prefix"))
        << demo::iface_addr;
    QTest::newRow("word cut off by a closed connection")
        << cut_word(iface_print) << failed(interfaces, broken_word) << demo::iface_addr;
    QTest::newRow("reply that drips one byte a second")
        << drip(iface_print)
        << failed(interfaces, QStringLiteral("no reply within 1 s")) << demo::iface_addr;
    QTest::newRow("reply that never ends")
        << endless(iface_print)
        << failed(interfaces, QStringLiteral("invalid api reply: the reply is over the memory cap of 4 MiB"))
        << demo::iface_addr;
    QTest::newRow("!fatal in the middle of the interface print")
        << fatal(iface_print) << failed(interfaces, out_of_memory) << demo::iface_addr;
    // A failed read of one list costs nothing else: the list stays as it was
    // last read, and the next press, on a new connection, reads it again.
    QTest::newRow("!fatal in the middle of the peer print")
        << fatal(peers_print) << failed(QStringLiteral("peers"), out_of_memory) << demo::iface_addr;
    QTest::newRow("word cut off in the address read")
        << cut_word(address_print)
        << failed(QStringLiteral("адреса на интерфейса"), broken_word) << QString();
}

// The refresh button meets the misbehaviour: the failure is told, what the
// window showed stays (an address that could not be read is not shown), and
// the next refresh lists the router again.
void TestHostileRouter::browse_flow()
{
    QFETCH(Arm, arm);
    QFETCH(QList<SeenBox>, boxes);
    QFETCH(QString, address_label);

    WorkflowFixture f;
    parts(f.w).router_link->set_timeouts(brief);
    f.connect_and_refresh();
    parts(f.w).refresh_btn->setEnabled(true); // as a connection made by the button leaves it
    const QStringList demo_entries = peer_entries(f.w);

    arm(f.sim);
    const qint64 growth = press_measuring(parts(f.w).refresh_btn);

    QCOMPARE(f.boxes.seen(), boxes);
    QCOMPARE(parts(f.w).iface_combo->count(), 1);
    QVERIFY(parts(f.w).iface_combo->isEnabled());
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    QCOMPARE(peer_entries(f.w), demo_entries);
    QCOMPARE(parts(f.w).iface_addr_lbl->text(), address_label);
    QVERIFY(parts(f.w).refresh_btn->isEnabled());
    QVERIFY2(growth < memory_bound_mib, qPrintable(QStringLiteral("%1 MiB").arg(growth)));

    QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), boxes);
    verify_demo_listed(f, demo_entries);
    QCOMPARE(parts(f.w).iface_addr_lbl->text(), demo::iface_addr);
    QCOMPARE(f.sim.connections_accepted(), 2);
}

void TestHostileRouter::generate_flow_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<SeenBox>("first");
    QTest::addColumn<bool>("added"); // whether the router took the first run's peer

    // An add whose reply is lost is looked up: registered when the router
    // applied it; when not, the final text says why.
    const auto failed = [](const char *why) { return box::registration_failed(QLatin1String(why)); };
    const SeenBox registered = box::done_registered;
    QTest::newRow("length prefix of about 4 GiB")
        << oversized(peers_add) << failed("invalid api reply: word of 4294967295 bytes exceeds the limit") << false;
    QTest::newRow("control byte 0xF8")
        << control_byte(peers_add) << failed("invalid api reply: control byte 0xf8 in a length prefix") << false;
    QTest::newRow("word cut off by a closed connection")
        << cut_word(peers_add) << registered << true;
    QTest::newRow("reply that drips one byte a second") << drip(peers_add) << registered << true;
    QTest::newRow("reply that never ends")
        << endless(peers_add) << failed("invalid api reply: the reply is over the memory cap of 4 MiB") << false;
    QTest::newRow("connection reset after the add was sent")
        << Arm([](RouterSim &s) { s.drop_before_reply_to_next(peers_add); }) << registered << true;
    // The endpoint falls back to the host; the rest of the run heals.
    QTest::newRow("!fatal in the middle of the endpoint read")
        << fatal(cloud_print) << box::done_registered << true;
}

// The generate button meets the misbehaviour: the configuration is shown all
// the same, the final text says whether the peer was registered, and the next
// run registers its peer on a new connection.
void TestHostileRouter::generate_flow()
{
    QFETCH(Arm, arm);
    QFETCH(SeenBox, first);
    QFETCH(bool, added);

    WorkflowFixture f;
    parts(f.w).router_link->set_timeouts(brief);
    f.connect_and_refresh();
    const int demo_peers = f.sim.items(demo::peers).size();

    arm(f.sim);
    const qint64 growth = press_measuring(parts(f.w).gen_btn);

    QCOMPARE(f.boxes.seen(), QList<SeenBox>{first});
    const QString first_priv = parts(f.w).private_key_input->text();
    const QString first_pub = wg_pub_from_priv_b64(first_priv).value_or(QString());
    QVERIFY(!first_pub.isEmpty());
    QCOMPARE(peers_with_key(f.sim, first_pub).size(), added ? 1 : 0);
    QCOMPARE(f.sim.items(demo::peers).size(), demo_peers + (added ? 1 : 0));
    verify_conf_shown(f.w, first_priv, first == box::done_registered);
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QVERIFY2(growth < memory_bound_mib, qPrintable(QStringLiteral("%1 MiB").arg(growth)));

    const QList<SeenBox> given_up = give_up_unkept(f);
    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), QList<SeenBox>{first} + given_up + QList<SeenBox>{box::done_registered});
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = wg_pub_from_priv_b64(priv).value_or(QString());
    QVERIFY(pub != first_pub);
    const QList<RouterRecord> peer = peers_with_key(f.sim, pub);
    QCOMPARE(peer.size(), 1);
    QCOMPARE(parts(f.w).current_peer, peer.first());
    QCOMPARE(peers_with_key(f.sim, first_pub).size(), added ? 1 : 0);
    QCOMPARE(f.sim.items(demo::peers).size(), demo_peers + (added ? 2 : 1));
    verify_conf_shown(f.w, priv);
}

void TestHostileRouter::save_flow_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<bool>("applied"); // the first save's add reached the router's list

    // Where the router applied the add before its reply broke, the peer is
    // looked up and the first save succeeds; otherwise the second save adds it.
    QTest::newRow("length prefix of about 4 GiB") << oversized(peers_add) << false;
    QTest::newRow("control byte 0xF8") << control_byte(peers_add) << false;
    QTest::newRow("word cut off by a closed connection") << cut_word(peers_add) << true;
    QTest::newRow("reply that drips one byte a second") << drip(peers_add) << true;
    QTest::newRow("reply that never ends") << endless(peers_add) << false;
    QTest::newRow("connection reset after the add was sent")
        << Arm([](RouterSim &s) { s.drop_before_reply_to_next(peers_add); }) << true;
    // The add went through and said so; the read that should find the new
    // peer broke, which does not make the add undone.
    QTest::newRow("!fatal in the middle of the peer read after the add")
        << fatal(peers_print, 1) << true;
}

// The save button creates a new client's peer while the router misbehaves:
// the documented message, and in the end exactly one peer with the client's
// key on the router, added once.
void TestHostileRouter::save_flow()
{
    QFETCH(Arm, arm);
    QFETCH(bool, applied);

    QByteArray raw;
    for (int i = 0; i < 32; ++i)
        raw.append(char(40 + i));
    const QString priv = QString::fromLatin1(raw.toBase64());
    const QString pub = wg_pub_from_priv_b64(priv).value_or(QString());
    WorkflowFixture f;
    parts(f.w).router_link->set_timeouts(brief);
    f.connect_and_refresh();
    const RouterRecord expected = RouterSim::new_peer({
        {QStringLiteral("interface"), demo::iface},
        {QStringLiteral("public-key"), pub},
        {QStringLiteral("allowed-address"), QStringLiteral("10.8.0.6/32")},
        {QStringLiteral("comment"), QStringLiteral("Бюро | Клиентско устройство с IP: 10.8.0.6")},
        {QStringLiteral("name"), QStringLiteral("desk")},
        {QStringLiteral("client-address"), QStringLiteral("10.8.0.6/24")},
        {QStringLiteral("client-dns"), parts(f.w).dns_input->text()},
        {QStringLiteral("client-endpoint"), parts(f.w).host_input->text() + QLatin1Char(':') + parts(f.w).server_port}});
    const int demo_peers = f.sim.items(demo::peers).size();
    parts(f.w).peer_name->setText(QStringLiteral("desk"));
    parts(f.w).peer_comment->setText(QStringLiteral("Бюро"));
    parts(f.w).peer_allowed->setText(QStringLiteral("10.8.0.6/32"));
    parts(f.w).private_key_input->setText(priv);
    QVERIFY(parts(f.w).current_peer.isEmpty());
    f.sim.clear_received();

    arm(f.sim);
    QVERIFY(parts(f.w).update_btn->isEnabled());
    const qint64 growth = press_measuring(parts(f.w).update_btn);

    QVERIFY2(growth < memory_bound_mib, qPrintable(QStringLiteral("%1 MiB").arg(growth)));
    if (applied) {
        QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::created});
    } else {
        QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::create_failed});
        QVERIFY(parts(f.w).update_btn->isEnabled());
        QTest::mouseClick(parts(f.w).update_btn, Qt::LeftButton);
        QCOMPARE(f.boxes.seen(), (QList<SeenBox>{box::create_failed, box::created}));
    }
    QCOMPARE(commands_named(f, peers_add), applied ? 1 : 2);
    const QList<RouterRecord> peer = peers_with_key(f.sim, pub);
    QCOMPARE(peer.size(), 1);
    RouterRecord stored = peer.first();
    stored.remove(QStringLiteral(".id"));
    QCOMPARE(stored, expected);
    QCOMPARE(f.sim.items(demo::peers).size(), demo_peers + 1);
    QCOMPARE(peer_entries(f.w).size(), demo_peers + 2);
    verify_conf_shown(f.w, priv);
    QCOMPARE(f.boxes.problems(), QStringList());
}

void TestHostileRouter::one_budget_bounds_a_press_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<bool>("heals"); // the next press lists the router again
    QTest::addColumn<QString>("failure");

    // The endpoint read is answered, the used-address read never is.
    QTest::newRow("silent after the first read")
        << Arm([](RouterSim &s) { s.go_silent_after(1); }) << false << "no reply within 1 s";
    // Each sentence comes well within its own bound and the reply stays far
    // below the cap: only the press's budget ends it.
    QTest::newRow("slow but endless drip of small sentences")
        << Arm([](RouterSim &s) { s.endless_reply_next(peers_print, 300); }) << true
        << "the 2.5 s allowed for one action ran out";
}

// No press waits on the router without end: one budget covers all the
// requests and reconnections of a press, and the run ends as any failed
// read of the used addresses does, without a new connection.
void TestHostileRouter::one_budget_bounds_a_press()
{
    QFETCH(Arm, arm);
    QFETCH(bool, heals);
    QFETCH(QString, failure);

    WorkflowFixture f;
    Timeouts one_budget = brief;
    one_budget.action_ms = 2500;
    parts(f.w).router_link->set_timeouts(one_budget);
    f.connect_and_refresh();
    parts(f.w).refresh_btn->setEnabled(true);
    const int demo_peers = f.sim.items(demo::peers).size();

    arm(f.sim);
    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    const SeenBox timed_out = box::registration_failed(failure);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{timed_out});
    QCOMPARE(f.sim.connections_accepted(), 1);
    QCOMPARE(f.sim.items(demo::peers).size(), demo_peers);
    verify_conf_shown(f.w, parts(f.w).private_key_input->text(), false);

    if (heals) {
        QTest::mouseClick(parts(f.w).refresh_btn, Qt::LeftButton);
        QCOMPARE(f.boxes.seen(), QList<SeenBox>{timed_out});
        QCOMPARE(parts(f.w).iface_combo->count(), 1);
        QCOMPARE(peer_entries(f.w).size(), demo_peers + 1);
    }
}

// The cap bounds the memory an endless reply takes, not just its bytes: the
// records it leaves hold each byte received as up to two bytes of text.
void TestHostileRouter::the_reply_cap_bounds_memory()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer keeps freed memory resident, so the figure says nothing here");
#endif
    constexpr qint64 cap_mib = 64;
    WorkflowFixture f;
    Timeouts capped = brief;
    capped.reply_bytes = cap_mib * mib;
    parts(f.w).router_link->set_timeouts(capped);
    f.connect_and_refresh();
    parts(f.w).refresh_btn->setEnabled(true);

    f.sim.endless_reply_next(iface_print);
    const qint64 growth = press_measuring(parts(f.w).refresh_btn);

    const SeenBox over_the_cap{QMessageBox::Critical, QStringLiteral("Грешка"),
                               QStringLiteral("Неуспешно четене на WireGuard интерфейсите: invalid "
                                              "api reply: the reply is over the memory cap of 64 MiB")};
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{over_the_cap});
    QVERIFY2(growth < cap_mib, qPrintable(QStringLiteral("%1 MiB").arg(growth)));
}

QTEST_MAIN(TestHostileRouter)
#include "tst_hostile_router.moc"

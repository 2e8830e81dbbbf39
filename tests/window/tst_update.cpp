// The save button end to end: the real window, the simulated router over the
// real protocol, every message box answered as a user would.

#include "address.h"
#include "client_config.h"
#include "entry_labels.h"
#include "keys.h"
#include "qr_decode.h"
#include "workflow_fixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <exception>
#include <functional>

using Arm = std::function<void(RouterSim &)>;
Q_DECLARE_METATYPE(Arm)
Q_DECLARE_METATYPE(SeenBox)

namespace {

using Boxes = QList<SeenBox>;

const SeenBox KEY_QUESTION{
    QMessageBox::Question, QStringLiteral("Генериране на ключове"),
    QStringLiteral("Липсва PrivateKey. Желаете ли да генерирам нови ключове?")};
const SeenBox CANCELLED{QMessageBox::Information, QStringLiteral("Отказ"),
                        QStringLiteral("Операцията е отменена.")};
const SeenBox NO_ID{QMessageBox::Warning, QStringLiteral("Няма id"),
                    QStringLiteral("Не мога да намеря идентификатора на peer.")};
const SeenBox ADD_AFTER_REMOVAL_FAILED{
    QMessageBox::Critical, QStringLiteral("Грешка"),
    QStringLiteral("Не успях да създам новия peer след изтриване.")};
const SeenBox REMOVAL_REFUSED{QMessageBox::Critical, QStringLiteral("Грешка"),
                              QStringLiteral("Не успях да изтрия стария peer: The router refused the "
                                             "command: b'failure: item is busy'")};
const SeenBox FOREIGN_KEY{
    QMessageBox::Warning, QStringLiteral("Чужд частен ключ"),
    QStringLiteral("Частният ключ в полето не е на peer „phone“. Записването не сменя ключа на peer: "
                   "изчистете полето, за да запазите останалите данни, или използвайте „Нови "
                   "ключове…“. Нищо не беше изпратено.")};
const SeenBox NOT_UPDATED{QMessageBox::Information, QStringLiteral("Готово"),
                          QStringLiteral("Няма промени или обновяването не беше успешно.")};

const QString TAG = QStringLiteral("Клиентско устройство с IP: ");

// A private key of 32 bytes counting up from `first`: fixed, so rows can name it.
QString fixed_key(int first)
{
    QByteArray raw;
    for (int i = 0; i < 32; ++i)
        raw.append(char(first + i));
    return QString::fromLatin1(raw.toBase64());
}

const QString DESK_KEY = fixed_key(1);   // the peer "desk", added to the demo router
const QString NEW_KEY = fixed_key(40);   // a client the router does not know
const QString KNOWN_KEY = fixed_key(80); // the peer "old-tablet", added by some rows

QString pub_of(const QString &priv) { return wg_pub_from_priv_b64(priv).value_or(QString()); }

RouterRecord desk_attributes()
{
    return {{QStringLiteral("interface"), demo::iface},
            {QStringLiteral("name"), QStringLiteral("desk")},
            {QStringLiteral("comment"),
             QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.5")},
            {QStringLiteral("allowed-address"), QStringLiteral("10.8.0.5/32")},
            {QStringLiteral("public-key"), pub_of(DESK_KEY)}};
}

// The desk as a router that has seen it reports it: its state besides its settings.
RouterRecord desk_with_state()
{
    RouterRecord desk = desk_attributes();
    desk.insert(QStringLiteral("disabled"), QStringLiteral("false"));
    desk.insert(QStringLiteral("dynamic"), QStringLiteral("false"));
    desk.insert(QStringLiteral("endpoint-address"), QString());
    desk.insert(QStringLiteral("endpoint-port"), QStringLiteral("0"));
    desk.insert(QStringLiteral("persistent-keepalive"), QStringLiteral("25s"));
    desk.insert(QStringLiteral("current-endpoint-address"), QStringLiteral("198.51.100.7"));
    desk.insert(QStringLiteral("current-endpoint-port"), QStringLiteral("53211"));
    desk.insert(QStringLiteral("last-handshake"), QStringLiteral("1m12s"));
    desk.insert(QStringLiteral("rx"), QStringLiteral("1048576"));
    desk.insert(QStringLiteral("tx"), QStringLiteral("2097152"));
    return desk;
}

RouterRecord old_tablet_attributes()
{
    return {{QStringLiteral("interface"), demo::iface},
            {QStringLiteral("name"), QStringLiteral("old-tablet")},
            {QStringLiteral("allowed-address"), QStringLiteral("10.8.0.4/32")},
            {QStringLiteral("public-key"), pub_of(KNOWN_KEY)}};
}

// Entries of the demo list after a refresh: laptop, phone, then the added peers.
constexpr int PHONE_ENTRY = 1;
constexpr int DESK_ENTRY = 2;

RouterRecord peer_named(const RouterSim &sim, const QString &name)
{
    for (const RouterRecord &peer : sim.items(demo::peers))
        if (peer.value(QStringLiteral("name")) == name)
            return peer;
    return {};
}

RouterRecord peer_with_key(const RouterSim &sim, const QString &pub)
{
    for (const RouterRecord &peer : sim.items(demo::peers))
        if (peer.value(QStringLiteral("public-key")) == pub)
            return peer;
    return {};
}

// "Клиентът на рутера:" as choosing the peer `held` anew shows it.
QString client_on_router(const RouterRecord &held)
{
    PeerForm form;
    form.load(wg_peer(held));
    return form.findChild<QLineEdit *>(QStringLiteral("peer_client_lbl"))->text();
}

RouterRecord without_id(RouterRecord record)
{
    record.remove(QStringLiteral(".id"));
    return record;
}

// The commands that changed or tried to change the router, words joined by
// spaces, without their tags.
QStringList writes(const RouterSim &sim)
{
    QStringList found;
    for (const QStringList &words : sim.received()) {
        const QString &command = words.constFirst();
        if (!command.endsWith(QLatin1String("/add")) && !command.endsWith(QLatin1String("/set"))
            && !command.endsWith(QLatin1String("/remove")))
            continue;
        QStringList kept;
        for (const QString &word : words)
            if (!word.startsWith(QLatin1String(".tag=")))
                kept << word;
        found << kept.join(QLatin1Char(' '));
    }
    return found;
}

QString write_of(const QString &command, const QString &id, const AttributeList &attrs)
{
    QStringList words{demo::peers + QLatin1Char('/') + command};
    if (!id.isEmpty())
        words << QStringLiteral("=.id=") + id;
    for (const auto &attr : attrs)
        words << QLatin1Char('=') + attr.first + QLatin1Char('=') + attr.second;
    return words.join(QLatin1Char(' '));
}

// The add of a new client: its routes, comment and name, then its fields
// for the router's own tools.
AttributeList new_peer_attributes(const QString &pub, const QString &address, const QString &comment,
                                  const QString &name, const AttributeList &client)
{
    return AttributeList{{QStringLiteral("interface"), demo::iface},
                         {QStringLiteral("public-key"), pub},
                         {QStringLiteral("allowed-address"), address},
                         {QStringLiteral("comment"), comment},
                         {QStringLiteral("name"), name}}
           + client;
}

QString remove_write(const QString &id) { return write_of(QStringLiteral("remove"), id, {}); }

// The endpoint of the window's configurations: the host field and the interface's port.
QString shown_endpoint(const MainWindow &w)
{
    return parts(w).host_input->text().trimmed() + QLatin1Char(':') + parts(w).server_port;
}

// The configuration the window should show for a client: its DNS and
// AllowedIPs defaults, the host field as the endpoint's host.
QString expected_conf(const MainWindow &w, const QString &priv, const QString &address)
{
    return build_client_config(priv, address, parts(w).server_pub, shown_endpoint(w), QStringLiteral("8.8.8.8"));
}

// What new keys give the peer besides them: the new configuration's address,
// DNS server and endpoint, as the router keeps them for its own tools.
AttributeList new_client_fields(const MainWindow &w, const QString &address)
{
    return {{QStringLiteral("client-address"), address},
            {QStringLiteral("client-dns"), QStringLiteral("8.8.8.8")},
            {QStringLiteral("client-endpoint"), shown_endpoint(w)}};
}

void verify_shown(const MainWindow &w, const QString &conf)
{
    QCOMPARE(parts(w).conf_text->toPlainText(), conf);
    QCOMPARE(shown_qr_text(w), conf);
    QVERIFY(parts(w).copy_btn->isEnabled());
    QVERIFY(parts(w).save_btn->isEnabled());
}

// What the user sees of the peer part of the window.
struct WindowState {
    RouterRecord current_peer;
    QStringList fields; // name, comment, address, public key, private key
    QStringList entries;
    int entry = -1;
    QString conf;
    bool update_enabled = false;
};

WindowState state_of(const MainWindow &w)
{
    return {parts(w).current_peer,
            {parts(w).peer_name->text(), parts(w).peer_comment->text(), parts(w).peer_allowed->text(),
             parts(w).peer_pub->text(), parts(w).private_key_input->text()},
            peer_entries(w),
            chosen_peer_entry(w),
            parts(w).conf_text->toPlainText(),
            parts(w).update_btn->isEnabled()};
}

void verify_state(const MainWindow &w, const WindowState &expected)
{
    const WindowState now = state_of(w);
    QCOMPARE(now.current_peer, expected.current_peer);
    QCOMPARE(now.fields, expected.fields);
    QCOMPARE(now.entries, expected.entries);
    QCOMPARE(now.entry, expected.entry);
    QCOMPARE(now.conf, expected.conf);
    QCOMPARE(now.update_enabled, expected.update_enabled);
}

// After a create or a replacement the list is reloaded: no peer chosen nor
// loaded, peer fields other than the name empty, update disabled.
void verify_reloaded(const WorkflowFixture &f, const QString &name, const QString &priv)
{
    QCOMPARE(peer_entries(f.w).size(), f.sim.items(demo::peers).size() + 1);
    QCOMPARE(chosen_peer_entry(f.w), -1);
    QCOMPARE(peer_entries(f.w).last(), QStringLiteral("<Създай нов peer>"));
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QCOMPARE(parts(f.w).peer_name->text(), name);
    QCOMPARE(parts(f.w).peer_comment->text(), QString());
    QCOMPARE(parts(f.w).peer_allowed->text(), QString());
    QCOMPARE(parts(f.w).peer_pub->text(), QString());
    QCOMPARE(parts(f.w).private_key_input->text(), priv);
    QVERIFY(!parts(f.w).update_btn->isEnabled());
    QVERIFY(parts(f.w).gen_btn->isEnabled());
}

void fill_peer_fields(MainWindow &w, const QString &name, const QString &comment,
                      const QString &address, const QString &priv)
{
    parts(w).peer_name->setText(name);
    parts(w).peer_comment->setText(comment);
    parts(w).peer_allowed->setText(address);
    parts(w).private_key_input->setText(priv);
}

// The entry of the peer with public key `pub`, or -1.
int entry_of_key(const MainWindow &w, const QString &pub)
{
    return parts(w).peer_model->row_of_key(pub);
}

// The IPv4 ranges a peer's allowed-address claims, as [first, last] pairs.
QList<QPair<quint64, quint64>> claimed_ranges(const RouterRecord &peer)
{
    QList<QPair<quint64, quint64>> ranges;
    for (const QString &entry : peer.value(QStringLiteral("allowed-address")).split(QLatin1Char(','))) {
        const std::optional<Ipv4Interface> parsed = parse_ipv4_interface(entry.trimmed());
        if (!parsed)
            continue;
        const quint64 size = quint64(1) << (32 - parsed->prefix);
        const quint64 first = parsed->address & ~quint32(size - 1);
        ranges.append({first, first + size - 1});
    }
    return ranges;
}

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT

private slots:
    void local_refresh_data();
    void local_refresh();
    void local_refresh_asks_for_missing_keys_data();
    void local_refresh_asks_for_missing_keys();

    void invalid_private_key_stops_everything_data();
    void invalid_private_key_stops_everything();

    void create_data();
    void create();
    void create_failure();

    void peer_id_data();
    void peer_id();

    void a_chosen_peer_keeps_only_its_own_private_key_data();
    void a_chosen_peer_keeps_only_its_own_private_key();
    void a_foreign_key_is_refused_data();
    void a_foreign_key_is_refused();
    void a_changing_question_defaults_to_no_data();
    void a_changing_question_defaults_to_no();

    void new_keys_data();
    void new_keys();
    void key_change_not_applied();
    void new_keys_declined();
    void new_keys_failure_data();
    void new_keys_failure();
    void new_keys_for_a_peer_gone_behind_the_window();
    void new_keys_keep_the_peer_s_settings_data();
    void new_keys_keep_the_peer_s_settings();
    void new_keys_follow_the_client_the_router_holds_data();
    void new_keys_follow_the_client_the_router_holds();

    void update_in_place_data();
    void update_in_place();
    void update_not_applied_data();
    void update_not_applied();

    void the_rules_refuse_before_anything_is_sent_data();
    void the_rules_refuse_before_anything_is_sent();
    void the_address_field_is_what_the_router_routes_data();
    void the_address_field_is_what_the_router_routes();
    void a_dns_field_that_is_no_list_of_addresses_is_refused();
    void names_kept_in_comments_are_loaded_and_kept_data();
    void names_kept_in_comments_are_loaded_and_kept();

    void lost_set_reply_is_looked_up();
    void a_slow_answer_to_the_key_change();

    void generated_clients_never_overlap();

private:
    // The window shown and the router's demo content plus `extra` peers.
    void start(WorkflowFixture &f, const QList<RouterRecord> &extra, bool connect);
    // Presses the save button as a user does.
    void save(WorkflowFixture &f);
};

void TestUpdate::start(WorkflowFixture &f, const QList<RouterRecord> &extra, bool connect)
{
    for (const RouterRecord &peer : extra)
        f.sim.add_item(demo::peers, peer);
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    if (connect)
        f.connect_and_refresh();
    QCOMPARE(f.boxes.seen(), Boxes());
}

void TestUpdate::save(WorkflowFixture &f)
{
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QTest::mouseClick(parts(f.w).update_btn, Qt::LeftButton);
    QCOMPARE(f.boxes.pending(), 0);
    QCOMPARE(f.boxes.problems(), QStringList());
}

// ---- Without a router ----

void TestUpdate::local_refresh_data()
{
    QTest::addColumn<QString>("priv");
    QTest::addColumn<QString>("pub_before");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("pub_after");
    QTest::addColumn<bool>("qr_fails");

    QTest::newRow("valid key: its public key shown") << NEW_KEY << QString() << "8.8.8.8"
                                                     << pub_of(NEW_KEY) << false;
    QTest::newRow("key with spaces around it") << "  " + NEW_KEY + " " << "stale" << "8.8.8.8"
                                               << pub_of(NEW_KEY) << false;
    QTest::newRow("invalid key kept silently, public key untouched")
        << "not-a-key" << "typed by hand" << "8.8.8.8" << "typed by hand" << false;
    // Too long for any QR symbol: the refresh reports it, the save goes on.
    QTest::newRow("QR problem still followed by the done box")
        << NEW_KEY << QString() << QStringLiteral("10.0.0.1, ").repeated(300) + QStringLiteral("10.0.0.1")
        << pub_of(NEW_KEY) << true;
}

void TestUpdate::local_refresh()
{
    QFETCH(QString, priv);
    QFETCH(QString, pub_before);
    QFETCH(QString, dns);
    QFETCH(QString, pub_after);
    QFETCH(bool, qr_fails);

    WorkflowFixture f;
    start(f, {}, false);
    parts(f.w).dns_input->setText(dns);
    parts(f.w).peer_pub->setText(pub_before);
    fill_peer_fields(f.w, QStringLiteral("laptop"), QString(), QStringLiteral(" 10.8.0.7/32 "),
                     priv);

    save(f);

    const QString conf = build_client_config(priv.trimmed(), QStringLiteral("10.8.0.7/32"),
                                             QString(), QStringLiteral("192.168.5.1:51820"), dns);
    Boxes expected;
    if (qr_fails) {
        QString description;
        try {
            qr_png_bytes(conf);
        } catch (const std::exception &e) {
            description = QString::fromUtf8(e.what());
        }
        QVERIFY(!description.isEmpty());
        expected << SeenBox{
            QMessageBox::Critical, QStringLiteral("Грешка"),
            QStringLiteral("Неуспешно обновяване на конфигурация/QR: ") + description};
    }
    expected << box::local_done;
    QCOMPARE(f.boxes.seen(), expected);
    QCOMPARE(f.sim.connections_accepted(), 0);
    QCOMPARE(parts(f.w).peer_pub->text(), pub_after);
    QCOMPARE(parts(f.w).private_key_input->text(), priv);
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QVERIFY(parts(f.w).update_btn->isEnabled());
    if (qr_fails) {
        QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
        QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
    } else {
        verify_shown(f.w, conf);
    }
}

void TestUpdate::local_refresh_asks_for_missing_keys_data()
{
    QTest::addColumn<bool>("agree");
    QTest::addColumn<Boxes>("boxes");

    QTest::newRow("yes: new keys, configuration shown")
        << true << Boxes{KEY_QUESTION, box::local_done};
    QTest::newRow("no: cancelled, nothing changes") << false << Boxes{KEY_QUESTION, CANCELLED};
}

void TestUpdate::local_refresh_asks_for_missing_keys()
{
    QFETCH(bool, agree);
    QFETCH(Boxes, boxes);

    WorkflowFixture f;
    start(f, {}, false);
    parts(f.w).peer_pub->setText(QStringLiteral("typed by hand"));
    // Blank counts as empty.
    fill_peer_fields(f.w, QString(), QString(), QStringLiteral("10.8.0.7/32"), QStringLiteral(" "));
    f.boxes.push(agree ? QMessageBox::Yes : QMessageBox::No);

    save(f);

    QCOMPARE(f.boxes.seen(), boxes);
    QCOMPARE(f.sim.connections_accepted(), 0);
    const QString priv = parts(f.w).private_key_input->text();
    if (!agree) {
        QCOMPARE(priv, QStringLiteral(" "));
        QCOMPARE(parts(f.w).peer_pub->text(), QStringLiteral("typed by hand"));
        QCOMPARE(parts(f.w).conf_text->toPlainText(), QString());
        QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
        return;
    }
    QCOMPARE(priv.size(), 44);
    QCOMPARE(parts(f.w).peer_pub->text(), pub_of(priv));
    verify_shown(f.w, expected_conf(f.w, priv, QStringLiteral("10.8.0.7/32")));
}

// ---- Connected ----

void TestUpdate::invalid_private_key_stops_everything_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("priv");

    QTest::newRow("no peer loaded, not base64") << 0 << "not-a-key";
    QTest::newRow("no peer loaded, 31 bytes")
        << 0 << QString::fromLatin1(QByteArray(31, 'k').toBase64());
    QTest::newRow("peer loaded, 33 bytes") << PHONE_ENTRY
                                           << QString::fromLatin1(QByteArray(33, 'k').toBase64());
}

void TestUpdate::invalid_private_key_stops_everything()
{
    QFETCH(int, entry);
    QFETCH(QString, priv);

    WorkflowFixture f;
    start(f, {}, true);
    if (entry > 0)
        f.choose_peer(entry);
    parts(f.w).private_key_input->setText(priv);
    const WindowState before = state_of(f.w);
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{box::invalid_key});
    QCOMPARE(f.sim.received(), QList<QStringList>());
    verify_state(f.w, before);
}

// With no peer loaded and both key fields empty the button is disabled, so a
// create always starts from a typed private key.
void TestUpdate::create_data()
{
    QTest::addColumn<QString>("priv");
    QTest::addColumn<bool>("on_router");
    QTest::addColumn<bool>("iface_address");
    QTest::addColumn<bool>("reply_lost"); // the router applies the add and hangs up
    QTest::addColumn<QString>("shown"); // the configuration's address: the router's, with the subnet's prefix

    QTest::newRow("new client added") << NEW_KEY << false << true << false << "10.8.0.9/24";
    QTest::newRow("key of a peer on the router: found, nothing added")
        << KNOWN_KEY << true << true << false << "10.8.0.4/24";
    QTest::newRow("interface without an address: note after success")
        << NEW_KEY << false << false << false << "10.8.0.9/24";
    QTest::newRow("the add's reply lost: looked up and found, not sent again")
        << NEW_KEY << false << true << true << "10.8.0.9/24";
}

void TestUpdate::create()
{
    QFETCH(QString, priv);
    QFETCH(bool, on_router);
    QFETCH(bool, iface_address);
    QFETCH(bool, reply_lost);
    QFETCH(QString, shown);

    WorkflowFixture f;
    start(f, on_router ? QList<RouterRecord>{old_tablet_attributes()} : QList<RouterRecord>(),
          true);
    if (!iface_address)
        f.sim.clear_items(demo::addresses);
    fill_peer_fields(f.w, QStringLiteral("tablet"), QStringLiteral("Таблет"),
                     QStringLiteral("10.8.0.9/32"), priv);
    const QList<RouterRecord> peers_before = f.sim.items(demo::peers);
    f.sim.clear_received();
    if (reply_lost)
        f.sim.drop_before_reply_to_next(demo::peers + QStringLiteral("/add"));

    save(f);

    const QString pub = pub_of(priv);
    Boxes expected{box::created};
    if (!iface_address)
        expected << box::no_address_note;
    QCOMPARE(f.boxes.seen(), expected);

    if (on_router) {
        QCOMPARE(writes(f.sim), QStringList());
        QCOMPARE(f.sim.items(demo::peers), peers_before);
    } else {
        const QString comment = QStringLiteral("Таблет | ") + TAG + QStringLiteral("10.8.0.9");
        // A new client's peer holds what the router's tools need of its
        // configuration, as a generated one does.
        const AttributeList attrs =
            new_peer_attributes(pub, QStringLiteral("10.8.0.9/32"), comment, QStringLiteral("tablet"),
                                {{QStringLiteral("client-address"), QStringLiteral("10.8.0.9/24")},
                                 {QStringLiteral("client-dns"), QStringLiteral("8.8.8.8")},
                                 {QStringLiteral("client-endpoint"), shown_endpoint(f.w)}});
        QCOMPARE(writes(f.sim), QStringList{write_of(QStringLiteral("add"), QString(), attrs)});
        QCOMPARE(f.sim.items(demo::peers).size(), peers_before.size() + 1);
        RouterRecord added;
        for (const auto &attr : attrs)
            added.insert(attr.first, attr.second);
        QCOMPARE(without_id(peer_with_key(f.sim, pub)), RouterSim::new_peer(added));
        QCOMPARE(peer_with_key(f.sim, pub).value(QStringLiteral("client-address")), QStringLiteral("10.8.0.9/24"));
    }

    verify_reloaded(f, QStringLiteral("tablet"), priv);
    verify_shown(f.w, expected_conf(f.w, priv, shown));

    // Typing in the key field makes the button available again.
    QTest::keyClick(parts(f.w).private_key_input, Qt::Key_End);
    QTest::keyClick(parts(f.w).private_key_input, Qt::Key_Backspace);
    QVERIFY(parts(f.w).update_btn->isEnabled());
}

void TestUpdate::create_failure()
{
    WorkflowFixture f;
    start(f, {}, true);
    fill_peer_fields(f.w, QStringLiteral("tablet"), QStringLiteral("Таблет"),
                     QStringLiteral("10.8.0.9/32"), NEW_KEY);
    const WindowState before = state_of(f.w);
    const QList<RouterRecord> peers_before = f.sim.items(demo::peers);
    f.sim.refuse_next_add(QStringLiteral("failure: interface is busy"));
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{box::create_failed});
    QCOMPARE(writes(f.sim).size(), 1);
    QCOMPARE(f.sim.items(demo::peers), peers_before);
    verify_state(f.w, before);
}

void TestUpdate::peer_id_data()
{
    QTest::addColumn<QString>("id_name"); // where the loaded record keeps the desk's id
    QTest::addColumn<Boxes>("boxes");

    QTest::newRow("neither .id nor id") << QString() << Boxes{NO_ID};
    QTest::newRow("id instead of .id") << "id" << Boxes{box::updated};
}

void TestUpdate::peer_id()
{
    QFETCH(QString, id_name);
    QFETCH(Boxes, boxes);

    WorkflowFixture f;
    start(f, {desk_attributes()}, true);
    const RouterRecord desk = peer_named(f.sim, QStringLiteral("desk"));
    RouterRecord loaded = without_id(desk);
    if (!id_name.isEmpty())
        loaded.insert(id_name, desk.value(QStringLiteral(".id")));
    f.w.findChild<PeerForm *>(QStringLiteral("peer_form"))->set_loaded_peer(wg_peer(loaded));
    fill_peer_fields(f.w, QStringLiteral("desk"), QString(), QString(), DESK_KEY);
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), boxes);
    if (id_name.isEmpty()) {
        QCOMPARE(f.sim.received(), QList<QStringList>());
        QCOMPARE(parts(f.w).current_peer, loaded);
    } else {
        QCOMPARE(writes(f.sim),
                 QStringList{write_of(QStringLiteral("set"), desk.value(QStringLiteral(".id")),
                                      {{QStringLiteral("name"), QStringLiteral("desk")}})});
        QCOMPARE(parts(f.w).current_peer, desk);
    }
}

// The private key field beside a chosen peer: only that peer's own key stays,
// so a key left from another client is never saved with it.
void TestUpdate::a_chosen_peer_keeps_only_its_own_private_key_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("kept");

    QTest::newRow("another client's key: emptied") << NEW_KEY << DESK_ENTRY << QString();
    QTest::newRow("the key of another peer on the router: emptied") << KNOWN_KEY << DESK_ENTRY << QString();
    QTest::newRow("not a key at all: emptied") << "not-a-key" << DESK_ENTRY << QString();
    QTest::newRow("the peer's own key, spaces around it: kept") << " " + DESK_KEY + " " << DESK_ENTRY
                                                                << " " + DESK_KEY + " ";
    QTest::newRow("a new peer: what was typed stays for it") << NEW_KEY << DESK_ENTRY + 2 << NEW_KEY;
}

void TestUpdate::a_chosen_peer_keeps_only_its_own_private_key()
{
    QFETCH(QString, typed);
    QFETCH(int, entry);
    QFETCH(QString, kept);

    WorkflowFixture f;
    start(f, {desk_attributes(), old_tablet_attributes()}, true);
    parts(f.w).private_key_input->setText(typed);

    f.choose_peer(entry);

    QCOMPARE(parts(f.w).private_key_input->text(), kept);
    const bool loaded = entry == DESK_ENTRY;
    QCOMPARE(parts(f.w).peer_pub->text(), loaded ? pub_of(DESK_KEY) : QString());
    QCOMPARE(parts(f.w).update_btn->isEnabled(), loaded);
    QCOMPARE(parts(f.w).new_keys_btn->isEnabled(), loaded);
    QCOMPARE(f.boxes.seen(), Boxes());
}

// The save never changes a loaded peer's key: another client's private key
// is refused with its reason before anything is sent, whatever the router
// holds, and the window stays as it was.
void TestUpdate::a_foreign_key_is_refused_data()
{
    QTest::addColumn<QString>("priv");
    QTest::addColumn<QString>("iface"); // where the old tablet is, for its key

    QTest::newRow("a key the router does not know") << NEW_KEY << demo::iface;
    QTest::newRow("the key of a peer of the same interface") << KNOWN_KEY << demo::iface;
    QTest::newRow("the key of a peer of another interface") << KNOWN_KEY << QStringLiteral("wg-other");
}

void TestUpdate::a_foreign_key_is_refused()
{
    QFETCH(QString, priv);
    QFETCH(QString, iface);

    WorkflowFixture f;
    RouterRecord tablet = old_tablet_attributes();
    tablet.insert(QStringLiteral("interface"), iface);
    f.sim.add_item(demo::interfaces, {{QStringLiteral("name"), QStringLiteral("wg-other")}});
    start(f, {tablet}, true);
    f.choose_peer(PHONE_ENTRY);
    // Typed after the choice, as a user pastes one.
    parts(f.w).peer_comment->setText(QStringLiteral("нов коментар"));
    parts(f.w).private_key_input->setText(priv);
    const WindowState expected = state_of(f.w);
    const QList<RouterRecord> peers_before = f.sim.items(demo::peers);
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{FOREIGN_KEY});
    QCOMPARE(f.sim.received(), QList<QStringList>());
    QCOMPARE(f.sim.items(demo::peers), peers_before);
    verify_state(f.w, expected);
}

// Every question whose Yes changes the router has No as its default: Enter
// pressed without reading changes nothing.
void TestUpdate::a_changing_question_defaults_to_no_data()
{
    QTest::addColumn<bool>("new_keys"); // the key change, else a create without a private key
    QTest::addColumn<Boxes>("boxes");

    QTest::newRow("new keys for a loaded peer") << true << Boxes{box::new_keys(QStringLiteral("„phone“"))};
    QTest::newRow("a create with keys to be made") << false << Boxes{KEY_QUESTION, CANCELLED};
}

void TestUpdate::a_changing_question_defaults_to_no()
{
    QFETCH(bool, new_keys);
    QFETCH(Boxes, boxes);

    WorkflowFixture f;
    start(f, {}, true);
    if (new_keys) {
        f.choose_peer(PHONE_ENTRY);
    } else {
        // No peer loaded, no private key: the public key field alone enables the save.
        parts(f.w).peer_pub->setText(pub_of(NEW_KEY));
        fill_peer_fields(f.w, QStringLiteral("tablet"), QString(), QStringLiteral("10.8.0.9/32"), QString());
    }
    const WindowState before = state_of(f.w);
    const QList<RouterRecord> peers_before = f.sim.items(demo::peers);
    f.sim.clear_received();
    f.boxes.push_enter();

    QTest::mouseClick(new_keys ? parts(f.w).new_keys_btn : parts(f.w).update_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), boxes);
    QCOMPARE(f.boxes.default_buttons().value(0), QMessageBox::No);
    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(f.sim.received(), QList<QStringList>());
    QCOMPARE(f.sim.items(demo::peers), peers_before);
    verify_state(f.w, before);
}

void TestUpdate::new_keys_data()
{
    QTest::addColumn<Arm>("arm");

    QTest::newRow("in place") << Arm([](RouterSim &) {});
    // Applied, and the connection closes before the reply: the phone's key
    // tells, and the set is not sent again.
    QTest::newRow("the reply to the key change lost") << Arm([](RouterSim &sim) {
        sim.drop_before_reply_to_next(demo::peers + QStringLiteral("/set"));
    });
}

// New keys are asked for on their own: the key changes in place, the phone is
// never absent from the router and keeps its id, addresses, name, comment and
// counters, and stays loaded beside its new private key and configuration.
void TestUpdate::new_keys()
{
    QFETCH(Arm, arm);

    WorkflowFixture f;
    start(f, {}, true);
    f.choose_peer(PHONE_ENTRY);
    const RouterRecord phone = peer_named(f.sim, QStringLiteral("phone"));
    QCOMPARE(parts(f.w).current_peer, phone);
    QVERIFY(parts(f.w).new_keys_btn->isEnabled());
    const QStringList labels = peer_entries(f.w);
    f.boxes.push(QMessageBox::Yes);
    arm(f.sim);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), (Boxes{box::new_keys(QStringLiteral("„phone“")),
                                    box::new_keys_done(QStringLiteral("„phone“"))}));
    QCOMPARE(f.boxes.problems(), QStringList());
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = pub_of(priv);
    QVERIFY(!pub.isEmpty());
    QVERIFY(pub != phone.value(QStringLiteral("public-key")));
    const AttributeList client = new_client_fields(f.w, QStringLiteral("10.8.0.3/24"));
    QCOMPARE(writes(f.sim), QStringList{write_of(QStringLiteral("set"), phone.value(QStringLiteral(".id")),
                                                 AttributeList{{QStringLiteral("public-key"), pub},
                                                               {QStringLiteral("preshared-key"), QString()}}
                                                     + client)});
    RouterRecord rekeyed = phone;
    rekeyed.insert(QStringLiteral("public-key"), pub);
    rekeyed.insert(QStringLiteral("preshared-key"), QString());
    for (const auto &field : client)
        rekeyed.insert(field.first, field.second);
    QCOMPARE(peer_with_key(f.sim, pub), rekeyed);
    QCOMPARE(f.sim.items(demo::peers).size(), 2);

    // Still loaded, with its new key; its entry names the new key.
    QCOMPARE(parts(f.w).current_peer, rekeyed);
    QCOMPARE(parts(f.w).peer_pub->text(), pub);
    QCOMPARE(chosen_peer_entry(f.w), PHONE_ENTRY);
    QCOMPARE(as_read(parts(f.w).peer_model->listed(PHONE_ENTRY)), rekeyed);
    QVERIFY(peer_entries(f.w).value(PHONE_ENTRY).endsWith(pub.left(8) + QChar(0x2026)));
    QCOMPARE(peer_entries(f.w).size(), labels.size());
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QVERIFY(parts(f.w).new_keys_btn->isEnabled());
    // The router holds the host alone; the client's own address has the interface's prefix.
    verify_shown(f.w, expected_conf(f.w, priv, QStringLiteral("10.8.0.3/24")));

    // The phone saved next keeps that key: one set of its fields, nothing asked.
    parts(f.w).peer_comment->setText(QStringLiteral("Телефон 2"));
    f.sim.clear_received();
    save(f);
    QCOMPARE(writes(f.sim).size(), 1);
    QVERIFY(!writes(f.sim).constFirst().contains(QStringLiteral("public-key")));
    QCOMPARE(peer_with_key(f.sim, pub).value(QStringLiteral(".id")), phone.value(QStringLiteral(".id")));
}

// The router takes the key change and never answers: the peer, read on a new
// connection, still has its old key, so nothing else is tried and the box
// says so; the phone is never removed.
void TestUpdate::key_change_not_applied()
{
    WorkflowFixture f;
    parts(f.w).router_link->set_timeouts(Timeouts{1000, 1000, 1000, 4 * 1024 * 1024});
    start(f, {}, true);
    f.choose_peer(PHONE_ENTRY);
    const WindowState expected = state_of(f.w);
    const QList<RouterRecord> peers_before = f.sim.items(demo::peers);
    f.boxes.push(QMessageBox::Yes);
    f.sim.stall_next_reply(demo::peers + QStringLiteral("/set"));
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    const QList<SeenBox> seen = f.boxes.seen();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], box::new_keys(QStringLiteral("„phone“")));
    QCOMPARE(seen[1].icon, QMessageBox::Critical);
    QVERIFY2(seen[1].text.startsWith(QStringLiteral("Не успях да сменя ключа на peer: ")), qPrintable(seen[1].text));
    QVERIFY2(seen[1].text.endsWith(QStringLiteral("(the peer still has its old key)")), qPrintable(seen[1].text));
    QCOMPARE(writes(f.sim).size(), 1); // the set alone, never again, no removal
    QCOMPARE(f.sim.items(demo::peers), peers_before);
    verify_state(f.w, expected);
}

// Declined: nothing at all is sent, and the window stays as it was.
void TestUpdate::new_keys_declined()
{
    WorkflowFixture f;
    start(f, {}, true);
    f.choose_peer(PHONE_ENTRY);
    const WindowState expected = state_of(f.w);
    const QList<RouterRecord> peers_before = f.sim.items(demo::peers);
    f.boxes.push(QMessageBox::No);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), Boxes{box::new_keys(QStringLiteral("„phone“"))});
    QCOMPARE(f.sim.received(), QList<QStringList>());
    QCOMPARE(f.sim.items(demo::peers), peers_before);
    verify_state(f.w, expected);
}

void TestUpdate::new_keys_failure_data()
{
    // What the router does once the key change is agreed; it refuses to change
    // the key in place in every row, so the old way is taken.
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QString>("failure"); // the text of the critical box
    QTest::addColumn<int>("adds");        // adds sent: the replacement, then the restore
    QTest::addColumn<bool>("restored");

    const QString add = demo::peers + QStringLiteral("/add");
    const QString refused = QStringLiteral("The router refused the command: b'failure: too many peers'");
    QTest::newRow("the removal refused: nothing else is sent")
        << Arm([](RouterSim &sim) { sim.refuse_next_remove(QStringLiteral("failure: item is busy")); })
        << REMOVAL_REFUSED.text << 0 << false;
    QTest::newRow("new peer refused: the desk is put back as it was")
        << Arm([](RouterSim &sim) { sim.refuse_next_add(QStringLiteral("failure: too many peers")); })
        << ADD_AFTER_REMOVAL_FAILED.text << 2 << true;
    QTest::newRow("new peer refused, the restore's reply lost: looked up and found")
        << Arm([add](RouterSim &sim) {
               sim.refuse_next_add(QStringLiteral("failure: too many peers"));
               sim.drop_before_reply_to_next(add, 1);
           })
        << ADD_AFTER_REMOVAL_FAILED.text << 2 << true;
    QTest::newRow("both adds refused: the message says the desk is gone")
        << Arm([](RouterSim &sim) { sim.refuse_next_add(QStringLiteral("failure: too many peers"), 2); })
        << QStringLiteral("Не успях да създам новия peer след изтриване: ") + refused
               + QStringLiteral("\nСтарият peer също не можа да бъде възстановен и вече го няма на "
                                "рутера: ")
               + refused
        << 2 << false;
}

// A key change that fails after the removal never leaves the client cut off:
// the old peer goes back with what can be written of it, or the message says
// plainly that it is gone.
void TestUpdate::new_keys_failure()
{
    QFETCH(Arm, arm);
    QFETCH(QString, failure);
    QFETCH(int, adds);
    QFETCH(bool, restored);

    WorkflowFixture f;
    start(f, {desk_with_state()}, true);
    f.choose_peer(DESK_ENTRY);
    const RouterRecord desk = parts(f.w).current_peer;
    WindowState expected = state_of(f.w);
    f.sim.refuse_next_set(QStringLiteral("failure: cannot change the key"));
    arm(f.sim);
    const QList<RouterRecord> peers_armed = f.sim.items(demo::peers);
    f.boxes.push(QMessageBox::Yes);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), (Boxes{box::new_keys(QStringLiteral("„desk“")),
                                    {QMessageBox::Critical, QStringLiteral("Грешка"), failure}}));
    // The key made for the change, as the set carried it.
    const QStringList sent_words = writes(f.sim).value(0).split(QLatin1Char(' '));
    const QString new_pub = sent_words.filter(QStringLiteral("=public-key=")).value(0).mid(12);
    QCOMPARE(new_pub.size(), 44);
    const QString comment = QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.5");
    // The router's own state (counters, handshake, current endpoint) is not
    // written back; the restored desk gets no client fields it never had.
    const AttributeList client = new_client_fields(f.w, QStringLiteral("10.8.0.5/24"));
    const QStringList sent{
        write_of(QStringLiteral("set"), desk.value(QStringLiteral(".id")),
                 AttributeList{{QStringLiteral("public-key"), new_pub}, {QStringLiteral("preshared-key"), QString()}}
                     + client),
        remove_write(desk.value(QStringLiteral(".id"))),
        write_of(QStringLiteral("add"), QString(),
                 AttributeList{{QStringLiteral("interface"), demo::iface},
                               {QStringLiteral("public-key"), new_pub},
                               {QStringLiteral("allowed-address"), QStringLiteral("10.8.0.5/32")},
                               {QStringLiteral("comment"), comment},
                               {QStringLiteral("name"), QStringLiteral("desk")},
                               {QStringLiteral("disabled"), QStringLiteral("false")},
                               {QStringLiteral("endpoint-port"), QStringLiteral("0")},
                               {QStringLiteral("persistent-keepalive"), QStringLiteral("25s")}}
                     + client),
        write_of(QStringLiteral("add"), QString(),
                 {{QStringLiteral("interface"), demo::iface},
                  {QStringLiteral("public-key"), pub_of(DESK_KEY)},
                  {QStringLiteral("allowed-address"), QStringLiteral("10.8.0.5/32")},
                  {QStringLiteral("comment"), comment},
                  {QStringLiteral("name"), QStringLiteral("desk")},
                  {QStringLiteral("disabled"), QStringLiteral("false")},
                  {QStringLiteral("endpoint-port"), QStringLiteral("0")},
                  {QStringLiteral("persistent-keepalive"), QStringLiteral("25s")}})};
    QCOMPARE(writes(f.sim), sent.mid(0, 2 + adds));
    QVERIFY(peer_with_key(f.sim, new_pub).isEmpty());

    if (restored) {
        // Back on the router with a new id; the window's record follows it.
        const RouterRecord back = peer_with_key(f.sim, pub_of(DESK_KEY));
        QVERIFY(!back.isEmpty());
        QVERIFY(back.value(QStringLiteral(".id")) != desk.value(QStringLiteral(".id")));
        QCOMPARE(f.sim.items(demo::peers).size(), peers_armed.size());
        expected.current_peer = back;
        QCOMPARE(as_read(parts(f.w).peer_model->listed(DESK_ENTRY)), back);
    } else {
        QCOMPARE(f.sim.items(demo::peers).size(), peers_armed.size() - adds / 2);
    }
    verify_state(f.w, expected);
}

// Another administrator removed the peer since the window listed it: it is
// read again once the change is agreed, and nothing is written.
void TestUpdate::new_keys_for_a_peer_gone_behind_the_window()
{
    WorkflowFixture f;
    start(f, {desk_with_state()}, true);
    f.choose_peer(DESK_ENTRY);
    const RouterRecord desk = parts(f.w).current_peer;
    const RouterRecord laptop = peer_named(f.sim, QStringLiteral("laptop"));
    f.sim.clear_items(demo::peers);
    f.sim.add_item(demo::peers, without_id(laptop));
    const QList<RouterRecord> peers_after = f.sim.items(demo::peers);
    f.boxes.push(QMessageBox::Yes);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(),
             (Boxes{box::new_keys(QStringLiteral("„desk“")),
                    {QMessageBox::Critical, QStringLiteral("Грешка"),
                     QStringLiteral("Не успях да сменя ключа на peer: the router no longer lists the peer ")
                         + desk.value(QStringLiteral(".id"))}}));
    QCOMPARE(writes(f.sim), QStringList());
    QCOMPARE(f.sim.items(demo::peers), peers_after);
}

// What the administrator set on the peer outlives its key; the preshared key
// does not, since the new configuration does not hold it. In place, and
// through the old way when the router refuses that.
void TestUpdate::new_keys_keep_the_peer_s_settings_data()
{
    QTest::addColumn<bool>("in_place");
    QTest::newRow("in place") << true;
    QTest::newRow("the key change refused: removed and added") << false;
}

void TestUpdate::new_keys_keep_the_peer_s_settings()
{
    QFETCH(bool, in_place);
    WorkflowFixture f;
    RouterRecord desk = desk_with_state();
    desk.insert(QStringLiteral("endpoint-address"), QStringLiteral("desk.example.net"));
    desk.insert(QStringLiteral("endpoint-port"), QStringLiteral("51820"));
    desk.insert(QStringLiteral("preshared-key"), fixed_key(41));
    desk.insert(QStringLiteral("disabled"), QStringLiteral("true"));
    start(f, {desk}, true);
    f.choose_peer(DESK_ENTRY);
    f.boxes.push(QMessageBox::Yes);
    if (!in_place)
        f.sim.refuse_next_set(QStringLiteral("failure: cannot change the key"));

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), (Boxes{box::new_keys(QStringLiteral("„desk“"), true),
                                    box::new_keys_done(QStringLiteral("„desk“"))}));
    QVERIFY(peer_with_key(f.sim, pub_of(DESK_KEY)).isEmpty());
    const QString priv = parts(f.w).private_key_input->text();
    const RouterRecord replacement = peer_with_key(f.sim, pub_of(priv));
    for (const char *kept : {"endpoint-address", "endpoint-port", "persistent-keepalive", "disabled", "name"})
        QCOMPARE(replacement.value(QLatin1String(kept)), desk.value(QLatin1String(kept)));
    QCOMPARE(replacement.value(QStringLiteral("preshared-key")), QString());
    // In place the counters go on; a new peer starts afresh.
    QCOMPARE(replacement.value(QStringLiteral("rx")), in_place ? desk.value(QStringLiteral("rx")) : QStringLiteral("0"));
    QCOMPARE(parts(f.w).current_peer, replacement);
    verify_shown(f.w, expected_conf(f.w, priv, QStringLiteral("10.8.0.5/24")));
}

void TestUpdate::new_keys_follow_the_client_the_router_holds_data()
{
    QTest::addColumn<QString>("dns_field");
    QTest::addColumn<QString>("dns"); // the new configuration's and the router's

    QTest::newRow("DNS field blank: the peer's DNS servers") << "" << "10.8.0.1, fd00:8::1";
    QTest::newRow("DNS field filled: the field's server") << " 1.1.1.1 " << "1.1.1.1";
}

// A peer that holds its client's address, DNS servers, endpoint and keepalive
// (RouterOS 7.12 and later) gets a new configuration with them, the window's
// DNS field first where it says something; the router keeps the new ones.
void TestUpdate::new_keys_follow_the_client_the_router_holds()
{
    QFETCH(QString, dns_field);
    QFETCH(QString, dns);

    WorkflowFixture f;
    RouterRecord desk = desk_attributes();
    desk.insert(QStringLiteral("client-address"), QStringLiteral("10.8.0.5/24"));
    desk.insert(QStringLiteral("client-dns"), QStringLiteral("10.8.0.1,fd00:8::1"));
    desk.insert(QStringLiteral("client-endpoint"), QStringLiteral("vpn.example.net:13231"));
    desk.insert(QStringLiteral("client-keepalive"), QStringLiteral("25s"));
    start(f, {desk}, true);
    f.choose_peer(DESK_ENTRY);
    parts(f.w).dns_input->setText(dns_field);
    f.boxes.push(QMessageBox::Yes);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), (Boxes{box::new_keys(QStringLiteral("„desk“")),
                                    box::new_keys_done(QStringLiteral("„desk“"))}));
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = pub_of(priv);
    QVERIFY(!pub.isEmpty());
    const QString id = peer_named(f.sim, QStringLiteral("desk")).value(QStringLiteral(".id"));
    QCOMPARE(writes(f.sim),
             QStringList{write_of(QStringLiteral("set"), id,
                                  {{QStringLiteral("public-key"), pub},
                                   {QStringLiteral("preshared-key"), QString()},
                                   {QStringLiteral("client-address"), QStringLiteral("10.8.0.5/24")},
                                   {QStringLiteral("client-dns"), QString(dns).remove(QLatin1Char(' '))},
                                   {QStringLiteral("client-endpoint"), QStringLiteral("vpn.example.net:13231")},
                                   {QStringLiteral("client-keepalive"), QStringLiteral("25")}})});
    verify_shown(f.w, build_client_config(priv, QStringLiteral("10.8.0.5/24"), parts(f.w).server_pub,
                                          QStringLiteral("vpn.example.net:13231"), dns,
                                          QStringLiteral("0.0.0.0/0, ::/0"), QString(), 25));
    // "Клиентът на рутера:" says what the router holds now, the new DNS servers too.
    QCOMPARE(parts(f.w).peer_client_lbl->text(), client_on_router(peer_named(f.sim, QStringLiteral("desk"))));
}

void TestUpdate::update_in_place_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("pub_cleared");
    QTest::addColumn<AttributeList>("request");
    QTest::addColumn<RouterRecord>("stored"); // the desk's attributes afterwards, where they change
    QTest::addColumn<QString>("conf_address"); // the Address of the client's configuration
    QTest::addColumn<QString>("priv");         // the private key field; empty: no configuration

    const QString desk_comment = QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.5");

    QTest::newRow("every field changed")
        << "desk2" << "Офис" << "10.8.0.6/32" << false
        << AttributeList{{"allowed-address", "10.8.0.6/32"},
                         {"comment", QStringLiteral("Офис | ") + TAG + QStringLiteral("10.8.0.6")},
                         {"name", "desk2"},
                         {"client-address", "10.8.0.6/24"}}
        << RouterRecord{{"name", "desk2"},
                        {"comment", QStringLiteral("Офис | ") + TAG + QStringLiteral("10.8.0.6")},
                        {"allowed-address", "10.8.0.6/32"},
                        {"client-address", "10.8.0.6/24"}}
        << "10.8.0.6/24" << DESK_KEY;
    QTest::newRow("address typed with the interface's prefix: the router gets the host alone")
        << "desk" << "Бюро" << "10.8.0.9/24" << false
        << AttributeList{{"allowed-address", "10.8.0.9/32"},
                         {"comment", QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.9")},
                         {"name", "desk"},
                         {"client-address", "10.8.0.9/24"}}
        << RouterRecord{{"comment", QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.9")},
                        {"allowed-address", "10.8.0.9/32"},
                        {"client-address", "10.8.0.9/24"}}
        << "10.8.0.9/24" << DESK_KEY;
    // The tag names the client's host of each family.
    // An IPv6 host on this IPv4 interface is refused now (the_rules_refuse_before_anything_is_sent).
    QTest::newRow("a network entry: written as routed, the network not the client's address")
        << "desk" << "Бюро" << "10.8.0.5/32, 192.168.7.0/24" << false
        << AttributeList{{"allowed-address", "10.8.0.5/32,192.168.7.0/24"},
                         {"comment", QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.5")},
                         {"name", "desk"},
                         {"client-address", "10.8.0.5/24"}}
        // The router reports the list in its own form.
        << RouterRecord{{"comment", QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.5")},
                        {"allowed-address", "10.8.0.5/32,192.168.7.0/24"},
                        {"client-address", "10.8.0.5/24"}}
        << "10.8.0.5/24" << DESK_KEY;
    QTest::newRow("comment emptied: the address tag alone")
        << "desk" << "" << "10.8.0.5/32" << false
        << AttributeList{{"allowed-address", "10.8.0.5/32"},
                         {"comment", TAG + QStringLiteral("10.8.0.5")},
                         {"name", "desk"}}
        << RouterRecord{{"comment", TAG + QStringLiteral("10.8.0.5")}} << "10.8.0.5/24" << DESK_KEY;
    QTest::newRow("name cleared: the router keeps its name")
        << "" << "Бюро" << "10.8.0.7/32" << false
        << AttributeList{{"allowed-address", "10.8.0.7/32"},
                         {"comment", QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.7")},
                         {"client-address", "10.8.0.7/24"}}
        << RouterRecord{{"comment", QStringLiteral("Бюро | ") + TAG + QStringLiteral("10.8.0.7")},
                        {"allowed-address", "10.8.0.7/32"},
                        {"client-address", "10.8.0.7/24"}}
        << "10.8.0.7/24" << DESK_KEY;
    QTest::newRow("address cleared: the router keeps its address, the field and the configuration show it")
        << "desk" << "Бюро" << "" << false
        << AttributeList{{"comment", "Бюро"}, {"name", "desk"}}
        << RouterRecord{{"comment", "Бюро"}} << "10.8.0.5/24" << DESK_KEY;
    QTest::newRow("public-key field cleared by the user: decided by the private key, left empty")
        << "desk" << desk_comment << "10.8.0.5/32" << true
        << AttributeList{{"allowed-address", "10.8.0.5/32"},
                         {"comment", desk_comment},
                         {"name", "desk"}}
        << RouterRecord() << "10.8.0.5/24" << DESK_KEY;
    // The peer's private key is rarely at hand: the fields are saved all the
    // same, with the key the peer has, and nothing is asked.
    QTest::newRow("the private key field empty: saved without a question, no configuration")
        << "desk" << "Офис" << "10.8.0.5/32" << false
        << AttributeList{{"allowed-address", "10.8.0.5/32"},
                         {"comment", QStringLiteral("Офис | ") + TAG + QStringLiteral("10.8.0.5")},
                         {"name", "desk"}}
        << RouterRecord{{"comment", QStringLiteral("Офис | ") + TAG + QStringLiteral("10.8.0.5")}} << "" << QString();
}

void TestUpdate::update_in_place()
{
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QString, address);
    QFETCH(bool, pub_cleared);
    QFETCH(AttributeList, request);
    QFETCH(RouterRecord, stored);
    QFETCH(QString, conf_address);
    QFETCH(QString, priv);

    WorkflowFixture f;
    start(f, {desk_attributes()}, true);
    f.choose_peer(DESK_ENTRY);
    const RouterRecord desk = peer_named(f.sim, QStringLiteral("desk"));
    QCOMPARE(parts(f.w).current_peer, desk);
    const QStringList labels = peer_entries(f.w);
    fill_peer_fields(f.w, name, comment, address, priv);
    if (pub_cleared)
        parts(f.w).peer_pub->clear();
    const QString pub_field = parts(f.w).peer_pub->text();
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{box::updated});
    const QString id = desk.value(QStringLiteral(".id"));
    QCOMPARE(writes(f.sim), QStringList{write_of(QStringLiteral("set"), id, request)});
    RouterRecord expected_desk = desk;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        expected_desk.insert(it.key(), it.value());
    QCOMPARE(f.sim.items(demo::peers).size(), 3);
    QCOMPARE(peer_named(f.sim, expected_desk.value(QStringLiteral("name"))), expected_desk);

    // The loaded peer is the router's record now; the list is as it was.
    QCOMPARE(parts(f.w).current_peer, expected_desk);
    QCOMPARE(parts(f.w).peer_comment->text(), expected_desk.value(QStringLiteral("comment")));
    QCOMPARE(parts(f.w).peer_allowed->text(), expected_desk.value(QStringLiteral("allowed-address")));
    QCOMPARE(parts(f.w).peer_name->text(), name);
    QCOMPARE(parts(f.w).peer_pub->text(), pub_field);
    QCOMPARE(parts(f.w).private_key_input->text(), priv);
    QCOMPARE(parts(f.w).peer_client_lbl->text(), client_on_router(expected_desk));
    QCOMPARE(peer_entries(f.w), labels);
    QCOMPARE(chosen_peer_entry(f.w), DESK_ENTRY);
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QCOMPARE(peer_named(f.sim, expected_desk.value(QStringLiteral("name"))).value(QStringLiteral("public-key")),
             pub_of(DESK_KEY));
    if (priv.isEmpty()) {
        QCOMPARE(parts(f.w).conf_text->toPlainText(), QString());
        QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!parts(f.w).copy_btn->isEnabled());
        return;
    }
    verify_shown(f.w, expected_conf(f.w, DESK_KEY, conf_address));
}

void TestUpdate::the_rules_refuse_before_anything_is_sent_data()
{
    QTest::addColumn<int>("entry"); // the peer loaded; 0: none is
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<SeenBox>("box");
    QTest::addColumn<QString>("comment");

    const auto address_box = [](const QString &why) {
        return SeenBox{QMessageBox::Warning, QStringLiteral("Неприет адрес"),
                       why + QStringLiteral("\nНищо не беше изпратено към рутера.")};
    };
    const SeenBox phone_taken{QMessageBox::Warning, QStringLiteral("Заето име"),
                              QStringLiteral("На интерфейса wg-demo вече има peer с име „phone“. Изберете друго "
                                             "име; нищо не беше изпратено към рутера.")};
    QTest::newRow("a new peer named as another: no second phone") << 0 << "phone" << "10.8.0.9/32" << phone_taken << QString();
    QTest::newRow("a loaded peer renamed as another") << DESK_ENTRY << "phone" << "10.8.0.5/32" << phone_taken << QString();
    QTest::newRow("the router's own address")
        << DESK_ENTRY << "desk" << "10.8.0.1/24"
        << address_box(QStringLiteral("Адресът 10.8.0.1 е (или съдържа) собствения адрес на рутера в 10.8.0.0/24.")) << QString();
    QTest::newRow("the network's address")
        << DESK_ENTRY << "desk" << "10.8.0.0/24"
        << address_box(QStringLiteral("Адресът 10.8.0.0/24 е адресът на мрежата 10.8.0.0/24, а не на клиент.")) << QString();
    QTest::newRow("the broadcast address")
        << DESK_ENTRY << "desk" << "10.8.0.255/32"
        << address_box(QStringLiteral(
               "Адресът 10.8.0.255 е (или съдържа) broadcast адреса на мрежата 10.8.0.0/24, а не на клиент.")) << QString();
    QTest::newRow("outside the subnet")
        << DESK_ENTRY << "desk" << "10.9.0.5/24"
        << address_box(QStringLiteral("Адресът 10.9.0.5 не е в подмрежата 10.8.0.0/24 на интерфейса wg-demo.")) << QString();
    QTest::newRow("another peer's address")
        << DESK_ENTRY << "desk" << "10.8.0.3/24" << address_box(QStringLiteral("Адресът 10.8.0.3 вече е на peer „phone“.")) << QString();
    QTest::newRow("a new peer with another peer's address")
        << 0 << "tablet" << "10.8.0.2/32" << address_box(QStringLiteral("Адресът 10.8.0.2 вече е на peer „laptop“.")) << QString();
    QTest::newRow("not an address") << DESK_ENTRY << "desk" << "banana,10.8.0.5/32"
                                    << address_box(QStringLiteral("„banana“ не е IPv4 или IPv6 адрес или мрежа.")) << QString();
    QTest::newRow("a /16 typed on a /24")
        << DESK_ENTRY << "desk" << "10.8.0.50/16"
        << address_box(QStringLiteral(
               "Адресът 10.8.0.50/16 е с префикс, различен от този на подмрежата 10.8.0.0/24 и от този на хост.")) << QString();
    QTest::newRow("an IPv6 address on an IPv4 interface")
        << DESK_ENTRY << "desk" << "10.8.0.5/32,fd00:8::40/64"
        << address_box(QStringLiteral("Адресът fd00:8::40 е от семейство, от което интерфейсът wg-demo няма адрес.")) << QString();
    const auto text_box = [](const QString &why) {
        return SeenBox{QMessageBox::Warning, QStringLiteral("Неприета стойност"),
                       why + QStringLiteral("\nНищо не беше изпратено към рутера.")};
    };
    QTest::newRow("a line break in the name")
        << DESK_ENTRY << "desk\nphone" << "10.8.0.5/32"
        << text_box(QStringLiteral("Името съдържа контролен знак или нов ред (U+000A), които не са позволени.")) << QString();
    QTest::newRow("a pasted line separator in the comment")
        << DESK_ENTRY << "desk" << "10.8.0.5/32"
        << text_box(QStringLiteral("Коментарът съдържа контролен знак или нов ред (U+2028), които не са позволени."))
        << QString("Бюро\u2028втори ред");
    QTest::newRow("a comment too long") << DESK_ENTRY << "desk" << "10.8.0.5/32"
                                        << text_box(QStringLiteral("Коментарът надхвърля 1000 знака."))
                                        << QString(10000, QLatin1Char('x'));
    QTest::newRow("a name too long") << DESK_ENTRY << QString(101, QLatin1Char('n')) << "10.8.0.5/32"
                                     << text_box(QStringLiteral("Името надхвърля 100 знака.")) << QString();
}

// The window made a second "bob-phone" and took any address; now the core's
// rules refuse both with a box that says why, and nothing reaches the router.
void TestUpdate::the_rules_refuse_before_anything_is_sent()
{
    QFETCH(int, entry);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(SeenBox, box);
    QFETCH(QString, comment);

    WorkflowFixture f;
    start(f, {desk_attributes()}, true);
    if (entry > 0)
        f.choose_peer(entry);
    fill_peer_fields(f.w, name, comment.isNull() ? QStringLiteral("Бюро") : comment, address,
                     entry > 0 ? DESK_KEY : NEW_KEY);
    const QList<RouterRecord> before = f.sim.items(demo::peers);
    const RouterRecord loaded = parts(f.w).current_peer;
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{box});
    QCOMPARE(writes(f.sim), QStringList());
    QCOMPARE(f.sim.items(demo::peers), before);
    QCOMPARE(parts(f.w).current_peer, loaded);
    QCOMPARE(parts(f.w).peer_allowed->text(), address);
}

// The save took "not a dns server; 999.1.1.1" into the configuration while
// the router got no client-dns: now both faces refuse it, nothing is sent.
void TestUpdate::a_dns_field_that_is_no_list_of_addresses_is_refused()
{
    WorkflowFixture f;
    start(f, {desk_attributes()}, true);
    f.choose_peer(DESK_ENTRY);
    fill_peer_fields(f.w, QStringLiteral("desk"), QStringLiteral("Бюро"), QStringLiteral("10.8.0.5/32"), DESK_KEY);
    parts(f.w).dns_input->setText(QStringLiteral("not a dns server; 999.1.1.1"));
    const QList<RouterRecord> before = f.sim.items(demo::peers);
    const QString conf = parts(f.w).conf_text->toPlainText();
    f.sim.clear_received();

    save(f);

    const SeenBox refused{QMessageBox::Warning, QStringLiteral("Неприета стойност"),
                          QStringLiteral("„not a dns server; 999.1.1.1“ в полето DNS не е IPv4 или IPv6 адрес.\n"
                                         "Нищо не беше изпратено към рутера.")};
    QCOMPARE(f.boxes.seen(), Boxes{refused});
    QCOMPARE(writes(f.sim), QStringList());
    QCOMPARE(f.sim.items(demo::peers), before);
    QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
}

void TestUpdate::the_address_field_is_what_the_router_routes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("answer"); // to the question that names what is taken out; -1: none asked
    QTest::addColumn<QString>("allowed"); // what the router routes after
    const QString before = QStringLiteral("10.8.0.5/32,192.168.50.0/24,192.168.70.7/32");
    QTest::newRow("a new host, the networks left in the field: kept")
        << "10.8.0.40/32,192.168.50.0/24,192.168.70.7/32" << -1 << "10.8.0.40/32,192.168.50.0/24,192.168.70.7/32";
    QTest::newRow("a network taken out, the question answered as Enter does: No, nothing sent")
        << "10.8.0.40/24,192.168.70.7/32" << int(QMessageBox::NoButton) << before;
    QTest::newRow("a network taken out, Yes: it goes")
        << "10.8.0.40/24,192.168.70.7/32" << int(QMessageBox::Yes) << "10.8.0.40/32,192.168.70.7/32";
    QTest::newRow("every route taken out, Yes: the host alone")
        << "10.8.0.40/24" << int(QMessageBox::Yes) << "10.8.0.40/32";
}

// The field showed what the peer routes, and a save kept a network taken out
// of it, saying "Успех": now what the field holds is what the router gets,
// after a question (No by default) that names what goes.
void TestUpdate::the_address_field_is_what_the_router_routes()
{
    QFETCH(QString, field);
    QFETCH(int, answer);
    QFETCH(QString, allowed);
    WorkflowFixture f;
    RouterRecord gateway = desk_attributes();
    gateway.insert(QStringLiteral("allowed-address"), QStringLiteral("10.8.0.5/32,192.168.50.0/24,192.168.70.7/32"));
    start(f, {gateway}, true);
    f.choose_peer(DESK_ENTRY);
    QCOMPARE(parts(f.w).peer_allowed->text(), gateway.value(QStringLiteral("allowed-address")));
    parts(f.w).peer_allowed->setText(field);
    parts(f.w).private_key_input->setText(DESK_KEY);
    if (answer == int(QMessageBox::NoButton))
        f.boxes.push_enter();
    else if (answer >= 0)
        f.boxes.push(QMessageBox::StandardButton(answer));
    f.sim.clear_received();

    save(f);

    const Boxes seen = f.boxes.seen();
    if (answer >= 0) {
        QCOMPARE(seen.first().title, QStringLiteral("Премахване на мрежи"));
        QVERIFY2(seen.first().text.contains(QStringLiteral("192.168.50.0/24")), qPrintable(seen.first().text));
        // The host route outside the subnet is named only when it goes too.
        QCOMPARE(seen.first().text.contains(QStringLiteral("192.168.70.7/32")),
                 !field.contains(QStringLiteral("192.168.70.7")));
        QCOMPARE(f.boxes.default_buttons().first(), QMessageBox::No);
    }
    const bool sent = answer != int(QMessageBox::NoButton);
    QCOMPARE(seen.last() == box::updated, sent);
    QCOMPARE(seen.size(), (answer >= 0 ? 1 : 0) + (sent ? 1 : 0));
    QCOMPARE(writes(f.sim).size(), sent ? 1 : 0);
    QCOMPARE(peer_named(f.sim, QStringLiteral("desk")).value(QStringLiteral("allowed-address")), allowed);
}

void TestUpdate::update_not_applied_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("removed_behind_the_back");

    QTest::newRow("every field empty: nothing sent") << "" << "" << "" << false;
    QTest::newRow("peer removed behind the window's back: the router refuses")
        << "desk2" << "Офис" << "10.8.0.6/32" << true;
}

void TestUpdate::update_not_applied()
{
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QString, address);
    QFETCH(bool, removed_behind_the_back);

    WorkflowFixture f;
    start(f, {desk_attributes()}, true);
    f.choose_peer(DESK_ENTRY);
    const QString id = parts(f.w).current_peer.value(QStringLiteral(".id"));
    fill_peer_fields(f.w, name, comment, address, DESK_KEY);
    const WindowState before = state_of(f.w);
    if (removed_behind_the_back)
        f.sim.clear_items(demo::peers);
    const QList<RouterRecord> peers_before = f.sim.items(demo::peers);
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{NOT_UPDATED});
    if (removed_behind_the_back) {
        const QString tagged = comment + QStringLiteral(" | ") + TAG + QStringLiteral("10.8.0.6");
        QCOMPARE(writes(f.sim),
                 QStringList{write_of(QStringLiteral("set"), id,
                                      {{QStringLiteral("allowed-address"), address},
                                       {QStringLiteral("comment"), tagged},
                                       {QStringLiteral("name"), name},
                                       {QStringLiteral("client-address"), QStringLiteral("10.8.0.6/24")}})});
    } else {
        QCOMPARE(f.sim.received(), QList<QStringList>());
    }
    QCOMPARE(f.sim.items(demo::peers), peers_before);
    verify_state(f.w, before);
}

// The router applies the set and hangs up before it answers: the peer, read
// on a new connection, shows the values, so the save succeeded and says so.
void TestUpdate::lost_set_reply_is_looked_up()
{
    WorkflowFixture f;
    start(f, {desk_attributes()}, true);
    f.choose_peer(DESK_ENTRY);
    fill_peer_fields(f.w, QStringLiteral("desk2"), QStringLiteral("Офис"),
                     QStringLiteral("10.8.0.6/32"), DESK_KEY);
    const int connections = f.sim.connections_accepted();
    f.sim.clear_received();
    f.sim.drop_before_reply_to_next(demo::peers + QStringLiteral("/set"));

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{box::updated});
    QCOMPARE(writes(f.sim).size(), 1);
    QCOMPARE(f.sim.connections_accepted(), connections + 1);
    const RouterRecord saved = peer_with_key(f.sim, pub_of(DESK_KEY));
    QCOMPARE(saved.value(QStringLiteral("name")), QStringLiteral("desk2"));
    QCOMPARE(parts(f.w).current_peer, saved);
    // An update shows a loaded client's own address with the interface's prefix.
    verify_shown(f.w, expected_conf(f.w, DESK_KEY, QStringLiteral("10.8.0.6/24")));
}

// A peer's allowed addresses are its routes: three generated clients, one of
// them re-keyed and another given a new address, still reach the router each
// on its own, and each client's configuration keeps its interface's prefix.
void TestUpdate::generated_clients_never_overlap()
{
    WorkflowFixture f;
    start(f, {}, true);
    QStringList keys;
    Boxes boxes;
    for (int run = 0; run < 3; ++run) {
        boxes << give_up_unkept(f) << box::done_registered;
        QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
        keys << parts(f.w).private_key_input->text();
        const QString address = QStringLiteral("10.8.0.%1/24").arg(4 + run);
        QVERIFY2(parts(f.w).conf_text->toPlainText().contains(QStringLiteral("Address = ") + address),
                 qPrintable(parts(f.w).conf_text->toPlainText()));
    }

    // The first generated client gets new keys.
    boxes << give_up_unkept(f);
    f.choose_peer(entry_of_key(f.w, pub_of(keys[0])));
    const QString first = peer_box_name(wg_peer(parts(f.w).current_peer));
    f.boxes.push(QMessageBox::Yes);
    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);
    const QString rekeyed = parts(f.w).private_key_input->text();
    QCOMPARE(shown_qr_text(f.w), expected_conf(f.w, rekeyed, QStringLiteral("10.8.0.4/24")));

    boxes << box::new_keys(first) << box::new_keys_done(first);

    // The second moves to another address, typed as the program writes addresses.
    boxes << give_up_unkept(f) << box::updated;
    f.choose_peer(entry_of_key(f.w, pub_of(keys[1])));
    parts(f.w).private_key_input->setText(keys[1]);
    parts(f.w).peer_allowed->setText(QStringLiteral("10.8.0.20/24"));
    save(f);
    QCOMPARE(shown_qr_text(f.w), expected_conf(f.w, keys[1], QStringLiteral("10.8.0.20/24")));

    QCOMPARE(f.boxes.seen(), boxes);
    const QList<RouterRecord> peers = f.sim.items(demo::peers);
    QCOMPARE(peers.size(), 5);
    QStringList held;
    for (const RouterRecord &peer : peers)
        held << peer.value(QStringLiteral("allowed-address"));
    // The re-keyed client kept its place: its key changed in place.
    QCOMPARE(held, (QStringList{"10.8.0.2/32", "10.8.0.3/32", "10.8.0.4/32", "10.8.0.20/32",
                                "10.8.0.6/32"}));
    for (int a = 0; a < peers.size(); ++a)
        for (int b = a + 1; b < peers.size(); ++b)
            for (const auto &x : claimed_ranges(peers[a]))
                for (const auto &y : claimed_ranges(peers[b]))
                    QVERIFY2(x.second < y.first || y.second < x.first,
                             qPrintable(held[a] + QStringLiteral(" overlaps ") + held[b]));
}

// The user takes longer to answer "Нови ключове" than the whole press may
// spend on the router: only the time inside the commands counts, so the key
// still changes.
void TestUpdate::a_slow_answer_to_the_key_change()
{
    WorkflowFixture f;
    parts(f.w).router_link->set_timeouts(Timeouts{1000, 1000, 1000, 4 * 1024 * 1024, 1000});
    start(f, {}, true);
    f.choose_peer(PHONE_ENTRY);
    f.boxes.push(QMessageBox::Yes, 1500);

    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), (Boxes{box::new_keys(QStringLiteral("„phone“")),
                                    box::new_keys_done(QStringLiteral("„phone“"))}));
    QVERIFY(!peer_with_key(f.sim, pub_of(parts(f.w).private_key_input->text())).isEmpty());
}

void TestUpdate::names_kept_in_comments_are_loaded_and_kept_data()
{
    QTest::addColumn<QString>("name");    // typed over the loaded one; null: left as loaded
    QTest::addColumn<QString>("comment"); // likewise
    QTest::addColumn<QString>("priv");
    QTest::addColumn<SeenBox>("seen");
    QTest::addColumn<QString>("stored"); // the router's comment afterwards; null: nothing sent
    const QString rest = QStringLiteral("Лаптоп | ") + TAG + QStringLiteral("10.8.0.2");
    QTest::newRow("saved as loaded: the name once, the comment as it was")
        << QString() << QString() << QString() << box::updated << QStringLiteral("oc | ") + rest;
    QTest::newRow("the comment changed: the name stays first, once")
        << QString() << "Офис" << QString() << box::updated
        << QStringLiteral("oc | Офис | ") + TAG + QStringLiteral("10.8.0.2");
    QTest::newRow("renamed: the name in the comment changes")
        << "oc-2" << QString() << QString() << box::updated << QStringLiteral("oc-2 | ") + rest;
    QTest::newRow("the name field cleared: the name in the comment stays")
        << "" << "Офис" << QString() << box::updated
        << QStringLiteral("oc | Офис | ") + TAG + QStringLiteral("10.8.0.2");
    QTest::newRow("another client's private key: the box names the peer by its name")
        << QString() << QString() << NEW_KEY
        << SeenBox{QMessageBox::Warning, QStringLiteral("Чужд частен ключ"),
                   QStringLiteral("Частният ключ в полето не е на peer „oc“. Записването не сменя ключа на "
                                  "peer: изчистете полето, за да запазите останалите данни, или използвайте "
                                  "„Нови ключове…“. Нищо не беше изпратено.")}
        << QString();
}

// A router without peer names keeps them first in the comments: the form
// shows such a name in its name field and the comment without it, and a save
// keeps the name there once (the comment field once held it, and a save
// wrote it a second time).
void TestUpdate::names_kept_in_comments_are_loaded_and_kept()
{
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QString, priv);
    QFETCH(SeenBox, seen);
    QFETCH(QString, stored);
    RouterSim::Options options;
    options.peer_names = false;
    WorkflowFixture f(WorkflowFixture::Content::Empty, options);
    f.sim.add_item(demo::interfaces, {{"name", demo::iface}, {"listen-port", demo::iface_port},
                                      {"public-key", demo::iface_pub}});
    f.sim.add_item(demo::addresses, {{"address", demo::iface_addr}, {"interface", demo::iface}});
    const QString loaded = QStringLiteral("Лаптоп | ") + TAG + QStringLiteral("10.8.0.2");
    f.sim.add_item(demo::peers, RouterSim::new_peer({{"interface", demo::iface}, {"public-key", pub_of(DESK_KEY)},
                                                     {"allowed-address", "10.8.0.2/32"},
                                                     {"comment", QStringLiteral("oc | ") + loaded}}));
    f.sim.add_item(demo::peers, RouterSim::new_peer({{"interface", demo::iface}, {"public-key", pub_of(KNOWN_KEY)},
                                                     {"allowed-address", "10.8.0.3/32"},
                                                     {"comment", QStringLiteral("phone | ") + TAG + "10.8.0.3"}}));
    start(f, {}, true);
    f.choose_peer(0);
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("oc"));
    QCOMPARE(parts(f.w).peer_comment->text(), loaded);
    const RouterRecord before = peer_with_key(f.sim, pub_of(DESK_KEY));
    if (!name.isNull())
        parts(f.w).peer_name->setText(name);
    if (!comment.isNull())
        parts(f.w).peer_comment->setText(comment);
    parts(f.w).private_key_input->setText(priv);
    f.sim.clear_received();

    save(f);

    QCOMPARE(f.boxes.seen(), Boxes{seen});
    const RouterRecord after = peer_with_key(f.sim, pub_of(DESK_KEY));
    if (stored.isNull()) {
        QCOMPARE(writes(f.sim), QStringList());
        QCOMPARE(after, before);
        return;
    }
    for (const QString &write : writes(f.sim))
        QVERIFY2(!write.contains(QLatin1String("=name=")), qPrintable(write));
    QCOMPARE(after.value(QStringLiteral("comment")), stored);
    QVERIFY(!after.contains(QStringLiteral("name")) || after.value(QStringLiteral("name")).isEmpty());
    // The form goes on from what the router holds: a second save adds nothing.
    QCOMPARE(parts(f.w).peer_comment->text(), stored.section(QStringLiteral(" | "), 1));
    save(f);
    QCOMPARE(peer_with_key(f.sim, pub_of(DESK_KEY)).value(QStringLiteral("comment")), stored);
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"

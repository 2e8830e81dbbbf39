// The generate button end to end: a real window on the simulated router, the
// boxes answered, the router's state and the commands it received checked,
// and the configuration shown read back through its QR image.

#include "workflow_fixture.h"

#include "keys.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <functional>

Q_DECLARE_METATYPE(SeenBox)

using Setup = std::function<void(RouterSim &)>;
Q_DECLARE_METATYPE(Setup)

namespace {

const QString key_a = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");
const QString key_b = QStringLiteral("wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=");
const QString generated = QStringLiteral("Генериран от Peerloom");


const QStringList peers_print{QStringLiteral("/interface/wireguard/peers/print")};

// The configuration text of a client, line by line.
QString expected_conf(const QString &priv, const QString &address, const QString &server_pub,
                      const QString &endpoint, const QString &dns = QStringLiteral("8.8.8.8"),
                      const QString &allowed_ips = QStringLiteral("0.0.0.0/0, ::/0"))
{
    QStringList lines{QStringLiteral("[Interface]"), QStringLiteral("PrivateKey = ") + priv};
    if (!address.isEmpty())
        lines << QStringLiteral("Address = ") + address;
    if (!dns.isEmpty())
        lines << QStringLiteral("DNS = ") + dns;
    lines << QString() << QStringLiteral("[Peer]")
          << (server_pub.isEmpty() ? QStringLiteral("# PublicKey = <не е прочетен от рутера>")
                                   : QStringLiteral("PublicKey = ") + server_pub)
          << QStringLiteral("Endpoint = ") + endpoint << QStringLiteral("AllowedIPs = ") + allowed_ips;
    return lines.join(QLatin1Char('\n'));
}

// The hosts of a client's addresses ("10.8.0.4/24, fd00:8::4/64"), without their prefixes.
QStringList hosts(const QString &addresses)
{
    QStringList out;
    for (const QString &entry : addresses.split(QStringLiteral(", ")))
        out << entry.section(QLatin1Char('/'), 0, 0);
    return out;
}

// What the router holds for a client's addresses: each host alone, so that
// no two clients' routes overlap.
QString host_route(const QString &addresses)
{
    QStringList routes;
    for (const QString &host : hosts(addresses))
        routes << host + (host.contains(QLatin1Char(':')) ? QStringLiteral("/128") : QStringLiteral("/32"));
    return routes.join(QLatin1Char(','));
}

QString tagged(const QString &addresses)
{
    return generated + QStringLiteral(" | Клиентско устройство с IP: ") + hosts(addresses).join(QStringLiteral(", "));
}

// The add of a new client whose configuration has `address` and `endpoint`
// (and the window's DNS server 8.8.8.8): its routes, comment and name, then
// the client's fields the router keeps for its tools.
QStringList add_command(const QString &iface, const QString &pub, const QString &address, const QString &name,
                        const QString &endpoint)
{
    QStringList words{QStringLiteral("/interface/wireguard/peers/add"), QStringLiteral("=interface=") + iface,
                      QStringLiteral("=public-key=") + pub, QStringLiteral("=allowed-address=") + host_route(address),
                      QStringLiteral("=comment=") + tagged(address)};
    if (!name.isEmpty())
        words << QStringLiteral("=name=") + name;
    words << QStringLiteral("=client-dns=8.8.8.8") << QStringLiteral("=client-endpoint=") + endpoint
          << QStringLiteral("=client-address=") + QString(address).replace(QStringLiteral(", "), QStringLiteral(","));
    return words;
}

// What follows the add of an address: the one light check that no
// other peer took it meanwhile. A dual-stack client's counts the peers that
// hold either host or both.
QStringList address_check(const QStringList &add)
{
    const QString iface = add.filter(QStringLiteral("=interface=")).value(0).mid(11);
    const QString routes = add.filter(QStringLiteral("=allowed-address=")).value(0).mid(17);
    QStringList words{peers_print.first(), QStringLiteral("?interface=") + iface};
    const QStringList each = routes.split(QLatin1Char(','));
    if (each.size() == 1)
        words << QStringLiteral("?allowed-address=") + routes;
    else
        words << QStringLiteral("?allowed-address=") + each.at(0) << QStringLiteral("?allowed-address=") + each.at(1)
              << QStringLiteral("?#|") << QStringLiteral("?allowed-address=") + routes << QStringLiteral("?#|");
    return words << QStringLiteral("=count-only=");
}

// The requests of a connected run, in their order: the public address, the
// used addresses, the add (a key just made needs no look-up before it), what
// follows it (`after`: the check of an allocated address, the look-up of a
// lost reply), the reload.
// The read of the addresses the peers of `iface` use: those alone.
QStringList used_read(const QString &iface)
{
    return {peers_print.first(), QStringLiteral("?interface=") + iface, QStringLiteral("=.proplist=allowed-address")};
}

// The read of a named client's: the peers' names come with the addresses,
// whether or not an address is to be allocated.
QStringList named_read(const QString &iface)
{
    return {peers_print.first(), QStringLiteral("?interface=") + iface,
            QStringLiteral("=.proplist=.id,interface,name,comment,allowed-address")};
}

QList<QStringList> run_commands(bool used, const QStringList &add, bool added,
                                const QList<QStringList> &after = {})
{
    const QString iface = add.filter(QStringLiteral("=interface=")).value(0).mid(11);
    QList<QStringList> commands{{QStringLiteral("/ip/cloud/print")}};
    if (!add.filter(QStringLiteral("=name=")).isEmpty())
        commands << named_read(iface);
    else if (used)
        commands << used_read(iface);
    commands << add << after;
    if (added)
        commands << address_reads(iface) << QStringList{peers_print.first(), QStringLiteral("?interface=") + iface};
    return commands;
}

// An interface "wg0" with the given addresses ("10.0.0.1/24, fd00::1/64", each
// in its family's list; "" for none) and public key.
Setup wg0(const QString &addresses, const QString &pub = key_a,
          const QList<RouterRecord> &peers = {})
{
    return [=](RouterSim &sim) {
        RouterRecord iface{{"name", "wg0"}, {"listen-port", "51820"}};
        if (!pub.isEmpty())
            iface.insert(QStringLiteral("public-key"), pub);
        sim.add_item(demo::interfaces, iface);
        for (const QString &address : addresses.split(QStringLiteral(", "), Qt::SkipEmptyParts))
            sim.add_item(address.contains(QLatin1Char(':')) ? demo::ipv6_addresses : demo::addresses,
                         {{"address", address}, {"interface", "wg0"}});
        for (RouterRecord peer : peers) {
            peer.insert(QStringLiteral("interface"), QStringLiteral("wg0"));
            sim.add_item(demo::peers, peer);
        }
    };
}

// A configuration shown but not offered: no QR code, the label says why,
// copy and save disabled.
void verify_withheld(const MainWindow &w, const QString &reason)
{
    QVERIFY(!parts(w).conf_text->toPlainText().isEmpty());
    QVERIFY(parts(w).qr_label->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(parts(w).qr_label->text(), reason);
    QVERIFY(!parts(w).copy_btn->isEnabled());
    QVERIFY(!parts(w).save_btn->isEnabled());
}

// The boxes a run showed: those after the first `before`.
QList<SeenBox> since(const WorkflowFixture &f, int before)
{
    return f.boxes.seen().mid(before);
}

} // namespace

class TestGenerate : public QObject {
    Q_OBJECT

private slots:
    void local_only_data();
    void local_only();
    void registered_and_selected_data();
    void registered_and_selected();
    void connected_address_name_and_key_data();
    void connected_address_name_and_key();
    void refused_peer_is_still_configured();
    void a_lost_add_reply_is_looked_up();
    void a_failed_read_of_used_addresses_registers_nothing();
    void a_client_without_an_address_registers_nothing_data();
    void a_client_without_an_address_registers_nothing();
    void a_failure_stops_the_run_with_its_description_data();
    void a_failure_stops_the_run_with_its_description();
    void a_press_asks_only_for_what_it_needs_data();
    void a_press_asks_only_for_what_it_needs();
    void a_name_another_peer_has_makes_nothing_data();
    void a_name_another_peer_has_makes_nothing();
    void a_typed_address_is_used_or_refused_data();
    void a_typed_address_is_used_or_refused();
    void a_name_holding_the_comment_s_separator_is_refused();
};

void TestGenerate::local_only_data()
{
    QTest::addColumn<QString>("typed_address");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("allowed_ips");
    QTest::addColumn<QString>("address");

    QTest::newRow("the typed address, trimmed")
        << " 10.9.0.5/32 " << "1.1.1.1" << "10.9.0.0/24" << "10.9.0.5/32";
    QTest::newRow("no address: no Address line") << "" << "8.8.8.8" << "0.0.0.0/0, ::/0" << "";
    QTest::newRow("blank DNS: no DNS line; blank AllowedIPs: the default")
        << "10.9.0.5/32" << "  " << "" << "10.9.0.5/32";
}

void TestGenerate::local_only()
{
    QFETCH(QString, typed_address);
    QFETCH(QString, dns);
    QFETCH(QString, allowed_ips);
    QFETCH(QString, address);

    WorkflowFixture f;
    parts(f.w).host_input->setText(QStringLiteral(" 192.168.5.1 "));
    parts(f.w).peer_name->setText(QStringLiteral("Иван"));
    parts(f.w).peer_comment->setText(QStringLiteral("стар коментар"));
    parts(f.w).peer_allowed->setText(typed_address);
    parts(f.w).dns_input->setText(dns);
    parts(f.w).allowed_ips_input->setText(allowed_ips);

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(),
             (QList<SeenBox>{box::no_connection, address.isEmpty() ? box::done_local_without_address : box::done_local}));
    const QString priv = parts(f.w).private_key_input->text();
    QCOMPARE(priv.size(), 44);
    QCOMPARE(wg_pub_from_priv_b64(priv), std::optional<QString>(parts(f.w).peer_pub->text()));
    QCOMPARE(parts(f.w).peer_comment->text(), generated);
    QCOMPARE(parts(f.w).peer_allowed->text(), typed_address);
    QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("Иван"));
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QCOMPARE(peer_entries(f.w).size(), 0);

    const QString conf =
        expected_conf(priv, address, QString(), QStringLiteral("192.168.5.1:51820"),
                      dns.trimmed(), allowed_ips.isEmpty() ? QStringLiteral("0.0.0.0/0, ::/0") : allowed_ips);
    QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
    // Without an address the client cannot use it: not offered, and the label says why.
    QCOMPARE(parts(f.w).copy_btn->isEnabled(), !address.isEmpty());
    QCOMPARE(parts(f.w).save_btn->isEnabled(), !address.isEmpty());
    if (address.isEmpty()) {
        QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(parts(f.w).qr_label->text(), box::no_address_qr);
    } else {
        QCOMPARE(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).size(), QSize(360, 360));
        QCOMPARE(shown_qr_text(f.w), conf);
    }
    QCOMPARE(f.commands(), QList<QStringList>());
    QCOMPARE(f.sim.connections_accepted(), 0);
}

void TestGenerate::registered_and_selected_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("lose_reload_list"); // the connection drops before the reload's list read
    QTest::addColumn<QString>("iface");
    QTest::addColumn<QString>("server_pub");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("new_index"); // -1: not in the reloaded list

    QTest::newRow("new peer after the others: loaded")
        << Setup([](RouterSim &sim) { sim.load_demo(); }) << false << demo::iface << demo::iface_pub
        << "192.168.5.1:13231" << "10.8.0.4/24" << 2;
    QTest::newRow("new peer at index 0: loaded")
        << Setup([](RouterSim &sim) {
               wg0(QStringLiteral("10.0.0.1/24"))(sim);
               sim.clear_items(QStringLiteral("/ip/cloud"));
               sim.add_item(QStringLiteral("/ip/cloud"), {{"public-address", "203.0.113.7"}});
           })
        << false << "wg0" << key_a << "203.0.113.7:51820" << "10.0.0.2/24" << 0;
    QTest::newRow("new peer not found: nothing loaded")
        << Setup([](RouterSim &sim) { sim.load_demo(); }) << true << demo::iface << demo::iface_pub
        << "192.168.5.1:13231" << "10.8.0.4/24" << -1;
}

void TestGenerate::registered_and_selected()
{
    QFETCH(Setup, setup);
    QFETCH(bool, lose_reload_list);
    QFETCH(QString, iface);
    QFETCH(QString, server_pub);
    QFETCH(QString, endpoint);
    QFETCH(QString, address);
    QFETCH(int, new_index);

    WorkflowFixture f(WorkflowFixture::Content::Empty);
    setup(f.sim);
    f.connect_and_refresh();
    f.sim.clear_received();
    const int before = f.boxes.seen().size();
    parts(f.w).peer_name->setText(QStringLiteral(" Иван "));
    parts(f.w).peer_comment->setText(QStringLiteral("стар коментар"));
    QList<SeenBox> boxes{box::done_registered};
    if (lose_reload_list) {
        boxes.prepend({QMessageBox::Critical, QStringLiteral("Грешка"),
                       QStringLiteral("Неуспешно четене на peers: Connection closed by the router "
                                      "before the reply ended")});
        // The reload begins by clearing the public-key field: the next peer
        // list read is then the reload's.
        auto armed = std::make_shared<bool>(true);
        connect(parts(f.w).peer_pub, &QLineEdit::textChanged, &f.w, [&f, armed](const QString &text) {
            if (text.isEmpty() && *armed) {
                *armed = false;
                f.sim.drop_before_reply_to_next(peers_print.first());
            }
        });
    }

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(since(f, before), boxes);
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = wg_pub_from_priv_b64(priv).value_or(QString());
    QVERIFY(!pub.isEmpty());
    const QString stored = host_route(address);

    // Exactly one new peer, with the composed comment.
    const QList<RouterRecord> added = peers_with_key(f.sim, pub);
    QCOMPARE(added.size(), 1);
    const RouterRecord peer = added.first();
    QCOMPARE(peer.value(QStringLiteral("interface")), iface);
    QCOMPARE(peer.value(QStringLiteral("allowed-address")), stored);
    QCOMPARE(peer.value(QStringLiteral("comment")), tagged(address));
    QCOMPARE(peer.value(QStringLiteral("name")), QStringLiteral("Иван"));
    const QStringList add = add_command(iface, pub, address, QStringLiteral("Иван"), endpoint);
    QCOMPARE(f.commands(), run_commands(true, add, true, {address_check(add)}));

    if (new_index >= 0) {
        QCOMPARE(chosen_peer_entry(f.w), new_index);
        QCOMPARE(parts(f.w).current_peer, peer);
        QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral("Иван"));
        QCOMPARE(parts(f.w).peer_comment->text(), tagged(address));
        QCOMPARE(parts(f.w).peer_allowed->text(), stored);
        QCOMPARE(parts(f.w).peer_pub->text(), pub);
    } else {
        // A list that could not be read is not shown as empty: it has no entry at all.
        QCOMPARE(chosen_peer_entry(f.w), -1);
        QCOMPARE(peer_entries(f.w), QStringList());
        QVERIFY(parts(f.w).current_peer.isEmpty());
        QCOMPARE(parts(f.w).peer_name->text(), QStringLiteral(" Иван "));
        QCOMPARE(parts(f.w).peer_comment->text(), QString());
        QCOMPARE(parts(f.w).peer_allowed->text(), QString());
        QCOMPARE(parts(f.w).peer_pub->text(), QString());
    }
    QCOMPARE(parts(f.w).private_key_input->text(), priv);
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QVERIFY(parts(f.w).gen_btn->isEnabled());
    QVERIFY(parts(f.w).copy_btn->isEnabled());
    QVERIFY(parts(f.w).save_btn->isEnabled());

    // The configuration comes from the run's values, whatever the selection left.
    const QString conf = expected_conf(priv, address, server_pub, endpoint);
    QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
    QCOMPARE(shown_qr_text(f.w), conf);
}

void TestGenerate::connected_address_name_and_key_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("iface_addr"); // as the window shows it; "" for none
    QTest::addColumn<int>("chosen_peer"); // -1: none chosen before the run
    QTest::addColumn<QString>("typed_address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("used_read");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server_pub");
    QTest::addColumn<QList<SeenBox>>("boxes");

    const RouterRecord at_2{{"allowed-address", "10.0.0.2/32"}, {"public-key", key_b}};
    const auto refused = [](const QString &why) {
        return SeenBox{QMessageBox::Warning, QStringLiteral("Неприет адрес"),
                       why + QStringLiteral("\nНищо не беше изпратено към рутера.")};
    };
    QTest::newRow("IPv6 interface address: an IPv6 host")
        << wg0(QStringLiteral("fd00::1/64")) << "fd00::1/64" << -1 << QString() << "Иван" << true
        << "fd00::2/64" << key_a << QList<SeenBox>{box::done_registered};
    QTest::newRow("IPv6 interface address: a typed IPv4 address refused")
        << wg0(QStringLiteral("fd00::1/64")) << "fd00::1/64" << -1 << " 10.0.0.9/32 " << "Иван" << true
        << QString() << key_a
        << QList<SeenBox>{refused(QStringLiteral("Адресът 10.0.0.9 е от семейство, от което интерфейсът wg0 няма адрес."))};
    QTest::newRow("dual-stack interface: a host of each subnet")
        << wg0(QStringLiteral("10.8.0.1/24, fd00:8::1/64")) << "10.8.0.1/24, fd00:8::1/64" << -1 << QString()
        << "Иван" << true << "10.8.0.2/24, fd00:8::2/64" << key_a << QList<SeenBox>{box::done_registered};
    QTest::newRow("a typed address: the client's, with the subnet's prefix, nothing allocated")
        << wg0(QStringLiteral("10.0.0.1/28"), key_a, {at_2}) << "10.0.0.1/28" << -1 << "10.0.0.9/28" << "Иван"
        << true << "10.0.0.9/28" << key_a << QList<SeenBox>{box::done_registered};
    QTest::newRow("full subnet: a typed address outside it refused")
        << wg0(QStringLiteral("10.0.0.1/30"), key_a, {at_2}) << "10.0.0.1/30" << -1 << "10.0.0.9/32" << "Иван"
        << true << QString() << key_a
        << QList<SeenBox>{refused(QStringLiteral("Адресът 10.0.0.9 не е в подмрежата 10.0.0.0/30 на интерфейса wg0."))};
    QTest::newRow("no interface address: the note again, then the typed address")
        << wg0(QString()) << QString() << -1 << "10.0.0.9/32" << "Иван" << false << "10.0.0.9/32" << key_a
        << QList<SeenBox>{box::no_address_note, box::done_registered};
    QTest::newRow("no interface address: another peer's address typed, refused")
        << wg0(QString(), key_a,
               {{{"name", "first"}, {"public-key", "first-key"}},
                {{"name", "second"}, {"allowed-address", "10.0.0.7/32"}, {"public-key", key_b}}})
        << QString() << -1 << "10.0.0.7/32" << "Иван" << false << QString() << key_a
        << QList<SeenBox>{refused(QStringLiteral("Адресът 10.0.0.7 вече е на peer „second“."))};
    QTest::newRow("blank name: no name sent")
        << wg0(QStringLiteral("10.0.0.1/24")) << "10.0.0.1/24" << -1 << QString() << "  " << true << "10.0.0.2/24"
        << key_a << QList<SeenBox>{box::done_registered};
    QTest::newRow("interface without public key: placeholder line, no message of its own")
        << wg0(QStringLiteral("10.0.0.1/24"), QString()) << "10.0.0.1/24" << -1 << QString() << "Иван" << true
        << "10.0.0.2/24" << QString() << QList<SeenBox>{box::done_registered};
}

void TestGenerate::connected_address_name_and_key()
{
    QFETCH(Setup, setup);
    QFETCH(QString, iface_addr);
    QFETCH(int, chosen_peer);
    QFETCH(QString, typed_address);
    QFETCH(QString, name);
    QFETCH(bool, used_read);
    QFETCH(QString, address);
    QFETCH(QString, server_pub);
    QFETCH(QList<SeenBox>, boxes);

    WorkflowFixture f(WorkflowFixture::Content::Empty);
    setup(f.sim);
    f.connect_and_refresh();
    QCOMPARE(parts(f.w).iface_addr, iface_addr);
    if (!iface_addr.isEmpty())
        QCOMPARE(parts(f.w).iface_addr_lbl->text(), iface_addr);
    if (chosen_peer >= 0)
        f.choose_peer(chosen_peer);
    if (!typed_address.isEmpty())
        parts(f.w).peer_allowed->setText(typed_address);
    parts(f.w).peer_name->setText(name);
    f.sim.clear_received();
    const int before = f.boxes.seen().size();

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(since(f, before), boxes);
    if (address.isEmpty()) {
        // Refused: nothing written, no configuration.
        for (const QStringList &command : f.commands())
            QVERIFY2(command.value(0).endsWith(QLatin1String("/print")), qPrintable(command.join(' ')));
        QCOMPARE(parts(f.w).conf_text->toPlainText(), QString());
        return;
    }
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = wg_pub_from_priv_b64(priv).value_or(QString());
    const QString endpoint = QStringLiteral("192.168.5.1:51820");
    const QList<RouterRecord> added = peers_with_key(f.sim, pub);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().value(QStringLiteral("allowed-address")), host_route(address));
    QCOMPARE(added.first().value(QStringLiteral("comment")), tagged(address));
    QCOMPARE(added.first().contains(QStringLiteral("name")), !name.trimmed().isEmpty());
    const QStringList add = add_command("wg0", pub, address, name.trimmed(), endpoint);
    // Every address added is checked (an allocated one moved when taken, a typed one given up).
    QCOMPARE(f.commands(), run_commands(used_read, add, true, QList<QStringList>{address_check(add)}));
    const QString conf = expected_conf(priv, address, server_pub, endpoint);
    QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
    QCOMPARE(shown_qr_text(f.w), conf);
}

void TestGenerate::refused_peer_is_still_configured()
{
    WorkflowFixture f;
    f.connect_and_refresh();
    const QStringList list_before = peer_entries(f.w);
    f.sim.clear_received();
    f.sim.refuse_next_add(QStringLiteral("failure: peer limit reached"));
    parts(f.w).peer_comment->setText(QStringLiteral("стар коментар"));

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    // The router's reason is said.
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::registration_failed(
                                 QStringLiteral("The router refused the command: b'failure: peer limit reached'"))});
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = parts(f.w).peer_pub->text();
    QCOMPARE(wg_pub_from_priv_b64(priv), std::optional<QString>(pub));
    QCOMPARE(parts(f.w).peer_comment->text(), generated);
    QCOMPARE(parts(f.w).peer_allowed->text(), QStringLiteral("10.8.0.4/24"));
    QCOMPARE(peer_entries(f.w), list_before);
    QVERIFY(parts(f.w).current_peer.isEmpty());
    QVERIFY(parts(f.w).update_btn->isEnabled());
    QCOMPARE(f.sim.items(demo::peers).size(), 2);
    // Refused for another reason than a taken address: one add only, after
    // it the read that tells.
    QCOMPARE(f.commands(),
             run_commands(true,
                          add_command(demo::iface, pub, QStringLiteral("10.8.0.4/24"), QString(),
                                      QStringLiteral("192.168.5.1:13231")),
                          false,
                          {{peers_print.first(), QStringLiteral("?interface=") + demo::iface,
                            QStringLiteral("=.proplist=.id,interface,allowed-address")}}));
    const QString conf = expected_conf(priv, QStringLiteral("10.8.0.4/24"), demo::iface_pub,
                                       QStringLiteral("192.168.5.1:13231"));
    QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
    verify_withheld(f.w, box::not_registered_qr);

    // Registered with the save, as the box says: then it is offered.
    QTest::mouseClick(parts(f.w).update_btn, Qt::LeftButton);
    QCOMPARE(f.boxes.seen().mid(1), QList<SeenBox>{box::created});
    QCOMPARE(peers_with_key(f.sim, pub).size(), 1);
    QCOMPARE(shown_qr_text(f.w), conf);
    QVERIFY(parts(f.w).copy_btn->isEnabled());
    QVERIFY(parts(f.w).save_btn->isEnabled());
}

// The router takes the peer and goes away before it answers. The add is not
// sent again: the peer list, read on a new connection, shows the peer, and the
// run goes on as after an answered add.
void TestGenerate::a_lost_add_reply_is_looked_up()
{
    WorkflowFixture f;
    f.connect_and_refresh();
    f.sim.clear_received();
    f.sim.drop_before_reply_to_next(QStringLiteral("/interface/wireguard/peers/add"));

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::done_registered});
    QCOMPARE(f.sim.connections_accepted(), 2);
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = parts(f.w).peer_pub->text();
    const QList<RouterRecord> added = peers_with_key(f.sim, pub);
    QCOMPARE(added.size(), 1);
    QCOMPARE(parts(f.w).current_peer, added.first());
    QCOMPARE(chosen_peer_entry(f.w), 2);
    QCOMPARE(parts(f.w).peer_allowed->text(), QStringLiteral("10.8.0.4/32"));
    // The read that finds the peer after the add is the look-up by its key, on
    // the new connection.
    const QStringList add = add_command(demo::iface, pub, QStringLiteral("10.8.0.4/24"), QString(),
                                        QStringLiteral("192.168.5.1:13231"));
    QCOMPARE(f.commands(),
             run_commands(true, add, true,
                          {{peers_print.first(), QStringLiteral("?public-key=") + pub}, address_check(add)}));
    QCOMPARE(shown_qr_text(f.w), expected_conf(priv, QStringLiteral("10.8.0.4/24"),
                                               demo::iface_pub,
                                               QStringLiteral("192.168.5.1:13231")));
}

// Addresses are never handed out from a list of used ones that could not be
// read: nothing is allocated or added, the final text says why, and the keys
// and configuration are shown all the same.
void TestGenerate::a_failed_read_of_used_addresses_registers_nothing()
{
    WorkflowFixture f;
    f.connect_and_refresh();
    f.sim.clear_received();
    f.sim.fatal_next(QStringLiteral("out of memory"), peers_print.first());

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::registration_failed(QStringLiteral(
                                 "The router ended the session (!fatal): b'out of memory'"))});
    QCOMPARE(f.commands(), (QList<QStringList>{{QStringLiteral("/ip/cloud/print")}, used_read(demo::iface)}));
    QCOMPARE(f.sim.items(demo::peers).size(), 2);
    QCOMPARE(parts(f.w).peer_allowed->text(), QString());
    QVERIFY(parts(f.w).current_peer.isEmpty());
    const QString priv = parts(f.w).private_key_input->text();
    QCOMPARE(wg_pub_from_priv_b64(priv), std::optional<QString>(parts(f.w).peer_pub->text()));
    const QString conf = expected_conf(priv, QString(), demo::iface_pub,
                                       QStringLiteral("192.168.5.1:13231"));
    QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
    verify_withheld(f.w, box::not_registered_qr);
    QVERIFY(parts(f.w).update_btn->isEnabled());
}

// No free address and none typed: a peer without an address would route
// nothing, so none is added; the keys and configuration are shown all the same.
void TestGenerate::a_client_without_an_address_registers_nothing_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QList<SeenBox>>("boxes");
    const RouterRecord at_2{{"allowed-address", "10.0.0.2/32"}, {"public-key", key_b}};
    QTest::newRow("full subnet")
        << wg0(QStringLiteral("10.0.0.1/30"), key_a, {at_2})
        << QList<SeenBox>{box::registration_failed(QStringLiteral("no free address left in 10.0.0.1/30"))};
    QTest::newRow("no interface address")
        << wg0(QString())
        << QList<SeenBox>{box::registration_failed(QStringLiteral("the client has no address"))};
}

void TestGenerate::a_client_without_an_address_registers_nothing()
{
    QFETCH(Setup, setup);
    QFETCH(QList<SeenBox>, boxes);
    WorkflowFixture f(WorkflowFixture::Content::Empty);
    setup(f.sim);
    f.connect_and_refresh();
    const int peers = f.sim.items(QStringLiteral("/interface/wireguard/peers")).size();
    const int before = f.boxes.seen().size();

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(since(f, before), boxes);
    QCOMPARE(f.sim.items(QStringLiteral("/interface/wireguard/peers")).size(), peers);
    QVERIFY(parts(f.w).current_peer.isEmpty());
    const QString priv = parts(f.w).private_key_input->text();
    QCOMPARE(wg_pub_from_priv_b64(priv), std::optional<QString>(parts(f.w).peer_pub->text()));
    verify_withheld(f.w, box::not_registered_qr);
}

void TestGenerate::a_failure_stops_the_run_with_its_description_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected: the registered peer stays") << true;
    QTest::newRow("local") << false;
}

void TestGenerate::a_failure_stops_the_run_with_its_description()
{
    QFETCH(bool, connected);

    WorkflowFixture f;
    if (connected)
        f.connect_and_refresh();
    else
        parts(f.w).peer_allowed->setText(QStringLiteral("10.9.0.5/32")); // a code is made only with one
    // More than a QR symbol holds.
    // Addresses alone, as many as make the text too long for a QR code.
    parts(f.w).dns_input->setText(QStringLiteral("10.0.0.1, ").repeated(300) + QStringLiteral("10.0.0.1"));

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    const SeenBox failed{QMessageBox::Critical, QStringLiteral("Грешка"),
                         system_error(ERANGE)};
    QCOMPARE(f.boxes.seen(),
             connected ? QList<SeenBox>{failed} : (QList<SeenBox>{box::no_connection, failed}));
    const QString priv = parts(f.w).private_key_input->text();
    const QString pub = wg_pub_from_priv_b64(priv).value_or(QString());
    QVERIFY(!pub.isEmpty());
    QCOMPARE(peers_with_key(f.sim, pub).size(), connected ? 1 : 0);
    // The editor took the text before the image failed.
    QVERIFY(parts(f.w).conf_text->toPlainText().contains(QStringLiteral("PrivateKey = ") + priv));
    QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(parts(f.w).qr_label->text(), QStringLiteral("Няма QR код: ") + system_error(ERANGE));
    QVERIFY(parts(f.w).gen_btn->isEnabled());
}


void TestGenerate::a_press_asks_only_for_what_it_needs_data()
{
    QTest::addColumn<Setup>("arm");
    QTest::newRow("added") << Setup([](RouterSim &) {});
    QTest::newRow("the add's reply lost")
        << Setup([](RouterSim &sim) { sim.drop_before_reply_to_next(QStringLiteral("/interface/wireguard/peers/add")); });
    QTest::newRow("the add refused")
        << Setup([](RouterSim &sim) { sim.refuse_next_add(QStringLiteral("failure: peer limit reached")); });
    QTest::newRow("the first free address routed by another peer's range")
        << Setup([](RouterSim &sim) {
               sim.add_item(demo::peers, {{"interface", demo::iface}, {"allowed-address", "10.8.0.4/31"}});
           });
}

// A router may hold thousands of peers: a press never prints the whole list,
// and prints peers at most four times, the check after the add included.
void TestGenerate::a_press_asks_only_for_what_it_needs()
{
    QFETCH(Setup, arm);
    WorkflowFixture f;
    f.connect_and_refresh();
    f.sim.clear_received();
    arm(f.sim);

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QVERIFY(!f.boxes.seen().isEmpty());
    const RouterSim::PeerPrints prints = f.sim.peer_prints();
    QCOMPARE(prints.full, 0);
    QVERIFY2(prints.all >= 1 && prints.all <= 4, qPrintable(QString::number(prints.all)));
}

void TestGenerate::a_name_another_peer_has_makes_nothing_data()
{
    QTest::addColumn<bool>("peer_names");
    QTest::newRow("the peer's own name") << true;
    QTest::newRow("a router without peer names: the name in the comment") << false;
}

// A generation once made a second "phone": now the name is refused with a box,
// before any key, configuration or peer is made.
void TestGenerate::a_name_another_peer_has_makes_nothing()
{
    QFETCH(bool, peer_names);
    RouterSim::Options options;
    options.peer_names = peer_names;
    WorkflowFixture f(WorkflowFixture::Content::Empty, options);
    RouterRecord phone{{"public-key", key_b}, {"allowed-address", "10.8.0.3/32"}};
    if (peer_names)
        phone.insert(QStringLiteral("name"), QStringLiteral("phone"));
    else
        phone.insert(QStringLiteral("comment"), QStringLiteral("phone | ") + generated);
    wg0(QStringLiteral("10.8.0.1/24"), key_a, {phone})(f.sim);
    f.connect_and_refresh();
    parts(f.w).peer_name->setText(QStringLiteral("phone"));
    const QString comment = parts(f.w).peer_comment->text();
    const QList<RouterRecord> before = f.sim.items(demo::peers);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(),
             (QList<SeenBox>{{QMessageBox::Warning, QStringLiteral("Заето име"),
                              QStringLiteral("На интерфейса wg0 вече има peer с име „phone“. Изберете друго "
                                             "име; нищо не беше изпратено към рутера.")}}));
    QCOMPARE(f.sim.items(demo::peers), before);
    for (const QStringList &command : f.commands())
        QVERIFY2(command.value(0).endsWith(QLatin1String("/print")), qPrintable(command.join(' ')));
    QCOMPARE(parts(f.w).private_key_input->text(), QString());
    QCOMPARE(parts(f.w).peer_comment->text(), comment);
    QCOMPARE(parts(f.w).conf_text->toPlainText(), QString());
    QVERIFY(!parts(f.w).copy_btn->isEnabled());
}

void TestGenerate::a_typed_address_is_used_or_refused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("why"); // the refusal box's reason; "" when the typed address is used
    const QString dns = QStringLiteral("10.8.0.1");
    QTest::newRow("a free host: the client's") << "10.8.0.20" << dns << "";
    QTest::newRow("outside the subnet")
        << "10.9.0.5" << dns << "Адресът 10.9.0.5 не е в подмрежата 10.8.0.0/24 на интерфейса wg0.";
    QTest::newRow("the router's own")
        << "10.8.0.1" << dns << "Адресът 10.8.0.1 е (или съдържа) собствения адрес на рутера в 10.8.0.0/24.";
    QTest::newRow("another peer's") << "10.8.0.3" << dns << "Адресът 10.8.0.3 вече е на peer „phone“.";
    QTest::newRow("inside a network another peer routes")
        << "10.8.0.9" << dns << "Адресът 10.8.0.9 се припокрива с 10.8.0.8/29, която peer „gw“ маршрутизира.";
    QTest::newRow("not an address") << "banana" << dns << "„banana“ не е IPv4 или IPv6 адрес или мрежа.";
    QTest::newRow("DNS that is no server")
        << "" << "not a dns server; 999.1.1.1" << "„not a dns server; 999.1.1.1“ в полето DNS не е IPv4 или IPv6 адрес.";
    QTest::newRow("a search domain among the DNS servers")
        << "" << "10.8.0.1, corp.example.org" << "„corp.example.org“ в полето DNS не е IPv4 или IPv6 адрес.";
}

// "Назначен Адрес:" was ignored while the box said "Готово": the next free
// address was taken instead. Now it is the client's, or refused with a box;
// so is a DNS field the configuration and the router could not both hold.
void TestGenerate::a_typed_address_is_used_or_refused()
{
    QFETCH(QString, typed);
    QFETCH(QString, dns);
    QFETCH(QString, why);
    WorkflowFixture f(WorkflowFixture::Content::Empty);
    const RouterRecord phone{{"name", "phone"}, {"public-key", key_b}, {"allowed-address", "10.8.0.3/32"}};
    const RouterRecord gw{{"name", "gw"}, {"public-key", wg_generate_keypair().pub_b64},
                          {"allowed-address", "10.8.0.4/32,10.8.0.8/29"}};
    wg0(QStringLiteral("10.8.0.1/24"), key_a, {phone, gw})(f.sim);
    f.connect_and_refresh();
    parts(f.w).peer_name->setText(QStringLiteral("desk"));
    parts(f.w).peer_allowed->setText(typed);
    parts(f.w).dns_input->setText(dns);
    const QList<RouterRecord> before = f.sim.items(demo::peers);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    if (why.isEmpty()) {
        QCOMPARE(f.sim.items(demo::peers).size(), before.size() + 1);
        QCOMPARE(f.sim.items(demo::peers).last().value("allowed-address"), QStringLiteral("10.8.0.20/32"));
        QVERIFY(parts(f.w).conf_text->toPlainText().contains(QStringLiteral("Address = 10.8.0.20/24")));
        QCOMPARE(f.boxes.seen().last().title, QStringLiteral("Готово"));
        return;
    }
    const QString title = typed.isEmpty() ? QStringLiteral("Неприета стойност") : QStringLiteral("Неприет адрес");
    QCOMPARE(f.boxes.seen(), (QList<SeenBox>{{QMessageBox::Warning, title,
                                              why + QStringLiteral("\nНищо не беше изпратено към рутера.")}}));
    QCOMPARE(f.sim.items(demo::peers), before);
    for (const QStringList &command : f.commands())
        QVERIFY2(command.value(0).endsWith(QLatin1String("/print")), qPrintable(command.join(' ')));
    QCOMPARE(parts(f.w).conf_text->toPlainText(), QString());
    QCOMPARE(parts(f.w).peer_allowed->text(), typed);
}

// Where names are kept first in the comment, "a | b" would be read back as
// "a": the window refuses it as the command line does.
void TestGenerate::a_name_holding_the_comment_s_separator_is_refused()
{
    RouterSim::Options options;
    options.peer_names = false;
    WorkflowFixture f(WorkflowFixture::Content::Empty, options);
    const RouterRecord phone{{"comment", QStringLiteral("phone | ") + generated}, {"public-key", key_b},
                             {"allowed-address", "10.8.0.3/32"}};
    wg0(QStringLiteral("10.8.0.1/24"), key_a, {phone})(f.sim);
    f.connect_and_refresh();
    parts(f.w).peer_name->setText(QStringLiteral("a | b"));
    const QList<RouterRecord> before = f.sim.items(demo::peers);
    f.sim.clear_received();

    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(),
             (QList<SeenBox>{{QMessageBox::Warning, QStringLiteral("Неприета стойност"),
                              QStringLiteral("Името „a | b“ съдържа „|“, който на този рутер отделя името в "
                                             "коментара.\nНищо не беше изпратено към рутера.")}}));
    QCOMPARE(f.sim.items(demo::peers), before);
    for (const QStringList &command : f.commands())
        QVERIFY2(command.value(0).endsWith(QLatin1String("/print")), qPrintable(command.join(' ')));
    QCOMPARE(parts(f.w).conf_text->toPlainText(), QString());
}

QTEST_MAIN(TestGenerate)
#include "tst_generate.moc"

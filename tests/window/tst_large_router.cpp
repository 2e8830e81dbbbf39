// The window on a large router: 20 interfaces, 5,000 peers on one of them in
// a shuffled order, a few with several addresses. Refresh, choosing an
// interface, generating a client and updating a peer far down the list must
// stay exact at that size. Their speed is measured by bench/bench_window.

#include "large_router.h"
#include "workflow_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Each of the other 19 interfaces holds two peers, so the router lists 5,000 + 2 × 19 = 5,038
// peers before any test adds one.
constexpr int interface_count = 20;
constexpr int peer_count = 5000;

// The full key of wg00; the combo shows only its first eight characters, "CAM2jLct", followed by
// an ellipsis.
const QString wg00_pub = QStringLiteral("CAM2jLct0P6gk3j6tGVUojYz06xO8ZhLfO4nVaEe+hE=");
// The entry that follows every listed peer, so its index equals the number of peers on the chosen
// interface.
const QString new_entry = QStringLiteral("<Създай нов peer>");
const QString tag = QStringLiteral("Клиентско устройство с IP: ");

// The router's order is a fixed shuffle: these are its first and last peers of
// wg00, neither the lowest nor the highest address.
const QString first_peer_label = QStringLiteral(
    "client-4583 | Клиентско устройство с IP: 10.20.17.233 | 10.20.17.233/32 | tc8ACbA2…");
// An entry reads name, comment parts, allowed addresses and the key's first eight characters with
// an ellipsis, joined by " | "; this one has an extra comment part, "Лаптоп", before the tag.
const QString last_peer_label = QStringLiteral(
    "client-4711 | Лаптоп | Клиентско устройство с IP: 10.20.18.105 | 10.20.18.105/32 | QQ0091yk…");


// The names at the front of the peer entries, sorted.
QStringList sorted_names(const QStringList &labels)
{
    // Keeps the text before the first " | " of each entry; an entry without a separator gives its
    // whole text. Sorting makes the result independent of the router's shuffled order.
    QStringList names;
    for (const QString &label : labels)
        names << label.section(QStringLiteral(" | "), 0, 0);
    names.sort();
    return names;
}


} // namespace

// Each slot gets a fresh fixture from init() and loses it in cleanup(), so no test sees another's
// router changes.
class TestLargeRouter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refresh_lists_every_interface_and_peer();
    void choosing_another_interface_and_back_data();
    void choosing_another_interface_and_back();
    void generation_takes_the_next_free_address();
    void update_of_a_peer_near_the_end();

private:
    // A window connected to the large router and refreshed, for each test.
    std::unique_ptr<WorkflowFixture> f;
};

// Qt Test calls this before every test function and every data row, so the 5,000 peers are loaded
// and refreshed anew each time.
void TestLargeRouter::init()
{
    f = std::make_unique<WorkflowFixture>(WorkflowFixture::Content::Empty);
    // The router must be filled before the refresh, or the window would list an empty router.
    load_large_router(f->sim, interface_count, peer_count);
    f->connect_and_refresh();
    // The sim's record of what it received starts empty, so checks on commands see only the test's
    // own.
    f->sim.clear_received();
}

// Destroys the window and the sim before the next init() builds new ones.
void TestLargeRouter::cleanup()
{
    f.reset();
}

void TestLargeRouter::refresh_lists_every_interface_and_peer()
{
    const MainWindow &w = f->w;
    // The refresh at this size must not raise any message box.
    QCOMPARE(f->boxes.seen(), QList<SeenBox>());

    QCOMPARE(parts(w).iface_combo->count(), interface_count);
    // Ports run from 13231 for wg00 to 13250 for wg19, one per interface.
    QCOMPARE(parts(w).iface_combo->itemText(0), QStringLiteral("wg00  |  CAM2jLct…  |  13231"));
    QCOMPARE(parts(w).iface_combo->itemText(19), QStringLiteral("wg19  |  14g5sSqm…  |  13250"));
    QCOMPARE(parts(w).iface_combo->currentIndex(), 0);
    QCOMPARE(parts(w).iface_name_lbl->text(), large::big_iface);
    QCOMPARE(parts(w).iface_pub_lbl->text(), wg00_pub);
    QCOMPARE(parts(w).iface_port_lbl->text(), QStringLiteral("13231"));
    QCOMPARE(parts(w).iface_addr_lbl->text(), large::big_iface_addr);
    QCOMPARE(parts(w).iface_addr, large::big_iface_addr);

    // Every peer of wg00 once, no peer of another interface, the new-peer entry last.
    QCOMPARE(peer_entries(w).size(), peer_count + 1);
    QVERIFY(parts(w).peer_table->isEnabled());
    // After a refresh no entry is chosen, and the current peer stays empty.
    QCOMPARE(chosen_peer_entry(w), -1);
    QCOMPARE(peer_entries(w).value(0), first_peer_label);
    QCOMPARE(peer_entries(w).value(peer_count - 1), last_peer_label);
    QCOMPARE(peer_entries(w).value(peer_count), new_entry);
    QStringList expected_names;
    // arg(n, 4, 10, '0') pads to four digits, e.g. 7 gives "client-0007", so string sorting
    // matches numeric order and the list compares directly with sorted_names.
    for (int n = 0; n < peer_count; ++n)
        expected_names << QStringLiteral("client-%1").arg(n, 4, 10, QLatin1Char('0'));
    // mid(0, peer_count) leaves out the new-peer entry at the end.
    QCOMPARE(sorted_names(peer_entries(w).mid(0, peer_count)), expected_names);
    QVERIFY(parts(w).current_peer.isEmpty());

    // A peer's several addresses are shown as the router lists them.
    QCOMPARE(peer_entries(w).filter(QStringLiteral(",fd20::")).size(), 5);
    // Only a prefix is matched, because the entry ends with the key; any_of is used because the
    // shuffle fixes no position for client-2500.
    const QString several = QStringLiteral("client-2500 | Лаптоп | ") + tag
                            + QStringLiteral("10.20.9.198 | 10.20.9.198/32,10.20.19.138/32 | ");
    const QStringList listed = peer_entries(w);
    QVERIFY(std::any_of(listed.cbegin(), listed.cend(),
                        [&](const QString &entry) { return entry.startsWith(several); }));
}

void TestLargeRouter::choosing_another_interface_and_back_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("address");

    QTest::newRow("the second interface") << 1 << "wg01" << "13232" << "10.21.1.1/24";
    QTest::newRow("the last interface") << 19 << "wg19" << "13250" << "10.21.19.1/24";
}

// Another interface lists its two peers, site<nn>-a and site<nn>-b; name.mid(2) turns "wg19" into
// "19", giving "site19".
void TestLargeRouter::choosing_another_interface_and_back()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(QString, address);
    MainWindow &w = f->w;

    f->choose_iface(index);

    QCOMPARE(parts(w).interface_name, name);
    QCOMPARE(parts(w).iface_name_lbl->text(), name);
    QCOMPARE(parts(w).iface_port_lbl->text(), port);
    QCOMPARE(parts(w).iface_addr, address);
    QCOMPARE(parts(w).iface_addr_lbl->text(), address);
    // Two peers plus the new-peer entry.
    QCOMPARE(peer_entries(w).size(), 3);
    QCOMPARE(peer_entries(w).value(2), new_entry);
    const QString site = QStringLiteral("site") + name.mid(2);
    QCOMPARE(sorted_names(peer_entries(w).mid(0, 2)),
             (QStringList{site + QStringLiteral("-a"), site + QStringLiteral("-b")}));

    // Switching back checks that the 5,001 entries are rebuilt in the same order, not left over
    // from the small interface.
    f->choose_iface(0);

    QCOMPARE(parts(w).interface_name, large::big_iface);
    QCOMPARE(parts(w).iface_pub_lbl->text(), wg00_pub);
    QCOMPARE(parts(w).iface_addr_lbl->text(), large::big_iface_addr);
    QCOMPARE(peer_entries(w).size(), peer_count + 1);
    QCOMPARE(peer_entries(w).value(0), first_peer_label);
    QCOMPARE(peer_entries(w).value(peer_count - 1), last_peer_label);
    QVERIFY(parts(w).current_peer.isEmpty());
    // Generation must be available again with no peer chosen.
    QVERIFY(parts(w).gen_btn->isEnabled());
    QCOMPARE(f->boxes.seen(), QList<SeenBox>());
}

void TestLargeRouter::generation_takes_the_next_free_address()
{
    // 10.20.0.2 to 10.20.19.137 are the 5,000 peers' and 10.20.19.138 the
    // second address of one of them; the second run must skip the first's.
    const QStringList addresses{QStringLiteral("10.20.19.139"), QStringLiteral("10.20.19.140")};
    MainWindow &w = f->w;

    // The second run must skip the address the first run took.
    for (int run = 0; run < addresses.size(); ++run) {
        const QString ip = addresses[run];
        // The client configuration carries the address with /16, while the router stores it as
        // /32.
        const QString cidr = ip + QStringLiteral("/16");
        const QString host = ip + QStringLiteral("/32"); // what the router holds
        const QString comment = QStringLiteral("Генериран от Peerloom | ") + tag + ip;

        // Only the boxes raised by this run are compared.
        const int before = f->boxes.seen().size();
        const QList<SeenBox> given_up = give_up_unkept(*f);
        QTest::mouseClick(parts(w).gen_btn, Qt::LeftButton);

        QCOMPARE(f->boxes.seen().mid(before), given_up + QList<SeenBox>{box::done_registered});
        const QString pub = parts(w).peer_pub->text();
        const QList<RouterRecord> added = peers_with_key(f->sim, pub);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().value(QStringLiteral("interface")), large::big_iface);
        QCOMPARE(added.first().value(QStringLiteral("allowed-address")), host);
        QCOMPARE(added.first().value(QStringLiteral("comment")), comment);

        // The reloaded list holds the new peer after the others, and its entry is chosen.
        const int entry = peer_count + run;
        QCOMPARE(peer_entries(w).size(), entry + 2);
        QCOMPARE(chosen_peer_entry(w), entry);
        // The generated peer has no name, so the entry starts with "<без име>"; U+2026 is the
        // ellipsis after the key's first eight characters.
        QCOMPARE(peer_entries(w).value(entry), QStringLiteral("<без име> | ") + comment
                                                   + QStringLiteral(" | ") + host
                                                   + QStringLiteral(" | ") + pub.left(8)
                                                   + QChar(0x2026));
        QCOMPARE(parts(w).current_peer, added.first());
        QCOMPARE(parts(w).peer_allowed->text(), host);
        QCOMPARE(parts(w).peer_comment->text(), comment);
        QVERIFY(parts(w).update_btn->isEnabled());

        const QString conf = parts(w).conf_text->toPlainText();
        QVERIFY2(conf.contains(QStringLiteral("\nAddress = ") + cidr + QLatin1Char('\n')),
                 qPrintable(conf));
        QVERIFY2(conf.contains(QStringLiteral("\nPublicKey = ") + wg00_pub + QLatin1Char('\n')),
                 qPrintable(conf));
        // The endpoint uses wg00's port.
        QVERIFY2(conf.contains(QStringLiteral("\nEndpoint = 203.0.113.20:13231\n")),
                 qPrintable(conf));
        QCOMPARE(shown_qr_text(w), conf);
    }
    // 5,038 peers plus the two generated gives 5,040.
    QCOMPARE(f->sim.items(demo::peers).size(),
             peer_count + 2 * (interface_count - 1) + addresses.size());
}

void TestLargeRouter::update_of_a_peer_near_the_end()
{
    MainWindow &w = f->w;
    // Index 4,997, the third entry from the end, holds client-3837 in the fixed shuffle.
    const int entry = peer_count - 3;
    const RouterRecord before = as_read(parts(w).peer_model->listed(entry));
    QCOMPARE(before.value(QStringLiteral("name")), QStringLiteral("client-3837"));
    const QString id = before.value(QStringLiteral(".id"));

    f->choose_peer(entry);

    QCOMPARE(parts(w).current_peer, before);
    QCOMPARE(parts(w).peer_name->text(), QStringLiteral("client-3837"));
    QCOMPARE(parts(w).peer_comment->text(), QStringLiteral("Телефон | ") + tag + QStringLiteral("10.20.14.255"));
    QCOMPARE(parts(w).peer_allowed->text(), QStringLiteral("10.20.14.255/32"));

    // The peer's own key: the save updates it in place.
    parts(w).private_key_input->setText(large_peer_private_key(3837));
    parts(w).peer_name->setText(QStringLiteral("tablet-3837"));
    parts(w).peer_comment->setText(QStringLiteral("Таблет"));
    // The field takes /16; the router stores /32 and the QR code keeps /16.
    parts(w).peer_allowed->setText(QStringLiteral("10.20.19.200/16"));
    QTest::mouseClick(parts(w).update_btn, Qt::LeftButton);

    QCOMPARE(f->boxes.seen(), QList<SeenBox>{box::updated});
    const QString comment = QStringLiteral("Таблет | ") + tag + QStringLiteral("10.20.19.200");
    const QList<RouterRecord> stored = peers_with_key(f->sim, before.value(QStringLiteral("public-key")));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().value(QStringLiteral(".id")), id);
    QCOMPARE(stored.first().value(QStringLiteral("name")), QStringLiteral("tablet-3837"));
    QCOMPARE(stored.first().value(QStringLiteral("comment")), comment);
    QCOMPARE(stored.first().value(QStringLiteral("allowed-address")), QStringLiteral("10.20.19.200/32"));
    // The count stays at 5,038: nothing is added or removed.
    QCOMPARE(f->sim.items(demo::peers).size(), peer_count + 2 * (interface_count - 1));
    QList<QStringList> sets;
    // Exactly one peers/set command must be sent, and it must name the peer by its .id.
    for (const QStringList &command : f->commands())
        if (command.value(0) == QLatin1String("/interface/wireguard/peers/set"))
            sets << command;
    QCOMPARE(sets.size(), 1);
    QVERIFY2(sets.first().contains(QStringLiteral("=.id=") + id), qPrintable(sets.first().join(QLatin1Char(' '))));

    QCOMPARE(parts(w).current_peer, stored.first());
    QCOMPARE(parts(w).peer_comment->text(), comment);
    QCOMPARE(parts(w).peer_allowed->text(), QStringLiteral("10.20.19.200/32"));
    QVERIFY(shown_qr_text(w).contains(QStringLiteral("\nAddress = 10.20.19.200/16\n")));
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestLargeRouter)
#include "tst_large_router.moc"

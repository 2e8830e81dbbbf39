// Several peers at once through the real window on the simulated router: the
// rows selected in the table go to the window as one group, which enables,
// disables or removes them with one question and one progress, shows what
// was done in the rows and the loaded peer, and names in one box each peer
// that was not, and why. New keys load their peer first.

#include "peer_form.h"
#include "peer_list.h"
#include "workflow_fixture.h"

#include <QItemSelectionModel>
#include <QtTest>

#include <functional>

namespace {

// The demo's laptop and phone, a tablet, and a disabled desk, listed in the
// window; `brief`: time-outs of a second, for a router that stops answering.
struct GroupFixture : WorkflowFixture {
    explicit GroupFixture(bool brief = false)
    {
        sim.add_item(demo::peers, RouterSim::new_peer({{"interface", demo::iface}, {"name", "tablet"},
                                                       {"allowed-address", "10.8.0.4/32"},
                                                       {"public-key", "tAbLeT0000000000000000000000000000000000000="}}));
        sim.add_item(demo::peers, RouterSim::new_peer({{"interface", demo::iface}, {"name", "desk"},
                                                       {"allowed-address", "10.8.0.5/32"}, {"disabled", "true"},
                                                       {"public-key", "dEsK000000000000000000000000000000000000000="}}));
        parts(w).status_timer->stop(); // nothing but the group talks to the router
        if (brief)
            parts(w).router_link->set_timeouts(Timeouts{1000, 1000, 1000});
        connect_and_refresh();
    }

    PeerList *list() const { return w.findChild<PeerList *>(); }
    PeerForm *form() const { return w.findChild<PeerForm *>(); }

    int source_row(const QString &name) const
    {
        for (int row = 0; row < parts(w).peer_model->rowCount(); ++row)
            if (parts(w).peer_model->listed(row).name == name)
                return row;
        return -1;
    }

    // The rows of `names` selected in the table, as a user's Ctrl+clicks
    // leave them; their peers in the table's order, as the list hands them on.
    QList<WgPeer> select(const QStringList &names) const
    {
        QItemSelectionModel *selection = parts(w).peer_table->selectionModel();
        QItemSelection rows;
        for (const QString &name : names) {
            const QModelIndex shown = parts(w).peer_filter->mapFromSource(parts(w).peer_model->index(source_row(name), 0));
            rows.select(shown, shown);
        }
        selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QList<WgPeer> peers;
        for (int row = 0; row < parts(w).peer_filter->rowCount(); ++row)
            if (selection->isRowSelected(row, QModelIndex()))
                peers << parts(w).peer_model->listed(parts(w).peer_filter->mapToSource(parts(w).peer_filter->index(row, 0)).row());
        return peers;
    }

    // "name" for each row of the table, "name (disabled)" for a disabled one, in the router's order.
    QStringList rows() const
    {
        QStringList shown;
        for (int row = 0; row < parts(w).peer_model->rowCount(); ++row) {
            const WgPeer &peer = parts(w).peer_model->listed(row);
            shown << peer.name + (peer.disabled ? QStringLiteral(" (disabled)") : QString());
        }
        return shown;
    }

    // The same of what the router holds.
    QStringList held() const
    {
        QStringList names;
        for (const RouterRecord &peer : sim.items(demo::peers))
            names << peer.value("name") + (peer.value("disabled") == "true" ? QStringLiteral(" (disabled)") : QString());
        return names;
    }

    int writes() const
    {
        int n = 0;
        for (const QStringList &words : commands())
            n += words.value(0).endsWith(QLatin1String("/set")) || words.value(0).endsWith(QLatin1String("/remove"));
        return n;
    }

    QString id_of(const QString &name) const
    {
        for (const RouterRecord &peer : sim.items(demo::peers))
            if (peer.value("name") == name)
                return peer.value(".id");
        return QString();
    }
};

using Setup = std::function<void(GroupFixture &)>;

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestPeerGroupWindow : public QObject {
    Q_OBJECT

private slots:
    void acts_on_the_selected_peers_data();
    void acts_on_the_selected_peers();
    void new_keys_load_their_peer_first();
};

void TestPeerGroupWindow::acts_on_the_selected_peers_data()
{
    QTest::addColumn<bool>("brief");
    QTest::addColumn<Setup>("setup"); // after the peers were listed
    QTest::addColumn<PeerList::Action>("action");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("answer");   // to the removal's question: "No", "Yes"; "" for none
    QTest::addColumn<QStringList>("after"); // what the rows show after, and the router holds
    QTest::addColumn<QString>("gone");      // but this one, removed meanwhile: its row stays until a read
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("summary");  // the failure box's text up to its list; "" for no box
    QTest::addColumn<QStringList>("failed"); // each line of its list starts with one of these, in order

    const Setup none = [](GroupFixture &) {};
    const QStringList before{"laptop", "phone", "tablet", "desk (disabled)"};
    const QStringList three{"laptop", "phone", "tablet"};
    QTest::newRow("disable three") << false << none << PeerList::Action::Disable << three << ""
                                   << QStringList{"laptop (disabled)", "phone (disabled)", "tablet (disabled)",
                                                  "desk (disabled)"}
                                   << "" << 3 << "" << QStringList{};
    QTest::newRow("enable two, one enabled already")
        << false << none << PeerList::Action::Enable << QStringList{"desk", "laptop"} << ""
        << QStringList{"laptop", "phone", "tablet", "desk"} << "" << 1 << "" << QStringList{};
    QTest::newRow("remove three, answered No") << false << none << PeerList::Action::Remove << three << "No" << before
                                               << "" << 0 << "" << QStringList{};
    QTest::newRow("remove two, answered Yes")
        << false << none << PeerList::Action::Remove << QStringList{"phone", "desk"} << "Yes"
        << QStringList{"laptop", "tablet"} << "" << 2 << "" << QStringList{};
    // Another administrator removed the phone after the list was read.
    QTest::newRow("disable three, one gone meanwhile")
        << false << Setup([](GroupFixture &f) { QVERIFY(f.sim.remove_item(demo::peers, f.id_of("phone"))); })
        << PeerList::Action::Disable << three << ""
        << QStringList{"laptop (disabled)", "phone", "tablet (disabled)", "desk (disabled)"} << "phone" << 3
        << "Не успях да изключа 1 от 3 peers:" << QStringList{"„phone“: "};
    QTest::newRow("remove two, the router refuses the first")
        << false << Setup([](GroupFixture &f) { f.sim.refuse_next_remove("failure: in use"); })
        << PeerList::Action::Remove << QStringList{"laptop", "tablet"} << "Yes" << QStringList{"laptop", "phone", "desk (disabled)"}
        << "" << 2 << "Не успях да премахна 1 от 2 peers:" << QStringList{"„laptop“: "};
    // The first peer is disabled; the router then answers nothing more.
    QTest::newRow("disable four, the router falls silent")
        << true << Setup([](GroupFixture &f) { f.sim.go_silent_after(2); }) << PeerList::Action::Disable
        << QStringList{"laptop", "phone", "tablet", "desk"} << ""
        << QStringList{"laptop (disabled)", "phone", "tablet", "desk (disabled)"} << "" << 2
        << "Не успях да изключа 3 от 4 peers:"
        << QStringList{"„phone“: ", "„tablet“: ", "„desk“: не беше опитан, връзката с рутера прекъсна"};
}

void TestPeerGroupWindow::acts_on_the_selected_peers()
{
    QFETCH(bool, brief);
    QFETCH(Setup, setup);
    QFETCH(PeerList::Action, action);
    QFETCH(QStringList, selected);
    QFETCH(QString, answer);
    QFETCH(QStringList, after);
    QFETCH(QString, gone);
    QFETCH(int, writes);
    QFETCH(QString, summary);
    QFETCH(QStringList, failed);

    GroupFixture f(brief);
    // The first of them in the table is loaded, as a user who chose it before.
    f.choose_peer(f.source_row(f.select(selected).constFirst().name));
    const QList<WgPeer> peers = f.select(selected);
    QCOMPARE(peers.size(), selected.size());
    setup(f);
    f.sim.clear_received();
    if (!answer.isEmpty())
        f.boxes.push(answer == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No);
    emit f.list()->action_requested(action, peers);
    f.sim.go_silent_after(-1);

    QList<SeenBox> seen = f.boxes.seen();
    if (action == PeerList::Action::Remove) {
        QVERIFY(!seen.isEmpty());
        QStringList named;
        for (const WgPeer &peer : peers)
            named << QStringLiteral("„%1“").arg(peer.name);
        QCOMPARE(seen.takeFirst(),
                 (SeenBox{QMessageBox::Question, QStringLiteral("Премахване на peer"),
                          QStringLiteral("Да премахна ли тези %1 peers от рутера: %2? Устройствата с техните "
                                         "конфигурации вече няма да могат да се свързват.")
                              .arg(peers.size())
                              .arg(named.join(", "))}));
        QCOMPARE(f.boxes.default_buttons().value(0), QMessageBox::No);
    }
    QCOMPARE(f.boxes.problems(), QStringList());
    if (summary.isEmpty()) {
        QCOMPARE(seen, QList<SeenBox>());
    } else {
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].icon, QMessageBox::Critical);
        QStringList lines = seen[0].text.split('\n');
        QCOMPARE(lines.takeFirst(), summary);
        QCOMPARE(lines.size(), failed.size());
        for (int i = 0; i < failed.size(); ++i)
            QVERIFY2(lines[i].startsWith(failed[i]) && !lines[i].endsWith(QLatin1String(": ")), qPrintable(lines[i]));
    }
    QCOMPARE(f.writes(), writes);
    QCOMPARE(f.rows(), after);
    after.removeAll(gone);
    QCOMPARE(f.held(), after);
    // The loaded peer takes its new state, or is let go once removed; its fields stay.
    const WgPeer &loaded = f.form()->loaded_peer();
    if (after.contains(peers.constFirst().name + " (disabled)"))
        QVERIFY(loaded.disabled);
    else if (after.contains(peers.constFirst().name))
        QVERIFY(!loaded.disabled);
    else
        QVERIFY(loaded.id.isEmpty());
    QCOMPARE(parts(f.w).peer_name->text(), peers.constFirst().name);
}

// "Нови ключове…" on a peer that is not loaded loads it, then asks about its keys.
void TestPeerGroupWindow::new_keys_load_their_peer_first()
{
    GroupFixture f;
    f.choose_peer(f.source_row("laptop"));
    const QList<WgPeer> tablet = f.select({"tablet"}); // the selection moved on; the laptop is still loaded
    f.sim.clear_received();
    f.boxes.push(QMessageBox::No);
    emit f.list()->action_requested(PeerList::Action::NewKeys, tablet);
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{box::new_keys(QStringLiteral("„tablet“"))});
    QCOMPARE(f.form()->loaded_peer().name, QStringLiteral("tablet"));
    QCOMPARE(parts(f.w).peer_pub->text(), tablet.constFirst().public_key);
    QCOMPARE(f.writes(), 0);
}

QTEST_MAIN(TestPeerGroupWindow)
#include "tst_peer_group_window.moc"

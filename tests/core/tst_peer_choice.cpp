// The choice of a peer by its public key or its name: never a guess between
// peers of one name.

#include "peer_choice.h"

#include <QTest>

Q_DECLARE_METATYPE(PeerChoice::Outcome)

namespace {

const QString key_a = QStringLiteral("wyE0DBOlqsPm3LZyikZys0TRv3ti8DNbXM1P+pcw0kI=");
const QString key_b = QStringLiteral("mvfg5jaRv47wIIb7sUpr294o/vyiOEPYFCP/BDw/pTo=");
const QString key_c = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");

// laptop (*1, key a), phone (*2, key b), laptop again (*3, key c), and a
// peer (*4) named with another's key.
const QList<RouterRecord> peers{
    {{".id", "*1"}, {"name", "laptop"}, {"public-key", key_a}},
    {{".id", "*2"}, {"name", " phone "}, {"public-key", key_b}},
    {{".id", "*3"}, {"name", "laptop"}, {"public-key", key_c}},
    {{".id", "*4"}, {"name", key_b}, {"public-key", QStringLiteral("Y2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2M=")}},
};

} // namespace

class TestPeerChoice : public QObject {
    Q_OBJECT

private slots:
    void chooses_data();
    void chooses();
};

void TestPeerChoice::chooses_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<PeerChoice::Outcome>("outcome");
    QTest::addColumn<QString>("chosen_id");
    QTest::addColumn<int>("matches");
    QTest::newRow("a name one peer has, trimmed on both sides") << " phone" << PeerChoice::Outcome::Found << "*2" << 0;
    QTest::newRow("a key") << key_c << PeerChoice::Outcome::Found << "*3" << 0;
    QTest::newRow("a key wins over a name that is that key") << key_b << PeerChoice::Outcome::Found << "*2" << 0;
    QTest::newRow("a name two peers have") << "laptop" << PeerChoice::Outcome::Ambiguous << "" << 2;
    QTest::newRow("names compare exactly") << "Laptop" << PeerChoice::Outcome::NotFound << "" << 0;
    QTest::newRow("nothing asked for") << "  " << PeerChoice::Outcome::NotFound << "" << 0;
}

void TestPeerChoice::chooses()
{
    QFETCH(QString, wanted);
    QFETCH(PeerChoice::Outcome, outcome);
    QFETCH(QString, chosen_id);
    QFETCH(int, matches);
    const PeerChoice choice = choose_peer(wg_peer_list(peers), wanted);
    QCOMPARE(choice.outcome, outcome);
    QCOMPARE(choice.peer.id, chosen_id);
    QCOMPARE(choice.found.id, chosen_id);
    QCOMPARE(choice.matches.size(), matches);
    for (const WgPeer &match : choice.matches)
        QCOMPARE(match.name, wanted);
}

QTEST_GUILESS_MAIN(TestPeerChoice)
#include "tst_peer_choice.moc"

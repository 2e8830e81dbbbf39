/*
 * Checks two short labels built from router records: an interface's entry label from wg_interface
 * and iface_entry_label, and a peer's four cells as PeerTableModel shows them. Each _data slot
 * adds rows of a record and the expected text. Its test slot fetches one row, builds the label and
 * compares it whole.
 */
#include "entry_labels.h"
#include "peer_table_model.h"

#include <QTest>

class TestEntryLabels : public QObject {
    Q_OBJECT

private slots:
    void iface_label_data();
    void iface_label();
    void peer_label_data();
    void peer_label();
};

namespace {
// Shared by the rows; the labels show its first eight characters, then an ellipsis.
const QString key = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");
}

void TestEntryLabels::iface_label_data()
{
    QTest::addColumn<RouterRecord>("record");
    QTest::addColumn<QString>("label");
    // Name, key and port are joined by two spaces, a bar and two spaces; the key is cut to eight
    // characters and always ends in an ellipsis.
    QTest::newRow("all three")
        << RouterRecord{{"name", "wg0"}, {"public-key", key}, {"listen-port", "13231"}}
        << "wg0  |  pR6g5Yx2…  |  13231";
    QTest::newRow("spelled with spaces")
        << RouterRecord{{"name", "wg0"}, {"public key", key}, {"listen port", "51000"}}
        << "wg0  |  pR6g5Yx2…  |  51000";
    // Where the hyphenated field is empty the spaced one is used, for key and port alike.
    QTest::newRow("hyphenated wins over an empty hyphenated one")
        << RouterRecord{{"name", "wg0"}, {"public-key", ""}, {"public key", "abcdefghijk"},
                        {"listen-port", ""}, {"listen port", "1"}}
        << "wg0  |  abcdefgh…  |  1";
    QTest::newRow("no name") << RouterRecord{{"public-key", key}, {"listen-port", "1"}}
                             << "<без име>  |  pR6g5Yx2…  |  1";
    QTest::newRow("empty name") << RouterRecord{{"name", ""}, {"listen-port", "1"}}
                                << "<без име>  |  …  |  1";
    // Unlike a peer's name, an interface name of spaces is neither trimmed nor replaced.
    QTest::newRow("name of spaces is kept") << RouterRecord{{"name", "  "}, {"listen-port", "1"}}
                                            << "    |  …  |  1";
    // A missing port shows 51820, and a missing key leaves the ellipsis alone.
    QTest::newRow("no key, no port") << RouterRecord{{"name", "wg1"}} << "wg1  |  …  |  51820";
    QTest::newRow("short key shown whole") << RouterRecord{{"name", "wg1"}, {"public-key", "abc"}}
                                           << "wg1  |  abc…  |  51820";
}

void TestEntryLabels::iface_label()
{
    QFETCH(RouterRecord, record);
    QFETCH(QString, label);
    QCOMPARE(iface_entry_label(wg_interface(record)), label);
}

void TestEntryLabels::peer_label_data()
{
    QTest::addColumn<RouterRecord>("record");
    QTest::addColumn<QString>("label");
    QTest::newRow("everything")
        << RouterRecord{{"name", "laptop"}, {"comment", "Лаптоп"},
                        {"allowed-address", "10.8.0.2/32"}, {"public-key", key}}
        << QStringLiteral("laptop | Лаптоп | 10.8.0.2/32 | pR6g5Yx2…");
    // Trimming takes the no-break space too, while the address keeps its leading space.
    QTest::newRow("name and comment trimmed, address as read")
        << RouterRecord{{"name", " laptop\t"}, {"comment", "\u00a0note "},
                        {"allowed-address", " 10.8.0.2/32"}, {"public-key", key}}
        << "laptop | note |  10.8.0.2/32 | pR6g5Yx2…";
    QTest::newRow("name only spaces")
        << RouterRecord{{"name", "   "}, {"allowed-address", "10.8.0.2/32"}, {"public-key", key}}
        << "<без име> |  | 10.8.0.2/32 | pR6g5Yx2…";
    // An empty cell still keeps its separators, so the parts stay in place.
    QTest::newRow("no name, comment, address or key") << RouterRecord{}
                                                       << "<без име> |  |  | …";
    QTest::newRow("plural address and spaced key")
        << RouterRecord{{"name", "p"}, {"allowed-addresses", "10.0.0.9/32,fd00::9/128"},
                        {"public key", key}}
        << "p |  | 10.0.0.9/32,fd00::9/128 | pR6g5Yx2…";
    QTest::newRow("short key shown whole") << RouterRecord{{"name", "p"}, {"public-key", "1234567"}}
                                           << "p |  |  | 1234567…";
}

void TestEntryLabels::peer_label()
{
    QFETCH(RouterRecord, record);
    QFETCH(QString, label);
    // As the peer table shows it: name, comment, address and key, side by side.
    PeerTableModel peers;
    // The one peer is row 0, read column by column in the label's order.
    peers.set_peers({wg_peer(record)});
    QStringList cells;
    for (int column : {PeerTableModel::Name, PeerTableModel::Comment, PeerTableModel::Address, PeerTableModel::Key})
        cells << peers.display_text(0, column);
    QCOMPARE(cells.join(QStringLiteral(" | ")), label);
}

// No application object is made, so nothing tested here may need one.
QTEST_APPLESS_MAIN(TestEntryLabels)
#include "tst_entry_labels.moc"

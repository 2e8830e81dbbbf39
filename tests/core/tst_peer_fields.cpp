// A peer's editable fields: loaded from the router's record, and written
// back as the attributes of a set or an add, in the router's order.

#include "peer_fields.h"

#include <QTest>

class TestPeerFields : public QObject {
    Q_OBJECT

private slots:
    void typed_fields_data();
    void typed_fields();
    void loaded_from_record_data();
    void loaded_from_record();
};

namespace {

const QString tag = QStringLiteral("Клиентско устройство с IP: ");

// A peer as RouterOS 7 lists it.
const RouterRecord laptop{{".id", "*1"},
                          {"interface", "wg0"},
                          {"name", "laptop"},
                          {"allowed-address", "10.8.0.7/32"},
                          {"comment", "Офис | " + tag + "10.8.0.7"},
                          {"endpoint-address", "198.51.100.4"},
                          {"endpoint-port", "51820"},
                          {"persistent-keepalive", "25s"},
                          {"disabled", "false"}};

} // namespace

Q_DECLARE_METATYPE(PeerFields)

void TestPeerFields::typed_fields_data()
{
    QTest::addColumn<RouterRecord>("loaded");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("address");
    QTest::addColumn<AttributeList>("sent");

    QTest::newRow("all three, in the router's order")
        << laptop << "laptop" << "Офис | " + tag + "10.8.0.7" << "10.8.0.7/32"
        << AttributeList{{"allowed-address", "10.8.0.7/32"}, {"comment", "Офис | " + tag + "10.8.0.7"}, {"name", "laptop"}};
    QTest::newRow("nothing to send") << laptop << "  " << "" << "" << AttributeList{};
    QTest::newRow("comment emptied: the address tag alone")
        << laptop << "" << "" << "10.8.0.9/32"
        << AttributeList{{"allowed-address", "10.8.0.9/32"}, {"comment", tag + "10.8.0.9"}};
    QTest::newRow("address emptied: the router keeps it, the comment loses its tag")
        << laptop << "" << "Дом | " + tag + "10.8.0.7" << "" << AttributeList{{"comment", "Дом"}};
    QTest::newRow("name alone") << laptop << " phone " << "" << "" << AttributeList{{"name", "phone"}};
    QTest::newRow("a host with its subnet's prefix goes as the host alone")
        << laptop << "" << "Офис" << "10.8.0.7/24, 10.9.0.0/16"
        << AttributeList{{"allowed-address", "10.8.0.7/32, 10.9.0.0/16"}, {"comment", "Офис | " + tag + "10.8.0.7"}};
    QTest::newRow("cleared name keeps the router's name")
        << laptop << "" << "Офис" << "10.8.0.7/32"
        << AttributeList{{"allowed-address", "10.8.0.7/32"}, {"comment", "Офис | " + tag + "10.8.0.7"}};
    QTest::newRow("a new peer: no comment of its own, the tag alone")
        << RouterRecord() << "phone" << "" << "10.8.0.2/24"
        << AttributeList{{"allowed-address", "10.8.0.2/32"}, {"comment", tag + "10.8.0.2"}, {"name", "phone"}};
    QTest::newRow("a new peer without an address: the comment as typed")
        << RouterRecord() << "" << "Офис" << "" << AttributeList{{"comment", "Офис"}};
}

void TestPeerFields::typed_fields()
{
    QFETCH(RouterRecord, loaded);
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QString, address);
    QFETCH(AttributeList, sent);

    QCOMPARE(peer_field_attributes(loaded, form_fields(name, comment, address)), sent);
}

void TestPeerFields::loaded_from_record_data()
{
    QTest::addColumn<RouterRecord>("record");
    QTest::addColumn<AttributeList>("written"); // the fields loaded, written to a new peer

    QTest::newRow("every field")
        << laptop
        << AttributeList{{"allowed-address", "10.8.0.7/32"}, {"comment", "Офис | " + tag + "10.8.0.7"},
                         {"name", "laptop"}, {"endpoint-address", "198.51.100.4"}, {"endpoint-port", "51820"},
                         {"persistent-keepalive", "25s"}, {"disabled", "no"}};
    QTest::newRow("the other spellings; a port 0 is none; keepalive in minutes")
        << RouterRecord{{"allowed-addresses", "10.8.0.3/32"}, {"endpoint-address", "vpn.example.org"},
                        {"endpoint-port", "0"}, {"persistent-keepalive", "1m30s"}, {"disabled", "true"}}
        << AttributeList{{"allowed-address", "10.8.0.3/32"}, {"comment", tag + "10.8.0.3"},
                         {"endpoint-address", "vpn.example.org"}, {"persistent-keepalive", "90s"},
                         {"disabled", "yes"}};
    QTest::newRow("empty values are none") << RouterRecord{{"name", " "}, {"comment", ""}, {"endpoint-address", ""}}
                                           << AttributeList{};
}

void TestPeerFields::loaded_from_record()
{
    QFETCH(RouterRecord, record);
    QFETCH(AttributeList, written);
    QCOMPARE(peer_field_attributes(RouterRecord(), peer_fields(record)), written);
}

QTEST_APPLESS_MAIN(TestPeerFields)
#include "tst_peer_fields.moc"

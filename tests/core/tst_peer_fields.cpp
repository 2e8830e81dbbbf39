// A peer's editable fields: loaded from the router's record, and written
// back as the attributes of a set or an add, in the router's order.

#include "peer_fields.h"

#include <QTest>

// Data-driven Qt test: each `_data` slot adds named columns and rows, and the slot of the same
// name fetches them by column name and compares what `peer_field_attributes` returns with the
// expected attribute list, order included.
class TestPeerFields : public QObject {
    Q_OBJECT

private slots:
    void typed_fields_data();
    void typed_fields();
    void loaded_from_record_data();
    void loaded_from_record();
    void a_name_kept_in_the_comment_stays_there_data();
    void a_name_kept_in_the_comment_stays_there();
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

// The same on a router whose peers have no name: the name first in the comment.
const RouterRecord old_laptop{{".id", "*1"},
                              {"interface", "wg0"},
                              {"allowed-address", "10.8.0.7/32"},
                              {"comment", "laptop | Офис | " + tag + "10.8.0.7"}};

} // namespace

// Registers PeerFields with Qt's meta-type system so it can be a test column
// (`addColumn<PeerFields>`) and be read back with QFETCH.
Q_DECLARE_METATYPE(PeerFields)

void TestPeerFields::typed_fields_data()
{
    // The record the peer was read from; an empty RouterRecord is a peer not yet on the router.
    QTest::addColumn<RouterRecord>("loaded");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("address");
    // Compared as a list, so both content and order must match: allowed-address, then comment,
    // then name.
    QTest::addColumn<AttributeList>("sent");

    // Fields typed equal to the loaded ones are still sent, and they go in the router's order, not
    // the form's order of name, comment, address.
    QTest::newRow("all three, in the router's order")
        << laptop << "laptop" << "Офис | " + tag + "10.8.0.7" << "10.8.0.7/32"
        << AttributeList{{"allowed-address", "10.8.0.7/32"}, {"comment", "Офис | " + tag + "10.8.0.7"}, {"name", "laptop"}};
    // Blank fields send nothing: a name of two spaces trims to empty, just as " phone " in a later
    // row trims to "phone".
    QTest::newRow("nothing to send") << laptop << "  " << "" << "" << AttributeList{};
    // With the comment cleared but an address typed, the comment is rebuilt as the tag followed by
    // the new host, 10.8.0.9.
    QTest::newRow("comment emptied: the address tag alone")
        << laptop << "" << "" << "10.8.0.9/32"
        << AttributeList{{"allowed-address", "10.8.0.9/32"}, {"comment", tag + "10.8.0.9"}};
    // No address is sent, and the tag is cut from the typed comment, so only the part before " | "
    // goes out.
    QTest::newRow("address emptied: the router keeps it, the comment loses its tag")
        << laptop << "" << "Дом | " + tag + "10.8.0.7" << "" << AttributeList{{"comment", "Дом"}};
    QTest::newRow("name alone") << laptop << " phone " << "" << "" << AttributeList{{"name", "phone"}};
    QTest::newRow("a host with its subnet's prefix goes as the host alone")
        << laptop << "" << "Офис" << "10.8.0.7/24, 10.9.0.0/16"
        << AttributeList{{"allowed-address", "10.8.0.7/32, 10.9.0.0/16"}, {"comment", "Офис | " + tag + "10.8.0.7"}};
    // An empty name sends no `name` attribute, so the router keeps "laptop".
    QTest::newRow("cleared name keeps the router's name")
        << laptop << "" << "Офис" << "10.8.0.7/32"
        << AttributeList{{"allowed-address", "10.8.0.7/32"}, {"comment", "Офис | " + tag + "10.8.0.7"}};
    QTest::newRow("a new peer: no comment of its own, the tag alone")
        << RouterRecord() << "phone" << "" << "10.8.0.2/24"
        << AttributeList{{"allowed-address", "10.8.0.2/32"}, {"comment", tag + "10.8.0.2"}, {"name", "phone"}};
    // Without an address there is nothing to tag, so the comment goes exactly as typed.
    QTest::newRow("a new peer without an address: the comment as typed")
        << RouterRecord() << "" << "Офис" << "" << AttributeList{{"comment", "Офис"}};
}

// `form_fields` turns the three typed strings into PeerFields, and `peer_field_attributes` weighs
// them against the peer built from the loaded record.
void TestPeerFields::typed_fields()
{
    QFETCH(RouterRecord, loaded);
    QFETCH(QString, name);
    QFETCH(QString, comment);
    QFETCH(QString, address);
    QFETCH(AttributeList, sent);

    QCOMPARE(peer_field_attributes(wg_peer(loaded), form_fields(name, comment, address)), sent);
}

void TestPeerFields::loaded_from_record_data()
{
    QTest::addColumn<RouterRecord>("record");
    QTest::addColumn<AttributeList>("written"); // the fields loaded, written to a new peer

    // The record's `disabled` "false" is written as "no". `.id` and `interface` are not among the
    // fields, so neither is written.
    QTest::newRow("every field")
        << laptop
        << AttributeList{{"allowed-address", "10.8.0.7/32"}, {"comment", "Офис | " + tag + "10.8.0.7"},
                         {"name", "laptop"}, {"endpoint-address", "198.51.100.4"}, {"endpoint-port", "51820"},
                         {"persistent-keepalive", "25s"}, {"disabled", "no"}};
    // "allowed-addresses" is read as allowed-address, port 0 is dropped, "1m30s" becomes "90s" (60
    // + 30), "true" becomes "yes", and the record's address alone yields a tagged comment.
    QTest::newRow("the other spellings; a port 0 is none; keepalive in minutes")
        << RouterRecord{{"allowed-addresses", "10.8.0.3/32"}, {"endpoint-address", "vpn.example.org"},
                        {"endpoint-port", "0"}, {"persistent-keepalive", "1m30s"}, {"disabled", "true"}}
        << AttributeList{{"allowed-address", "10.8.0.3/32"}, {"comment", tag + "10.8.0.3"},
                         {"endpoint-address", "vpn.example.org"}, {"persistent-keepalive", "90s"},
                         {"disabled", "yes"}};
    // A name of one space and empty values count as no value, so nothing is written.
    QTest::newRow("empty values are none") << RouterRecord{{"name", " "}, {"comment", ""}, {"endpoint-address", ""}}
                                           << AttributeList{};
}

void TestPeerFields::loaded_from_record()
{
    QFETCH(RouterRecord, record);
    QFETCH(AttributeList, written);
    // Writing onto an empty WgPeer turns every loaded field into an attribute, so the list shows
    // exactly what `peer_fields` read.
    QCOMPARE(peer_field_attributes(WgPeer(), peer_fields(wg_peer(record))), written);
}

void TestPeerFields::a_name_kept_in_the_comment_stays_there_data()
{
    QTest::addColumn<RouterRecord>("loaded");
    QTest::addColumn<bool>("in_comments"); // the interface's peers have no name of their own
    // A field left as std::nullopt is not edited at all.
    QTest::addColumn<PeerFields>("edit");
    QTest::addColumn<AttributeList>("sent");
    // Builds a PeerFields with only the given fields set; `{}` leaves a field unset.
    const auto edit = [](std::optional<QString> name, std::optional<QString> comment, std::optional<QString> address) {
        PeerFields fields;
        fields.name = name;
        fields.comment = comment;
        fields.address = address;
        return fields;
    };
    // With names in comments, a new name replaces the comment's first part, and only `comment` is
    // sent, never `name`.
    QTest::newRow("a new name replaces the one in the comment")
        << old_laptop << true << edit("phone", {}, {}) << AttributeList{{"comment", "phone | Офис | " + tag + "10.8.0.7"}};
    // The kept name "laptop" stays first, and the tag keeps its host.
    QTest::newRow("a new comment keeps the name")
        << old_laptop << true << edit({}, "Дом", {}) << AttributeList{{"comment", "laptop | Дом | " + tag + "10.8.0.7"}};
    // The address goes as /32, and the tag follows the new host while the name and comment stay.
    QTest::newRow("a new address keeps the name and the comment")
        << old_laptop << true << edit({}, {}, "10.8.0.9/24")
        << AttributeList{{"allowed-address", "10.8.0.9/32"}, {"comment", "laptop | Офис | " + tag + "10.8.0.9"}};
    // The form holds the name apart from the comment; sending it unchanged puts the name back
    // first, giving the comment the router already holds.
    QTest::newRow("the window's form, as loaded, sends the comment as it was")
        << old_laptop << true << form_fields("laptop", "Офис | " + tag + "10.8.0.7", "10.8.0.7/32")
        << AttributeList{{"allowed-address", "10.8.0.7/32"}, {"comment", "laptop | Офис | " + tag + "10.8.0.7"}};
    // The comment has neither a name part nor a tag, so the new name is put first and a tag is
    // added from the record's allowed-address.
    QTest::newRow("a peer of such a router without a name yet")
        << RouterRecord{{".id", "*2"}, {"allowed-address", "10.8.0.8/32"}, {"comment", "Офис"}} << true
        << edit("tablet", {}, {}) << AttributeList{{"comment", "tablet | Офис | " + tag + "10.8.0.8"}};
    // With `in_comments` false, the name is its own attribute and the comment is not touched.
    QTest::newRow("a router with names gets the name as such")
        << laptop << false << edit("phone", {}, {}) << AttributeList{{"name", "phone"}};
    // On a router with names, a comment shaped like "name | rest" is not split, so only `name` is
    // sent.
    QTest::newRow("and a comment like one keeps its first part as comment")
        << RouterRecord{{".id", "*3"}, {"allowed-address", "10.8.0.9/32"}, {"comment", "Офис | " + tag + "10.8.0.9"}}
        << false << edit("desk", {}, {}) << AttributeList{{"name", "desk"}};
}

// A router whose peers have no name (an earlier RouterOS 7) keeps it first in
// the comment: an edit never sends `name` to it and never loses the name.
void TestPeerFields::a_name_kept_in_the_comment_stays_there()
{
    QFETCH(RouterRecord, loaded);
    QFETCH(bool, in_comments);
    QFETCH(PeerFields, edit);
    QFETCH(AttributeList, sent);
    // The third argument makes the attributes keep the name inside the comment.
    QCOMPARE(peer_field_attributes(wg_peer(loaded), edit, in_comments), sent);
    // Loaded so, the name is the comment's first part and the comment the rest.
    if (in_comments && loaded == old_laptop) {
        const PeerFields fields = peer_fields(wg_peer(loaded), true);
        QCOMPARE(fields.name, std::optional<QString>("laptop"));
        QCOMPARE(fields.comment, std::optional<QString>("Офис | " + tag + "10.8.0.7"));
    }
}

// No application object is made; the functions under test need none.
QTEST_APPLESS_MAIN(TestPeerFields)
#include "tst_peer_fields.moc"

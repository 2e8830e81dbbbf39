#include "peer_request.h"

#include <QtTest>

class TestPeerRequest : public QObject {
    Q_OBJECT

private slots:
    void only_parts_with_a_value_data();
    void only_parts_with_a_value();
};

void TestPeerRequest::only_parts_with_a_value_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("has_comment");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("name");
    QTest::addColumn<AttributeList>("request");

    const QString addr = QStringLiteral("10.8.0.7/32");
    const QString tagged = QStringLiteral("Офис | Клиентско устройство с IP: 10.8.0.7");
    const QString name = QStringLiteral("laptop");

    QTest::newRow("all three, in the router's order")
        << addr << true << tagged << name
        << AttributeList{{"allowed-address", addr}, {"comment", tagged}, {"name", name}};
    QTest::newRow("nothing to send") << QString() << false << QString() << QString()
                                     << AttributeList{};
    QTest::newRow("address alone") << addr << false << QString() << QString()
                                   << AttributeList{{"allowed-address", addr}};
    QTest::newRow("comment alone") << QString() << true << tagged << QString()
                                   << AttributeList{{"comment", tagged}};
    QTest::newRow("name alone") << QString() << false << QString() << name
                                << AttributeList{{"name", name}};
    QTest::newRow("an empty comment value is not sent")
        << addr << true << QString() << name
        << AttributeList{{"allowed-address", addr}, {"name", name}};
    QTest::newRow("a host with its subnet's prefix goes as the host alone")
        << QStringLiteral("10.8.0.7/24, 10.9.0.0/16") << false << QString() << QString()
        << AttributeList{{"allowed-address", "10.8.0.7/32, 10.9.0.0/16"}};
    QTest::newRow("cleared name keeps the router's name")
        << addr << true << tagged << QString()
        << AttributeList{{"allowed-address", addr}, {"comment", tagged}};
}

void TestPeerRequest::only_parts_with_a_value()
{
    QFETCH(QString, address);
    QFETCH(bool, has_comment);
    QFETCH(QString, comment);
    QFETCH(QString, name);
    QFETCH(AttributeList, request);

    const std::optional<QString> composed =
        has_comment ? std::optional<QString>(comment) : std::nullopt;
    QCOMPARE(peer_update_request(address, composed, name), request);
}

QTEST_APPLESS_MAIN(TestPeerRequest)
#include "tst_peer_request.moc"

#include "client_config.h"

#include "qr_decode.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <climits>
#include <stdexcept>

namespace {

const QString kPrivateKeyComment =
    QStringLiteral("# PrivateKey липсва \u2013 задайте PrivateKey в UI преди импорт");
const QString kPublicKeyComment = QStringLiteral("# PublicKey = <не е прочетен от рутера>");

// About 300 bytes, as the generate flow makes it.
QString typical_config()
{
    return build_client_config(QStringLiteral("dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="),
                               QStringLiteral("10.10.0.2/24"),
                               QStringLiteral("3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08="),
                               QStringLiteral("a1b2c3d4e5f6.sn.mynetname.net:13231"),
                               QStringLiteral("10.10.0.1, 1.1.1.1"));
}

QImage png_image(const QByteArray &png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

} // namespace

class TestClientConfig : public QObject {
    Q_OBJECT

private slots:
    void config_text_data();
    void config_text();
    void default_allowed_ips();
    void has_address_data();
    void has_address();
    void qr_round_trip_data();
    void qr_round_trip();
    void qr_geometry_data();
    void qr_geometry();
    void qr_failures_data();
    void qr_failures();
    void terminal_qr_has_the_png_s_modules_data();
    void terminal_qr_has_the_png_s_modules();
};

void TestClientConfig::config_text_data()
{
    QTest::addColumn<QString>("private_key");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server_pub");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all empty: seven lines with both comment lines")
        << "" << "" << "" << "" << QString()
        << "[Interface]\n" + kPrivateKeyComment + "\n\n[Peer]\n" + kPublicKeyComment
               + "\nEndpoint = \nAllowedIPs = 0.0.0.0/0, ::/0";
    QTest::newRow("every value: nine lines, the fifth empty")
        << "PRIV=" << "10.0.0.2/24" << "PUB=" << "vpn.example.bg:13231" << "1.1.1.1"
        << "[Interface]\nPrivateKey = PRIV=\nAddress = 10.0.0.2/24\nDNS = 1.1.1.1\n\n[Peer]\n"
           "PublicKey = PUB=\nEndpoint = vpn.example.bg:13231\nAllowedIPs = 0.0.0.0/0, ::/0";
    QTest::newRow("empty DNS is no DNS line")
        << "PRIV=" << "10.0.0.2/24" << "PUB=" << "h:1" << ""
        << "[Interface]\nPrivateKey = PRIV=\nAddress = 10.0.0.2/24\n\n[Peer]\n"
           "PublicKey = PUB=\nEndpoint = h:1\nAllowedIPs = 0.0.0.0/0, ::/0";
    QTest::newRow("values are not trimmed")
        << " PRIV= " << "10.0.0.2/24 " << "PUB= " << " h:1 " << " 1.1.1.1"
        << "[Interface]\nPrivateKey =  PRIV= \nAddress = 10.0.0.2/24 \nDNS =  1.1.1.1\n\n"
           "[Peer]\nPublicKey = PUB= \nEndpoint =  h:1 \nAllowedIPs = 0.0.0.0/0, ::/0";
    QTest::newRow("several addresses on one line")
        << "PRIV=" << "10.0.0.2/24, fd00::2/128" << "" << "h:1" << QString()
        << "[Interface]\nPrivateKey = PRIV=\nAddress = 10.0.0.2/24, fd00::2/128\n\n[Peer]\n"
               + kPublicKeyComment + "\nEndpoint = h:1\nAllowedIPs = 0.0.0.0/0, ::/0";
}

void TestClientConfig::config_text()
{
    QFETCH(QString, private_key);
    QFETCH(QString, address);
    QFETCH(QString, server_pub);
    QFETCH(QString, endpoint);
    QFETCH(QString, dns);
    QFETCH(QString, expected);

    const QString text = dns.isNull()
        ? build_client_config(private_key, address, server_pub, endpoint)
        : build_client_config(private_key, address, server_pub, endpoint, dns);
    QCOMPARE(text, expected);
    QCOMPARE(text.toUtf8(), expected.toUtf8());
    QVERIFY(kPrivateKeyComment.contains(QChar(0x2013)));
}

void TestClientConfig::default_allowed_ips()
{
    const QString text = build_client_config(QString(), QString(), QString(), QString(), QString(),
                                             QStringLiteral("10.0.0.0/8 "));
    QVERIFY(text.endsWith(QLatin1String("\nAllowedIPs = 10.0.0.0/8 ")));
    QCOMPARE(text.split(QLatin1Char('\n')).size(), 7);
}

void TestClientConfig::has_address_data()
{
    QTest::addColumn<QString>("conf");
    QTest::addColumn<bool>("has");

    QTest::newRow("built with an address") << build_client_config("K=", "10.0.0.2/24", "S=", "h:1") << true;
    QTest::newRow("built without one") << build_client_config("K=", QString(), "S=", "h:1") << false;
    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("edited: spacing and case as WireGuard takes them")
        << "[interface]\n  address=10.0.0.2/32  \n[Peer]" << true;
    QTest::newRow("edited: an empty value") << "[Interface]\nAddress =   \n[Peer]" << false;
    QTest::newRow("edited: commented out") << "[Interface]\n# Address = 10.0.0.2/32\n[Peer]" << false;
    QTest::newRow("edited: under [Peer] only") << "[Interface]\nPrivateKey = K=\n[Peer]\nAddress = 10.0.0.2/32"
                                               << false;
    QTest::newRow("edited: another key that begins alike") << "[Interface]\nAddressing = x\n[Peer]" << false;
}

void TestClientConfig::has_address()
{
    QFETCH(QString, conf);
    QFETCH(bool, has);
    QCOMPARE(config_has_address(conf), has);
}

void TestClientConfig::qr_round_trip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("typical configuration") << typical_config();
    QTest::newRow("configuration without keys, Cyrillic comment lines")
        << build_client_config(QString(), QString(), QString(), QStringLiteral("h:1"));
    QTest::newRow("one letter") << "a";
    QTest::newRow("Cyrillic text") << QStringLiteral("Клиентско устройство с IP: 10.0.0.2");
    QTest::newRow("largest text that fits (2331 bytes)") << QString(2331, QLatin1Char('x'));
    QByteArray bytes(200, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    QTest::newRow("arbitrary bytes read as UTF-8") << QString::fromUtf8(bytes);
}

void TestClientConfig::qr_round_trip()
{
    QFETCH(QString, text);

    const QByteArray png = qr_png_bytes(text);
    QVERIFY(png.startsWith("\x89PNG"));
    QCOMPARE(decode_qr_png(png), text);

    const QImage image = png_image(png);
    QCOMPARE(image.width(), image.height());
    // (17 + 4 * version + 2 * 2) * 6 pixels.
    const int modules = image.width() / 6 - 4;
    QCOMPARE(image.width() % 6, 0);
    QCOMPARE((modules - 17) % 4, 0);
    QVERIFY(modules >= 21 && modules <= 177);
}

void TestClientConfig::qr_geometry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("box_size");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("side");

    QTest::newRow("smallest symbol at the defaults") << "a" << 6 << 2 << 150;
    QTest::newRow("empty text") << "" << 6 << 2 << 150;
    QTest::newRow("null text") << QString() << 6 << 2 << 150;
    QTest::newRow("one pixel per module, no border") << "a" << 1 << 0 << 21;
    QTest::newRow("standard quiet zone") << "a" << 3 << 4 << 87;
    QTest::newRow("largest symbol") << QString(2331, QLatin1Char('x')) << 6 << 2 << 1086;
}

void TestClientConfig::qr_geometry()
{
    QFETCH(QString, text);
    QFETCH(int, box_size);
    QFETCH(int, border);
    QFETCH(int, side);

    const QImage image = png_image(qr_png_bytes(text, box_size, border)).convertToFormat(
        QImage::Format_Grayscale8);
    QCOMPARE(image.size(), QSize(side, side));
    // Dark on light: the quiet zone is white, the finder pattern's corner is black.
    if (border > 0)
        QCOMPARE(qGray(image.pixel(0, 0)), 255);
    const int corner = border * box_size;
    QCOMPARE(qGray(image.pixel(corner, corner)), 0);
    QCOMPARE(qGray(image.pixel(corner + box_size - 1, corner + box_size - 1)), 0);
}

void TestClientConfig::qr_failures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("box_size");
    QTest::addColumn<int>("border");
    QTest::addColumn<QString>("message");

    const QString too_long = QStringLiteral("Numerical result out of range");
    QTest::newRow("one byte too long") << QString(2332, QLatin1Char('x')) << 6 << 2 << too_long;
    QTest::newRow("Cyrillic text too long in UTF-8 bytes")
        << QString(1166, QChar(0x0436)) << 6 << 2 << too_long;
    QTest::newRow("megabytes") << QString(4 * 1024 * 1024, QLatin1Char('x')) << 6 << 2
                               << too_long;
    QTest::newRow("zero module size") << "a" << 0 << 2 << "";
    QTest::newRow("negative module size") << "a" << -6 << 2 << "";
    QTest::newRow("negative border") << "a" << 6 << -1 << "";
    QTest::newRow("huge module size") << "a" << INT_MAX << 2 << "";
    QTest::newRow("huge border") << "a" << 6 << INT_MAX << "";
    QTest::newRow("image too large to allocate") << "a" << 1000 << 0 << "";
}

void TestClientConfig::qr_failures()
{
    QFETCH(QString, text);
    QFETCH(int, box_size);
    QFETCH(int, border);
    QFETCH(QString, message);

    try {
        qr_png_bytes(text, box_size, border);
        QFAIL("no exception");
    } catch (const std::runtime_error &error) {
        QVERIFY(*error.what() != '\0');
        if (!message.isEmpty())
            QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void TestClientConfig::terminal_qr_has_the_png_s_modules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dark_on_light");
    const QString conf = build_client_config(QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="),
                                             QStringLiteral("10.8.0.9/24"),
                                             QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8="),
                                             QStringLiteral("vpn.example.org:13231"));
    QTest::newRow("a configuration, for a dark terminal") << conf << false;
    QTest::newRow("a configuration, for a light terminal") << conf << true;
    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("non-ASCII text") << QStringLiteral("Пийрлуум") << true;
}

// Each character is two rows of the PNG's modules (one pixel each at box
// size 1), the quiet zone included: the same symbol from the same encoder.
void TestClientConfig::terminal_qr_has_the_png_s_modules()
{
    QFETCH(QString, text);
    QFETCH(bool, dark_on_light);
    const int border = 2;
    QImage png;
    QVERIFY(png.loadFromData(qr_png_bytes(text, 1, border), "PNG"));
    const int side = png.width();
    const QStringList lines = qr_terminal_text(text, dark_on_light, border).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), (side + 1) / 2 + 1); // each line ends in '\n'
    QVERIFY(lines.last().isEmpty());
    for (int row = 0; row < (side + 1) / 2; ++row) {
        QCOMPARE(lines[row].size(), side);
        for (int x = 0; x < side; ++x) {
            const auto dark = [&](int y) { return y < side && qGray(png.pixel(x, y)) < 128; };
            const bool upper_inked = dark(2 * row) == dark_on_light;
            const bool lower_inked = dark(2 * row + 1) == dark_on_light;
            const QChar expected = upper_inked && lower_inked ? QChar(0x2588)
                                   : upper_inked              ? QChar(0x2580)
                                   : lower_inked              ? QChar(0x2584)
                                                              : QLatin1Char(' ');
            QCOMPARE(lines[row].at(x), expected);
        }
    }
}

QTEST_APPLESS_MAIN(TestClientConfig)
#include "tst_client_config.moc"

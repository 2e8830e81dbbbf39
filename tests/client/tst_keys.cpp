#include "key_providers.h"
#include "keys.h"
#include "optional_text.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

// RFC 7748, section 6.1.
const QByteArray kAlicePriv =
    QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray kAlicePub =
    QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const QByteArray kBobPriv =
    QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const QByteArray kBobPub =
    QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");

const QString kAlicePrivText = QStringLiteral("dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=");
const QString kAlicePubText = QStringLiteral("hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=");

using Derive = std::function<std::optional<QString>(const QByteArray &)>;

Derive derive_with(const QString &name)
{
    return name == QLatin1String("openssl") ? Derive(key_providers::openssl_derive)
                                            : Derive(key_providers::sodium_derive);
}

QByteArray clamped(QByteArray key)
{
    key[0] = char(key[0] & 0xf8);
    key[31] = char((key[31] & 0x7f) | 0x40);
    return key;
}

void verify_key_text(const QString &text)
{
    QCOMPARE(text.size(), 44);
    QVERIFY(text.endsWith(QLatin1Char('=')));
    QVERIFY(!text.endsWith(QLatin1String("==")));
    const QByteArray raw =
        QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QCOMPARE(raw.size(), 32);
    QCOMPARE(QString::fromLatin1(raw.toBase64()), text);
}

QString random_text(int length, bool latin1)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

} // namespace

class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void lenient_base64_data();
    void lenient_base64();
    void derivation_of_entered_text_data();
    void derivation_of_entered_text();
    void rfc7748_vectors_data();
    void rfc7748_vectors();
    void providers_agree_on_random_keys();
    void generation_data();
    void generation();
    void bad_input_gives_no_value();
};

void TestKeys::lenient_base64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("full groups") << "QUJD" << true << QByteArray("ABC");
    QTest::newRow("three data characters closed by '='") << "QUI=" << true << QByteArray("AB");
    QTest::newRow("two data characters closed by '=='") << "QQ==" << true << QByteArray("A");
    QTest::newRow("empty text gives no bytes") << "" << true << QByteArray();
    QTest::newRow("null text gives no bytes") << QString() << true << QByteArray();
    QTest::newRow("white space and line breaks inside are dropped")
        << "Q U\tJ\r\nD" << true << QByteArray("ABC");
    QTest::newRow("other ASCII outside the alphabet is dropped")
        << "Q-U_J.D" << true << QByteArray("ABC");
    QTest::newRow("second '=' at the end") << "QUI==" << true << QByteArray("AB");
    QTest::newRow("ASCII text after the closing '=' is ignored")
        << "QUI= laptop key, QUJD" << true << QByteArray("AB");
    QTest::newRow("'==' split by white space still closes") << "QQ= =" << true << QByteArray("A");
    QTest::newRow("'=' at the start of a group closes nothing")
        << "=QUJD=QUJD" << true << QByteArray("ABCABC");
    QTest::newRow("'=' after one data character closes nothing")
        << "Q=UJD" << true << QByteArray("ABC");
    QTest::newRow("lone '=' after two data characters followed by data")
        << "QU=JD" << true << QByteArray("ABC");
    QTest::newRow("a dropped '=' does not help close a later group")
        << "QU=JDQQ=" << false << QByteArray();
    QTest::newRow("only '=' characters") << "====" << true << QByteArray();
    QTest::newRow("bits left over in the last character are ignored")
        << "QR==" << true << QByteArray("A");
    QTest::newRow("single data character in the final group") << "QUJDR" << false << QByteArray();
    QTest::newRow("two data characters not closed") << "QUJDRA" << false << QByteArray();
    QTest::newRow("three data characters not closed") << "QUJDREU" << false << QByteArray();
    QTest::newRow("two data characters closed by only one '='") << "QQ=" << false << QByteArray();
    QTest::newRow("43 data characters without '='")
        << kAlicePrivText.left(43) << false << QByteArray();
    QTest::newRow("44 data characters without '=' give 33 bytes")
        << kAlicePrivText.left(43) + QLatin1Char('A') << true
        << QByteArray::fromBase64(kAlicePrivText.left(43).toLatin1() + 'A');
    QTest::newRow("Cyrillic letter inside")
        << QStringLiteral("QUжJD") << false << QByteArray();
    QTest::newRow("non-ASCII after the closing '=' still counts")
        << QStringLiteral("QQ== ключ") << false << QByteArray();
    QTest::newRow("non-breaking space inside")
        << QStringLiteral("QU\u00a0JD") << false << QByteArray();
    QTest::newRow("non-breaking space at the end (the caller trims)")
        << QStringLiteral("QUJD\u00a0") << false << QByteArray();
}

void TestKeys::lenient_base64()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);

    const std::optional<QByteArray> decoded = decode_lenient_base64(text);
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(*decoded, bytes);
}

void TestKeys::derivation_of_entered_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("pub");

    const std::optional<QString> alice = kAlicePubText;
    const std::optional<QString> none;
    const QString key = kAlicePrivText;

    QTest::newRow("canonical text") << key << alice;
    QTest::newRow("spaces at both ends") << "  " + key + " " << alice;
    QTest::newRow("Unicode white space at both ends")
        << QStringLiteral("\u00a0\u2003") + key + QStringLiteral("\u3000\u00a0") << alice;
    QTest::newRow("space inside") << key.left(20) + " " + key.mid(20) << alice;
    QTest::newRow("line breaks inside")
        << key.left(10) + "\n" + key.mid(10, 20) + "\r\n" + key.mid(30) << alice;
    QTest::newRow("second '=' at the end") << key + "=" << alice;
    QTest::newRow("followed by ASCII text") << key + " laptop of Ivan" << alice;
    QTest::newRow("followed by Cyrillic text") << key + QStringLiteral(" лаптоп") << none;
    QTest::newRow("non-breaking space inside")
        << key.left(20) + QStringLiteral("\u00a0") + key.mid(20) << none;
    QTest::newRow("Cyrillic letter inside")
        << key.left(20) + QStringLiteral("д") + key.mid(20) << none;
    QTest::newRow("43 data characters without '='") << key.left(43) << none;
    QTest::newRow("44 data characters (33 bytes)") << key.left(43) + "A" << none;
    QTest::newRow("31 bytes") << QString::fromLatin1(kAlicePriv.left(31).toBase64()) << none;
    QTest::newRow("33 bytes")
        << QString::fromLatin1((kAlicePriv + 'x').toBase64()) << none;
    QTest::newRow("null text") << QString() << none;
    QTest::newRow("empty text") << "" << none;
    QTest::newRow("white space alone") << QStringLiteral(" \t\u00a0\n") << none;
}

void TestKeys::derivation_of_entered_text()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, pub);

    QCOMPARE(wg_pub_from_priv_b64(text), pub);
}

void TestKeys::rfc7748_vectors_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QByteArray>("priv");
    QTest::addColumn<QByteArray>("pub");

    for (const QString &name : {QStringLiteral("openssl"), QStringLiteral("sodium")}) {
        const QByteArray n = name.toLatin1();
        QTest::newRow(n + ": Alice") << name << kAlicePriv << kAlicePub;
        QTest::newRow(n + ": Bob") << name << kBobPriv << kBobPub;
        // Alice's key is not clamped; the function clamps inside.
        QTest::newRow(n + ": Alice clamped") << name << clamped(kAlicePriv) << kAlicePub;
        QTest::newRow(n + ": Bob clamped") << name << clamped(kBobPriv) << kBobPub;
    }
}

void TestKeys::rfc7748_vectors()
{
    QFETCH(QString, provider);
    QFETCH(QByteArray, priv);
    QFETCH(QByteArray, pub);

    QVERIFY(clamped(kAlicePriv) != kAlicePriv);
    const std::optional<QString> text = derive_with(provider)(priv);
    QVERIFY(text);
    verify_key_text(*text);
    QCOMPARE(QByteArray::fromBase64(text->toLatin1()).toHex(), pub.toHex());
}

void TestKeys::providers_agree_on_random_keys()
{
    for (int i = 0; i < 200; ++i) {
        QByteArray priv(32, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(priv.data()), 8);
        const std::optional<QString> openssl = key_providers::openssl_derive(priv);
        QVERIFY(openssl);
        QCOMPARE(key_providers::sodium_derive(priv), openssl);
        QCOMPARE(wg_pub_from_priv_b64(QString::fromLatin1(priv.toBase64())), openssl);
    }
}

void TestKeys::generation_data()
{
    QTest::addColumn<QString>("provider");
    QTest::newRow("wg_generate_keypair") << "default";
    QTest::newRow("OpenSSL") << "openssl";
    QTest::newRow("libsodium") << "sodium";
}

void TestKeys::generation()
{
    QFETCH(QString, provider);
    const auto generate = [&provider] {
        if (provider == QLatin1String("openssl")) {
            const std::optional<KeyPair> pair = key_providers::openssl_generate();
            return pair.value();
        }
        return provider == QLatin1String("sodium") ? key_providers::sodium_generate()
                                                   : wg_generate_keypair();
    };

    const KeyPair first = generate();
    const KeyPair second = generate();
    QVERIFY(first.priv_b64 != second.priv_b64);
    for (const KeyPair &pair : {first, second}) {
        verify_key_text(pair.priv_b64);
        verify_key_text(pair.pub_b64);
        const QByteArray raw = QByteArray::fromBase64(pair.priv_b64.toLatin1());
        QCOMPARE(key_providers::openssl_derive(raw), std::optional<QString>(pair.pub_b64));
        QCOMPARE(key_providers::sodium_derive(raw), std::optional<QString>(pair.pub_b64));
        QCOMPARE(wg_pub_from_priv_b64(pair.priv_b64), std::optional<QString>(pair.pub_b64));
    }
}

void TestKeys::bad_input_gives_no_value()
{
    for (int i = 0; i < 500; ++i) {
        const QString text = random_text(QRandomGenerator::global()->bounded(1, 200), i % 2);
        // Random text is almost never a key; the point is that nothing breaks.
        const std::optional<QString> pub = wg_pub_from_priv_b64(text);
        if (pub)
            verify_key_text(*pub);
    }
    const QString huge_key_like = QString(4 * 1024 * 1024, QLatin1Char('A'));
    QVERIFY(decode_lenient_base64(huge_key_like));
    QCOMPARE(wg_pub_from_priv_b64(huge_key_like), std::optional<QString>());
    QCOMPARE(wg_pub_from_priv_b64(random_text(4 * 1024 * 1024, true)), std::optional<QString>());
    QCOMPARE(key_providers::openssl_derive(QByteArray(31, 'x')), std::optional<QString>());
    QCOMPARE(key_providers::sodium_derive(QByteArray(33, 'x')), std::optional<QString>());
}

QTEST_APPLESS_MAIN(TestKeys)
#include "tst_keys.moc"

// The file name proposed for a client's configuration, made from the peer
// name the router supplies: table rows of ordinary, hostile and long names.

#include "file_name.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestFileName : public QObject {
    Q_OBJECT

private slots:
    void conf_file_name_data();
    void conf_file_name();
};

void TestFileName::conf_file_name_data()
{
    QTest::addColumn<QString>("peer_name");
    QTest::addColumn<QString>("file_name");

    QTest::newRow("plain") << "laptop" << "laptop.conf";
    QTest::newRow("trimmed, inner spaces kept") << "  my phone \t" << "my phone.conf";
    QTest::newRow("Cyrillic kept") << QStringLiteral("Телефон на Иван")
                                   << QStringLiteral("Телефон на Иван.conf");
    QTest::newRow("dots inside and a dot at the end kept") << "a.b." << "a.b..conf";
    QTest::newRow("climbing out: ../../x") << "../../x" << "___.._x.conf";
    QTest::newRow("an absolute path") << "/etc/passwd" << "_etc_passwd.conf";
    QTest::newRow("a/b") << "a/b" << "a_b.conf";
    QTest::newRow("a\\b") << "a\\b" << "a_b.conf";
    QTest::newRow("hidden: .hidden") << ".hidden" << "_hidden.conf";
    QTest::newRow("refused characters") << "a<b>c:d\"e|f?g*h" << "a_b_c_d_e_f_g_h.conf";
    QTest::newRow("control characters inside")
        << QStringLiteral("a\tb\nc\rd\x1b" "e\x7f" "f\u0085g") << "a_b_c_d_e_f_g.conf";
    QTest::newRow("NUL inside") << QString::fromUtf8("a\0b", 3) << "a_b.conf";
    QTest::newRow("an emoji kept") << QStringLiteral("ph\U0001F4F1ne")
                                   << QStringLiteral("ph\U0001F4F1ne.conf");
    QTest::newRow("underscores of its own kept") << "___" << "___.conf";
    QTest::newRow("empty") << "" << "wg-client.conf";
    QTest::newRow("white space only") << " \t\n " << "wg-client.conf";
    QTest::newRow("..") << ".." << "wg-client.conf";
    QTest::newRow(".") << "." << "wg-client.conf";
    QTest::newRow("only dots") << "....." << "wg-client.conf";
    QTest::newRow("only separators and dots") << "../ /.." << "wg-client.conf";
    QTest::newRow("only control characters") << QString::fromUtf8("\0\x01\x1f", 3)
                                             << "wg-client.conf";

    // Cut to the 255 bytes of a Linux file name, ".conf" included.
    const QString ascii = QString(250, QLatin1Char('a'));
    QTest::newRow("ASCII that just fits") << ascii << ascii + ".conf";
    QTest::newRow("ASCII one too long") << ascii + "b" << ascii + ".conf";
    // Two bytes a letter: 125 fit in 250 bytes.
    const QString cyrillic = QString(125, QChar(0x0416));
    QTest::newRow("Cyrillic cut at a whole letter") << cyrillic + QChar(0x0416) << cyrillic + ".conf";
    QTest::newRow("Cyrillic, one byte left over")
        << "x" + cyrillic + QChar(0x0416) << "x" + cyrillic.chopped(1) + ".conf";
    // Four bytes and two UTF-16 units an emoji: 62 fill 248 bytes.
    QString emoji;
    for (int i = 0; i < 62; ++i)
        emoji += QStringLiteral("\U0001F4F1");
    QTest::newRow("emoji cut at a whole code point")
        << emoji + QStringLiteral("\U0001F4F1") << emoji + ".conf";
    QTest::newRow("a long hostile name") << "../" + QString(10000, QLatin1Char('z'))
                                         << "___" + QString(247, QLatin1Char('z')) + ".conf";
}

void TestFileName::conf_file_name()
{
    QFETCH(QString, peer_name);
    QFETCH(QString, file_name);

    const QString name = ::conf_file_name(peer_name);
    QCOMPARE(name, file_name);
    // Joined to a folder, it names an entry of that folder and nothing else.
    const QString folder = QStringLiteral("/home/user/Documents");
    QCOMPARE(QFileInfo(QDir(folder).filePath(name)).absolutePath(), folder);
    QCOMPARE(QDir::cleanPath(QDir(folder).filePath(name)), folder + QLatin1Char('/') + name);
    QVERIFY(name.toUtf8().size() <= 255);
    QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no half of a surrogate pair
}

QTEST_GUILESS_MAIN(TestFileName)
#include "tst_file_name.moc"

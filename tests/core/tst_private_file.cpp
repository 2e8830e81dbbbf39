// A client's configuration saved under the file name its peer's name gives:
// the all-or-nothing save works for the longest and the most hostile names,
// and leaves one file readable by its owner alone.

#include "file_name.h"
#include "private_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPrivateFile : public QObject {
    Q_OBJECT
private slots:
    void saves_under_any_peer_name_data();
    void saves_under_any_peer_name();
};

void TestPrivateFile::saves_under_any_peer_name_data()
{
    QTest::addColumn<QString>("peer_name");
    QTest::newRow("ordinary") << "phone";
    QTest::newRow("the longest ASCII name") << QString(300, QLatin1Char('a'));
    QTest::newRow("the longest Cyrillic name") << QString(200, QChar(0x0416));
    QTest::newRow("hostile and long") << "../" + QString(10000, QLatin1Char('z'));
}

void TestPrivateFile::saves_under_any_peer_name()
{
    QFETCH(QString, peer_name);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir(dir.path()).filePath(conf_file_name(peer_name));
    const QString text = QStringLiteral("[Interface]\nPrivateKey = x\n");

    QCOMPARE(write_private_text_file(path, text), QString());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), text);
    QCOMPARE(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
}

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_private_file.moc"

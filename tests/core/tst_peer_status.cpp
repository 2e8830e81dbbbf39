#include "peer_status.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

// Outside any namespace, as the resource's own functions are.
static void load_translations()
{
    Q_INIT_RESOURCE(peerloom_translations);
}

namespace {

// The program's English translation, as the English window and the command
// line install it, for as long as it lives.
class English {
public:
    English()
    {
        load_translations();
        loaded = translator.load(QStringLiteral("peerloom_en"), QStringLiteral(":/translations"))
                 && QCoreApplication::installTranslator(&translator);
    }
    ~English() { QCoreApplication::removeTranslator(&translator); }
    English(const English &) = delete;
    English &operator=(const English &) = delete;

    bool loaded = false;

private:
    QTranslator translator;
};

} // namespace

class TestPeerStatus : public QObject {
    Q_OBJECT

private slots:
    void age_data();
    void age();
    void bytes_data();
    void bytes();
};

void TestPeerStatus::age_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("bulgarian");
    QTest::addColumn<QString>("english");
    QTest::newRow("just now") << qint64(0) << "0 сек" << "0 s";
    QTest::newRow("under a minute") << qint64(59) << "59 сек" << "59 s";
    QTest::newRow("a whole minute") << qint64(60) << "1 мин" << "1 min";
    QTest::newRow("minutes and seconds") << qint64(125) << "2 мин 5 сек" << "2 min 5 s";
    QTest::newRow("an hour: seconds no more") << qint64(3903) << "1 ч 5 мин" << "1 h 5 min";
    QTest::newRow("whole hours") << qint64(7200) << "2 ч" << "2 h";
    QTest::newRow("a day and an hour") << qint64(90000) << "1 д 1 ч" << "1 d 1 h";
    QTest::newRow("weeks and days") << qint64(3 * 604800 + 2 * 86400 + 59) << "3 седм. 2 д" << "3 w 2 d";
}

void TestPeerStatus::age()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, bulgarian);
    QFETCH(QString, english);
    QCOMPARE(format_age(seconds), bulgarian);
    const English translated;
    QVERIFY(translated.loaded);
    QCOMPARE(format_age(seconds), english);
}

void TestPeerStatus::bytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("bulgarian");
    QTest::addColumn<QString>("english");
    QTest::newRow("nothing") << qint64(0) << "0 Б" << "0 B";
    QTest::newRow("under a KiB") << qint64(1023) << "1023 Б" << "1023 B";
    QTest::newRow("one KiB") << qint64(1024) << "1,0 КиБ" << "1.0 KiB";
    QTest::newRow("a KiB and a half") << qint64(1536) << "1,5 КиБ" << "1.5 KiB";
    QTest::newRow("rounded up to the next whole") << qint64(1024 * 1024 - 1) << "1024,0 КиБ" << "1024.0 KiB";
    QTest::newRow("MiB") << qint64(1572864) << "1,5 МиБ" << "1.5 MiB";
    QTest::newRow("GiB") << qint64(3221225472) << "3,0 ГиБ" << "3.0 GiB";
    QTest::newRow("TiB") << (qint64(5) << 40) / 4 << "1,3 ТиБ" << "1.3 TiB";
    QTest::newRow("past the last unit") << (qint64(1) << 60) << "1024,0 ПиБ" << "1024.0 PiB";
}

void TestPeerStatus::bytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, bulgarian);
    QFETCH(QString, english);
    QCOMPARE(format_bytes(bytes), bulgarian);
    const English translated;
    QVERIFY(translated.loaded);
    QCOMPARE(format_bytes(bytes), english);
}

QTEST_GUILESS_MAIN(TestPeerStatus)
#include "tst_peer_status.moc"

// The window's language from the locale variables and the settings' choice.

#include "language.h"

#include <QTest>

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void chosen_data();
    void chosen();
};

void TestLanguage::chosen_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lc_all");
    QTest::addColumn<QString>("lc_messages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing set is the C locale") << "" << "" << "" << "" << "" << "bg";
    QTest::newRow("Bulgarian locale") << "" << "" << "" << "bg_BG.UTF-8" << "" << "bg";
    QTest::newRow("C locale") << "" << "" << "" << "C" << "" << "bg";
    QTest::newRow("C.UTF-8 locale") << "" << "" << "" << "C.UTF-8" << "" << "bg";
    QTest::newRow("POSIX locale") << "" << "" << "" << "POSIX" << "" << "bg";
    QTest::newRow("English locale") << "" << "" << "" << "en_GB.UTF-8" << "" << "en";
    QTest::newRow("another language is English") << "" << "" << "" << "de_DE.UTF-8" << "" << "en";
    QTest::newRow("a locale with a modifier") << "" << "" << "" << "bg_BG@latin" << "" << "bg";
    QTest::newRow("LC_MESSAGES before LANG") << "" << "" << "en_US.UTF-8" << "bg_BG.UTF-8" << "" << "en";
    QTest::newRow("LC_ALL before LC_MESSAGES") << "" << "bg_BG.UTF-8" << "en_US.UTF-8" << "" << "" << "bg";
    QTest::newRow("LC_ALL C before an English LANG") << "" << "C" << "" << "en_US.UTF-8" << "" << "bg";
    QTest::newRow("blank LC_ALL counts as unset") << "" << " " << "" << "de_DE" << "" << "en";
    QTest::newRow("LANGUAGE before the locale") << "en" << "bg_BG.UTF-8" << "" << "" << "" << "en";
    QTest::newRow("LANGUAGE's first known language") << "fr:bg:en" << "" << "" << "en_US" << "" << "bg";
    QTest::newRow("LANGUAGE in regional form") << "en_GB:bg" << "" << "" << "" << "" << "en";
    QTest::newRow("LANGUAGE of other languages") << "fr:de" << "" << "" << "bg_BG" << "" << "en";
    QTest::newRow("LANGUAGE of empty entries") << "::" << "" << "" << "en_US" << "" << "en";
    QTest::newRow("setting bg over English") << "en" << "en_US" << "" << "" << "bg" << "bg";
    QTest::newRow("setting en over Bulgarian") << "" << "" << "" << "bg_BG.UTF-8" << "en" << "en";
    QTest::newRow("setting in capitals") << "" << "" << "" << "C" << " EN " << "en";
    QTest::newRow("unknown setting is no choice") << "" << "" << "" << "en_US" << "fr" << "en";
}

void TestLanguage::chosen()
{
    QFETCH(QString, language);
    QFETCH(QString, lc_all);
    QFETCH(QString, lc_messages);
    QFETCH(QString, lang);
    QFETCH(QString, setting);
    QFETCH(QString, expected);

    QCOMPARE(choose_language({language, lc_all, lc_messages, lang}, setting), expected);
}

QTEST_APPLESS_MAIN(TestLanguage)
#include "tst_language.moc"

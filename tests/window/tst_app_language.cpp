// The window in its user's language: English from the shipped translation,
// Bulgarian as written, Qt's own buttons in the same language, and data that
// no language changes.

#include "connection_errors.h"
#include "isolated_settings.h"
#include "main_window.h"
#include "modal_answerer.h"
#include "window_language.h"
#include "window_parts.h"
#include "window_texts.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));

} // namespace


class TestAppLanguage : public QObject {
    Q_OBJECT

private slots:
    void english_window_has_no_bulgarian_left();
    void english_boxes_and_failures();
    void data_stays_as_it_is_in_english();
    void bulgarian_window_with_bulgarian_qt();
    void the_program_speaks_its_environment_s_language_data();
    void the_program_speaks_its_environment_s_language();

private:
    IsolatedSettings settings;
};

void TestAppLanguage::english_window_has_no_bulgarian_left()
{
    const WindowLanguage english(QStringLiteral("en"));
    QCOMPARE(english.missing(), QStringList());
    MainWindow w;
    const QStringList texts = window_texts(w);
    QVERIFY(texts.size() > 40);
    for (const QString &text : texts)
        QVERIFY2(!text.contains(cyrillic), qPrintable(text));
    QCOMPARE(parts(w).connect_btn->text(), QStringLiteral("Connect"));
    QCOMPARE(parts(w).header_close_btn->text(), QStringLiteral("CLOSE"));
    QCOMPARE(parts(w).gen_btn->text(), QStringLiteral("GENERATE CONFIGURATION AND QR CODE"));
    auto *donation = w.findChild<QLabel *>(QStringLiteral("donation_lbl"));
    QVERIFY(donation);
    QVERIFY(donation->text().startsWith(QStringLiteral("More options and documentation")));
}

void TestAppLanguage::english_boxes_and_failures()
{
    const WindowLanguage english(QStringLiteral("en"));
    ModalAnswerer boxes;
    MainWindow w;
    parts(w).host_input->clear();
    parts(w).connect_btn->click();
    QCOMPARE(boxes.seen(), (QList<SeenBox>{{QMessageBox::Warning, QStringLiteral("Missing data"),
                                            QStringLiteral("Please fill in the host and the user.")}}));

    const ErrorClassification timed_out =
        format_exception_message(QStringLiteral("Неуспешна връзка към рутера: timed out"), FailureCause::TimedOut);
    QCOMPARE(timed_out.title, QStringLiteral("Network timeout"));
    QCOMPARE(timed_out.user_text, QStringLiteral("The connection timed out. Check the network "
                                                 "connection and that the host is reachable."));
}

// The comment the router keeps and the configuration's own lines are the
// same in every language.
void TestAppLanguage::data_stays_as_it_is_in_english()
{
    const WindowLanguage english(QStringLiteral("en"));
    ModalAnswerer boxes;
    MainWindow w;
    parts(w).peer_name->setText(QStringLiteral("phone"));
    parts(w).gen_btn->click();
    QCOMPARE(boxes.seen().size(), 2);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("No connection"));
    QCOMPARE(boxes.seen().at(1).title, QStringLiteral("Done"));
    QCOMPARE(parts(w).peer_comment->text(), QStringLiteral("Генериран от Peerloom"));
    QVERIFY(parts(w).conf_text->toPlainText().contains(
        QStringLiteral("# PublicKey = <не е прочетен от рутера>")));
}

void TestAppLanguage::bulgarian_window_with_bulgarian_qt()
{
    const WindowLanguage bulgarian(QStringLiteral("bg"));
    QCOMPARE(bulgarian.missing(), QStringList());
    MainWindow w;
    QCOMPARE(parts(w).connect_btn->text(), QStringLiteral("Свържи се"));
    QCOMPARE(parts(w).header_close_btn->text(), QStringLiteral("ЗАТВОРИ"));
    // Qt's own buttons, as the window's questions show them.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Смяна на ключове"), QString(),
                         QMessageBox::Yes | QMessageBox::No, &w);
    QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Не"));
}

// The real program, started as a desktop starts it: only its environment
// (and its settings file) tell it which language to speak.
void TestAppLanguage::the_program_speaks_its_environment_s_language_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<QString>("setting");       // the settings' language=, when not empty
    QTest::addColumn<QString>("language");

    QTest::newRow("nothing set: the C locale") << QStringList{} << "" << "bg";
    QTest::newRow("English LANG") << QStringList{"LANG=en_US.UTF-8"} << "" << "en";
    QTest::newRow("Bulgarian LANG") << QStringList{"LANG=bg_BG.UTF-8"} << "" << "bg";
    QTest::newRow("another language's LANG is English") << QStringList{"LANG=de_DE.UTF-8"} << "" << "en";
    QTest::newRow("LC_ALL before LANG") << QStringList{"LC_ALL=bg_BG.UTF-8", "LANG=en_US.UTF-8"} << "" << "bg";
    QTest::newRow("English LC_ALL before a Bulgarian LANG")
        << QStringList{"LC_ALL=en_GB.UTF-8", "LANG=bg_BG.UTF-8"} << "" << "en";
    QTest::newRow("LC_MESSAGES before LANG") << QStringList{"LC_MESSAGES=en_US.UTF-8", "LANG=bg_BG.UTF-8"} << ""
                                             << "en";
    QTest::newRow("LANGUAGE before LC_ALL") << QStringList{"LANGUAGE=en", "LC_ALL=bg_BG.UTF-8"} << "" << "en";
    QTest::newRow("LANGUAGE's first known language")
        << QStringList{"LANGUAGE=fr:bg:en", "LANG=en_US.UTF-8"} << "" << "bg";
    QTest::newRow("the setting before the environment") << QStringList{"LANGUAGE=bg", "LANG=bg_BG.UTF-8"} << "en"
                                                        << "en";
}

void TestAppLanguage::the_program_speaks_its_environment_s_language()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, setting);
    QFETCH(QString, language);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    if (!setting.isEmpty()) {
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("KESTOVA")));
        QFile conf(home.filePath(QStringLiteral("KESTOVA/Peerloom.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlanguage=" + setting.toUtf8() + "\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        environment.remove(QString::fromLatin1(name));
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PEERLOOM_PATH), {QStringLiteral("--list-texts")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 40);
    QCOMPARE(lines.first(), QStringLiteral("language: ") + language);
    const bool english = language == QLatin1String("en");
    QVERIFY(lines.contains(english ? QStringLiteral("connect_btn: Connect") : QStringLiteral("connect_btn: Свържи се")));
    QVERIFY(lines.contains(english ? QStringLiteral("header_close_btn: CLOSE") : QStringLiteral("header_close_btn: ЗАТВОРИ")));
    if (english)
        for (const QString &line : lines)
            QVERIFY2(!line.contains(cyrillic), qPrintable(line));
}

QTEST_MAIN(TestAppLanguage)
#include "tst_app_language.moc"

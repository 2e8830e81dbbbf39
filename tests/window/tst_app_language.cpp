// The window in its user's language: English from the shipped translation,
// Bulgarian as written, Qt's own buttons in the same language, and data that
// no language changes.

#include "connection_errors.h"
#include "peer_table_model.h"
#include "peer_values.h"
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

// Matches any character in the Unicode Cyrillic block, U+0400 to U+04FF; both the in-process
// window texts and the separate program's output are searched with it, so one stray Bulgarian word
// fails an English check.
const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));

} // namespace


// Each slot builds its own window or model under a chosen language; the table's data rows are
// named after their language, as in "bg: handshake age", so a failure tells which language broke.
class TestAppLanguage : public QObject {
    Q_OBJECT

private slots:
    void english_window_has_no_bulgarian_left();
    void english_boxes_and_failures();
    void data_stays_as_it_is_in_english();
    void table_cells_in_each_language_data();
    void table_cells_in_each_language();
    void a_local_generation_says_how_to_get_its_qr_code_data();
    void a_local_generation_says_how_to_get_its_qr_code();
    void bulgarian_window_with_bulgarian_qt();
    void the_program_speaks_its_environment_s_language_data();
    void the_program_speaks_its_environment_s_language();

private:
    // Lives as long as the test object, so every slot here shares the same isolated settings.
    IsolatedSettings settings;
};

void TestAppLanguage::english_window_has_no_bulgarian_left()
{
    // Made before the window and kept until the slot ends, since the English checks below read
    // texts from a window built while it exists.
    const WindowLanguage english(QStringLiteral("en"));
    // An empty missing() list is required before any window text is checked.
    QCOMPARE(english.missing(), QStringList());
    MainWindow w;
    const QStringList texts = window_texts(w);
    // More than 40 texts must be collected, so the Cyrillic loop cannot pass merely because the
    // list came back nearly empty.
    QVERIFY(texts.size() > 40);
    for (const QString &text : texts)
        QVERIFY2(!text.contains(cyrillic), qPrintable(text));
    // shown_text is compared without the mnemonic marker: the same button is listed as "&Connect"
    // by the program's text listing further down.
    QCOMPARE(shown_text(parts(w).connect_btn), QStringLiteral("Connect"));
    QCOMPARE(shown_text(parts(w).header_close_btn), QStringLiteral("CLOSE"));
    QCOMPARE(shown_text(parts(w).gen_btn), QStringLiteral("GENERATE CONFIGURATION AND QR CODE"));
    auto *donation = w.findChild<QLabel *>(QStringLiteral("donation_lbl"));
    QVERIFY(donation);
    // Only the start is compared, since the rest of this label's text comes from the banner.
    QVERIFY(donation->text().startsWith(QStringLiteral("More options and documentation")));
}

void TestAppLanguage::english_boxes_and_failures()
{
    const WindowLanguage english(QStringLiteral("en"));
    ModalAnswerer boxes;
    MainWindow w;
    // With the host emptied, connecting must stop at exactly one warning box, whose title and text
    // are checked word for word in English.
    parts(w).host_input->clear();
    parts(w).connect_btn->click();
    QCOMPARE(boxes.seen(), (QList<SeenBox>{{QMessageBox::Warning, QStringLiteral("Missing data"),
                                            QStringLiteral("Please fill in the host and the user.")}}));

    // The raw failure message is Bulgarian while the expected title and text are English, so the
    // user-facing words follow the window's language and not the message's.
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
    parts(w).peer_allowed->setText(QStringLiteral("10.8.0.2/24"));
    parts(w).gen_btn->click();
    // Generating without a router shows two boxes in this order: first the missing connection,
    // then the local result.
    QCOMPARE(boxes.seen().size(), 2);
    QCOMPARE(boxes.seen().at(0).title, QStringLiteral("No connection"));
    QCOMPARE(boxes.seen().at(1).title, QStringLiteral("Done"));
    // The default comment keeps its Bulgarian wording under English, as does the placeholder
    // public-key line checked next in the configuration text.
    QCOMPARE(parts(w).peer_comment->text(), QStringLiteral("Генериран от Peerloom"));
    QVERIFY(parts(w).conf_text->toPlainText().contains(
        QStringLiteral("# PublicKey = <не е прочетен от рутера>")));
}

// A peer's cells as the table shows them, in each language: one set of units
// and that language's decimal separator, and words of its own where the
// router gave nothing.
void TestAppLanguage::table_cells_in_each_language_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<RouterRecord>("peer");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("cell");

    // One key serves every row; only the Key column reads it, and there it is cut to its first
    // eight characters plus a single ellipsis character in both languages.
    const QString key = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");
    // never has a name but no handshake or traffic, active has traffic and a handshake but no
    // name, and odd_age has a handshake value that is not a duration.
    const RouterRecord never{{".id", "*1"}, {"name", "phone"}, {"public-key", key}};
    const RouterRecord active{{".id", "*2"}, {"public-key", key}, {"last-handshake", "2m5s"},
                              {"rx", "1572864"}, {"tx", "0"}};
    const RouterRecord odd_age{{".id", "*3"}, {"name", "p"}, {"last-handshake", "soon"}};
    // Every case is added once per language, so both languages get the same eight rows.
    for (const QString &language : {QStringLiteral("bg"), QStringLiteral("en")}) {
        const bool en = language == QLatin1String("en");
        // Names the row "bg: …" or "en: …" and fills the language column, returning the row so the
        // caller chains the remaining three columns onto it.
        const auto row = [&language](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(language), name) << language;
        };
        row("never shook hands") << never << int(PeerTableModel::Handshake) << (en ? "never" : "никога");
        // The router's "2m5s" is shown as minutes and seconds with each language's own unit words.
        row("handshake age") << active << int(PeerTableModel::Handshake) << (en ? "2 min 5 s" : "2 мин 5 сек");
        // A value that cannot be read as a duration is shown exactly as the router sent it, in
        // both languages.
        row("the router's own words") << odd_age << int(PeerTableModel::Handshake) << "soon";
        // A peer with no rx field is shown as zero bytes received.
        row("nothing received") << never << int(PeerTableModel::Received) << (en ? "0 B" : "0 Б");
        // 1572864 divided by 1048576 is 1.5, written with a point in English and a comma in
        // Bulgarian, each with its binary unit word.
        row("a MiB and a half") << active << int(PeerTableModel::Received) << (en ? "1.5 MiB" : "1,5 МиБ");
        row("nothing sent beside it") << active << int(PeerTableModel::Sent) << (en ? "0 B" : "0 Б");
        // Without a name field the cell shows a bracketed placeholder in the window's language.
        row("no name") << active << int(PeerTableModel::Name) << (en ? "<no name>" : "<без име>");
        row("a shortened key") << never << int(PeerTableModel::Key) << QStringLiteral("pR6g5Yx2…");
    }
}

void TestAppLanguage::table_cells_in_each_language()
{
    QFETCH(QString, language);
    QFETCH(RouterRecord, peer);
    QFETCH(int, column);
    QFETCH(QString, cell);

    // The language object must outlive the model, whose display text is read while it exists.
    const WindowLanguage speaking(language);
    PeerTableModel model;
    // A single peer makes row 0 the only row, so display_text(0, column) reads exactly the cell
    // the data row names.
    model.set_peers({wg_peer(peer)});
    QCOMPARE(model.display_text(0, column), cell);
}

// Without a router, a configuration with an address has its QR code; one
// without says how to get it, rather than that all went well.
void TestAppLanguage::a_local_generation_says_how_to_get_its_qr_code_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("says"); // a part of the text
    QTest::addColumn<bool>("qr_code");

    // With an address, the second box reports success and a QR code appears; without one, its
    // title says there is no QR code and its text points at the address field by its caption.
    QTest::newRow("bg: an address typed") << "bg" << "10.8.0.2/24" << "Готово"
                                          << "Създадох локална конфигурация и QR" << true;
    QTest::newRow("bg: no address") << "bg" << "" << "Няма QR код"
                                    << "впишете адреса на клиента в „Назначен Адрес:“" << false;
    QTest::newRow("en: an address typed") << "en" << "10.8.0.2/24" << "Done"
                                          << "A local configuration and QR code were made" << true;
    QTest::newRow("en: no address") << "en" << "" << "No QR code"
                                    << "type the client’s address in “Assigned address:”" << false;
}

void TestAppLanguage::a_local_generation_says_how_to_get_its_qr_code()
{
    QFETCH(QString, language);
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(QString, says);
    QFETCH(bool, qr_code);

    const WindowLanguage speaking(language);
    ModalAnswerer boxes;
    MainWindow w;
    parts(w).peer_name->setText(QStringLiteral("phone"));
    parts(w).peer_allowed->setText(address);
    parts(w).gen_btn->click();
    // The first box is the missing connection, as in the English data test; only the second
    // depends on the address.
    QCOMPARE(boxes.seen().size(), 2);
    QCOMPARE(boxes.seen().at(1).title, title);
    QVERIFY2(boxes.seen().at(1).text.contains(says), qPrintable(boxes.seen().at(1).text));
    // The QR label must hold a picture exactly when the row expects one.
    QCOMPARE(!parts(w).qr_label->pixmap(Qt::ReturnByValue).isNull(), qr_code);
    // The configuration text gets its private key line whether or not a QR code was made.
    QCOMPARE(parts(w).conf_text->toPlainText().contains(QStringLiteral("PrivateKey = ")), true);
}

void TestAppLanguage::bulgarian_window_with_bulgarian_qt()
{
    // Bulgarian must report nothing missing, just as English does above.
    const WindowLanguage bulgarian(QStringLiteral("bg"));
    QCOMPARE(bulgarian.missing(), QStringList());
    MainWindow w;
    QCOMPARE(shown_text(parts(w).connect_btn), QStringLiteral("Свържи се"));
    QCOMPARE(shown_text(parts(w).header_close_btn), QStringLiteral("ЗАТВОРИ"));
    // Qt's own buttons, as the window's questions show them.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Смяна на ключове"), QString(),
                         QMessageBox::Yes | QMessageBox::No, &w);
    // The '&' stays in the expectation because the button's raw text is read here, not its shown
    // text.
    QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Не"));
}

// The real program, started as a desktop starts it: only its environment
// (and its settings file) tell it which language to speak. The texts, each
// with its mnemonic, come without a display.
void TestAppLanguage::the_program_speaks_its_environment_s_language_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<QString>("setting");       // the settings' language=, when not empty
    QTest::addColumn<QString>("language");

    // With no language variable and no setting, the program speaks Bulgarian.
    QTest::newRow("nothing set: the C locale") << QStringList{} << "" << "bg";
    QTest::newRow("English LANG") << QStringList{"LANG=en_US.UTF-8"} << "" << "en";
    QTest::newRow("Bulgarian LANG") << QStringList{"LANG=bg_BG.UTF-8"} << "" << "bg";
    // Any language besides Bulgarian and English falls back to English.
    QTest::newRow("another language's LANG is English") << QStringList{"LANG=de_DE.UTF-8"} << "" << "en";
    QTest::newRow("LC_ALL before LANG") << QStringList{"LC_ALL=bg_BG.UTF-8", "LANG=en_US.UTF-8"} << "" << "bg";
    QTest::newRow("English LC_ALL before a Bulgarian LANG")
        << QStringList{"LC_ALL=en_GB.UTF-8", "LANG=bg_BG.UTF-8"} << "" << "en";
    QTest::newRow("LC_MESSAGES before LANG") << QStringList{"LC_MESSAGES=en_US.UTF-8", "LANG=bg_BG.UTF-8"} << ""
                                             << "en";
    // These rows fix the precedence: the setting over LANGUAGE and LANG, LANGUAGE over LC_ALL,
    // LC_ALL over LANG, and LC_MESSAGES over LANG.
    QTest::newRow("LANGUAGE before LC_ALL") << QStringList{"LANGUAGE=en", "LC_ALL=bg_BG.UTF-8"} << "" << "en";
    // LANGUAGE is a colon-separated list: fr is not one of the two languages, so bg, the first
    // known entry, wins even over an English LANG.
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
        // The settings file is written under the temporary home, which XDG_CONFIG_HOME points to
        // below; it exists only for rows that give a setting.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("KESTOVA")));
        QFile conf(home.filePath(QStringLiteral("KESTOVA/Peerloom.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlanguage=" + setting.toUtf8() + "\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every language variable inherited from the machine running the tests is removed first, so
    // only the row's own variables decide.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        environment.remove(QString::fromLatin1(name));
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    // HOME points at the same temporary directory, so the user's own home and settings cannot
    // reach the program.
    environment.insert(QStringLiteral("HOME"), home.path());
    // No display at all: the texts need none.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));

    QProcess program;
    program.setProcessEnvironment(environment);
    // --list-texts is expected to print the chosen language first and then one "name: text" line
    // per text, mnemonics kept.
    program.start(QStringLiteral(PEERLOOM_PATH), {QStringLiteral("--list-texts")});
    // Allows up to 60 seconds; a hang fails the row instead of leaving the test waiting.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Empty parts are dropped, so a trailing newline adds no empty line to the count.
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 40);
    // The first line names the language the program settled on, which is what each data row is
    // about.
    QCOMPARE(lines.first(), QStringLiteral("language: ") + language);
    const bool english = language == QLatin1String("en");
    QVERIFY(lines.contains(english ? QStringLiteral("connect_btn: &Connect") : QStringLiteral("connect_btn: &Свържи се")));
    QVERIFY(lines.contains(english ? QStringLiteral("header_close_btn: CLOSE") : QStringLiteral("header_close_btn: ЗАТВОРИ")));
    // Under English, no listed line may keep any Cyrillic character.
    if (english)
        for (const QString &line : lines)
            QVERIFY2(!line.contains(cyrillic), qPrintable(line));
}

QTEST_MAIN(TestAppLanguage)
#include "tst_app_language.moc"

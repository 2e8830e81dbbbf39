#include "isolated_settings.h"
#include "main_window.h"
#include "window_parts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestEnablingRules : public QObject {
    Q_OBJECT

private slots:
    void conf_actions_follow_the_text_data();
    void conf_actions_follow_the_text();
    void conf_actions_follow_typing_and_clearing();
    void conf_actions_are_set_together();
    void update_follows_the_key_fields_data();
    void update_follows_the_key_fields();
    void update_follows_typing_in_the_private_key();
    void a_text_change_overrides_a_direct_setting();

private:
    IsolatedSettings isolated;
};

void TestEnablingRules::conf_actions_follow_the_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces, tabs and line breaks") << " \t\n  \r\n " << false;
    QTest::newRow("no-break and ideographic spaces") << QStringLiteral("\u00a0\u3000") << false;
    // Only a configuration a client can use: one with an address.
    QTest::newRow("visible text without an address") << "\n  [Interface]\n\n" << false;
    QTest::newRow("an address inside white space") << "\n  [Interface]\nAddress = 10.0.0.2/32\n\n" << true;
}

void TestEnablingRules::conf_actions_follow_the_text()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    MainWindow window;
    parts(window).conf_text->setPlainText(QStringLiteral("[Interface]"));
    parts(window).conf_text->setPlainText(text);
    QCOMPARE(parts(window).copy_btn->isEnabled(), enabled);
    QCOMPARE(parts(window).save_btn->isEnabled(), enabled);
}

void TestEnablingRules::conf_actions_follow_typing_and_clearing()
{
    MainWindow window;
    QTest::keyClicks(parts(window).conf_text, QStringLiteral("   "));
    QTest::keyClick(parts(window).conf_text, Qt::Key_Return);
    QVERIFY(!parts(window).copy_btn->isEnabled());
    QVERIFY(!parts(window).save_btn->isEnabled());

    QTest::keyClicks(parts(window).conf_text, QStringLiteral("[Interface]"));
    QVERIFY(!parts(window).copy_btn->isEnabled());
    QTest::keyClick(parts(window).conf_text, Qt::Key_Return);
    QTest::keyClicks(parts(window).conf_text, QStringLiteral("Address = 10.0.0.2/32"));
    QVERIFY(parts(window).copy_btn->isEnabled());
    QVERIFY(parts(window).save_btn->isEnabled());

    parts(window).conf_text->clear();
    QVERIFY(!parts(window).copy_btn->isEnabled());
    QVERIFY(!parts(window).save_btn->isEnabled());
}

// The flows set the configuration, not the buttons: both follow it together.
void TestEnablingRules::conf_actions_are_set_together()
{
    MainWindow window;
    ClientOutput *output = parts(window).client_output;
    output->show_conf(QStringLiteral("[Interface]\nAddress = 10.0.0.2/32"));
    QVERIFY(parts(window).copy_btn->isEnabled());
    QVERIFY(parts(window).save_btn->isEnabled());
    output->withhold(QStringLiteral("not on the router"));
    QVERIFY(!parts(window).copy_btn->isEnabled());
    QVERIFY(!parts(window).save_btn->isEnabled());
    output->show_conf(QStringLiteral("[Interface]\nAddress = 10.0.0.2/32"));
    QVERIFY(parts(window).copy_btn->isEnabled());
    output->clear();
    QVERIFY(!parts(window).copy_btn->isEnabled());
    QVERIFY(!parts(window).save_btn->isEnabled());
}

void TestEnablingRules::update_follows_the_key_fields_data()
{
    QTest::addColumn<QString>("private_key");
    QTest::addColumn<QString>("peer_pub");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("both empty") << "" << "" << false;
    QTest::newRow("private key only spaces") << "    " << "" << false;
    QTest::newRow("both only white space") << " \t" << "\u2003" << false;
    QTest::newRow("private key") << "a" << "" << true;
    QTest::newRow("private key inside spaces") << "  a  " << "" << true;
    QTest::newRow("peer key set by a handler") << "" << "PUBKEY=" << true;
    QTest::newRow("both") << "PRIV=" << "PUB=" << true;
}

// Not connected in every row: the rule does not look at the connection.
void TestEnablingRules::update_follows_the_key_fields()
{
    QFETCH(QString, private_key);
    QFETCH(QString, peer_pub);
    QFETCH(bool, enabled);

    MainWindow window;
    QVERIFY(!parts(window).api);
    parts(window).peer_pub->setText(QStringLiteral("old"));
    parts(window).private_key_input->setText(QStringLiteral("old"));
    parts(window).peer_pub->setText(peer_pub);
    parts(window).private_key_input->setText(private_key);
    QCOMPARE(parts(window).update_btn->isEnabled(), enabled);
}

void TestEnablingRules::update_follows_typing_in_the_private_key()
{
    MainWindow window;
    QTest::keyClicks(parts(window).private_key_input, QStringLiteral("   "));
    QVERIFY(!parts(window).update_btn->isEnabled());
    QTest::keyClicks(parts(window).private_key_input, QStringLiteral("k"));
    QVERIFY(parts(window).update_btn->isEnabled());
    QTest::keyClick(parts(window).private_key_input, Qt::Key_Backspace);
    QVERIFY(!parts(window).update_btn->isEnabled());
}

// A handler may set a button directly; the next text change applies the rule again.
void TestEnablingRules::a_text_change_overrides_a_direct_setting()
{
    MainWindow window;
    parts(window).update_btn->setEnabled(true);
    parts(window).copy_btn->setEnabled(true);
    parts(window).private_key_input->setText(QStringLiteral(" "));
    parts(window).conf_text->setPlainText(QStringLiteral(" "));
    QVERIFY(!parts(window).update_btn->isEnabled());
    QVERIFY(!parts(window).copy_btn->isEnabled());
}

QTEST_MAIN(TestEnablingRules)
#include "tst_app_enabling_rules.moc"

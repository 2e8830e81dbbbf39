#include "connection_error_texts.h"
#include "connection_errors.h"

#include <QtTest>

namespace {

using namespace connection_error;

QString literal_of(const QString &body) { return QStringLiteral("b'") + body + QLatin1Char('\''); }

} // namespace

class TestConnectionErrors : public QObject {
    Q_OBJECT

private slots:
    void classifies_data();
    void classifies();
};

void TestConnectionErrors::classifies_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("user_text");

    const QString prefix = QStringLiteral("Неуспешна връзка към рутера: ");

    // The table, judged on the first literal.
    QTest::newRow("literal: invalid user")
        << prefix + QStringLiteral("b'invalid user name or password (6)'") << credentials_title
        << credentials_text;
    QTest::newRow("literal: invalid username, any case")
        << prefix + QStringLiteral("b\"Invalid USERNAME\"") << credentials_title << credentials_text;
    QTest::newRow("literal: timeout") << prefix + literal_of(QStringLiteral("connection TIMEOUT"))
                                      << timeout_title << timeout_text;
    QTest::newRow("literal: timed out") << prefix + literal_of(QStringLiteral("read timed out"))
                                        << timeout_title << timeout_text;
    QTest::newRow("literal: connection refused")
        << prefix + literal_of(QStringLiteral("Connection refused")) << unreachable_title
        << unreachable_text;
    QTest::newRow("literal: bare no route is enough")
        << prefix + literal_of(QStringLiteral("no route")) << unreachable_title << unreachable_text;
    QTest::newRow("literal: network is unreachable")
        << prefix + literal_of(QStringLiteral("Network is unreachable")) << unreachable_title
        << unreachable_text;
    QTest::newRow("literal: api and invalid")
        << prefix + literal_of(QStringLiteral("invalid API reply")) << no_api_title << no_api_text;
    QTest::newRow("literal: first matching row wins")
        << prefix + literal_of(QStringLiteral("api: invalid user, timeout")) << credentials_title
        << credentials_text;
    QTest::newRow("literal: unmatched short text becomes the user text")
        << prefix + literal_of(QStringLiteral("failure: no such command")) << default_title
        << QStringLiteral("failure: no such command");
    QTest::newRow("literal: empty literal is a short text") << prefix + QStringLiteral("b''")
                                                            << default_title << QString();

    // The 200-character boundary counts characters, not UTF-16 units.
    const QString chars199(199, QLatin1Char('x'));
    QTest::newRow("literal: 199 characters") << literal_of(chars199) << default_title << chars199;
    QTest::newRow("literal: 200 characters")
        << literal_of(QString(200, QLatin1Char('x'))) << default_title << default_text;
    QString emoji199;
    for (int i = 0; i < 199; ++i)
        emoji199 += QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("literal: 199 characters outside the BMP")
        << literal_of(QString(QStringLiteral("\\xf0\\x9f\\x98\\x80")).repeated(199))
        << default_title << emoji199;

    // Only the first decodable literal counts.
    QTest::newRow("two literals: the first decides")
        << QStringLiteral("b'first thing' then b'timeout'") << default_title
        << QStringLiteral("first thing");
    QTest::newRow("two literals: a non-ASCII literal is skipped")
        << QStringLiteral("b'грешка' then b'timeout'") << timeout_title << timeout_text;
    QTest::newRow("two literals: a short \\x escape is skipped")
        << QStringLiteral("b'\\x4' then b'no route'") << unreachable_title << unreachable_text;
    QTest::newRow("two literals: a raw line break is skipped")
        << QStringLiteral("b'line\nbreak' then b'Connection refused'") << unreachable_title
        << unreachable_text;
    QTest::newRow("two literals: an escaped single quote in double quotes is skipped")
        << QStringLiteral("b\"it\\'s\" then b'timeout'") << timeout_title << timeout_text;
    QTest::newRow("only undecodable literals: the text itself is tested")
        << QStringLiteral("b'тест' No Route To Host") << unreachable_title << unreachable_text;

    // Escapes.
    QTest::newRow("escaped UTF-8 bytes")
        << literal_of(QStringLiteral("\\xd0\\xb3\\xd1\\x80\\xd0\\xb5\\xd1\\x88\\xd0\\xba\\xd0\\xb0"))
        << default_title << QStringLiteral("грешка");
    QTest::newRow("invalid UTF-8 becomes replacement characters")
        << literal_of(QStringLiteral("bad \\xff byte, cut \\xe2\\x82")) << default_title
        << QStringLiteral("bad \uFFFD byte, cut \uFFFD");
    QTest::newRow("simple escapes")
        << literal_of(QStringLiteral("a\\tb\\nc\\\\d\\\"e\\a\\b\\f\\v\\r")) << default_title
        << QStringLiteral("a\tb\nc\\d\"e\a\b\f\v\r");
    QTest::newRow("octal escapes, wrapping above \\377")
        << literal_of(QStringLiteral("\\101\\1028\\0x\\777")) << default_title
        << QString(QStringLiteral("AB8")) + QChar(0) + QStringLiteral("x\uFFFD");
    QTest::newRow("unknown escape keeps its backslash")
        << literal_of(QStringLiteral("C:\\path\\u0041")) << default_title
        << QStringLiteral("C:\\path\\u0041");
    QTest::newRow("escaped line break continues the line")
        << literal_of(QStringLiteral("time\\\nout")) << timeout_title << timeout_text;

    // Quote kinds.
    QTest::newRow("single-quoted literal holds a double quote")
        << QStringLiteral("b'say \"hi\" now'") << default_title << QStringLiteral("say \"hi\" now");
    QTest::newRow("double-quoted literal holds a single quote")
        << QStringLiteral("b\"don't\"") << default_title << QStringLiteral("don't");
    QTest::newRow("a double quote does not close a single-quoted literal")
        << QStringLiteral("b'short message\"") << default_title << default_text;
    QTest::newRow("a single quote does not close a double-quoted literal")
        << QStringLiteral("b\"short message'") << default_title << default_text;

    // No literal: rows 1-4 on the whole text, the third one stricter, no fifth row.
    QTest::newRow("text: invalid user") << QStringLiteral("login failed: Invalid user")
                                        << credentials_title << credentials_text;
    QTest::newRow("text: timed out") << QStringLiteral("Socket operation timed out")
                                     << timeout_title << timeout_text;
    QTest::newRow("text: connection refused") << QStringLiteral("Connection refused")
                                              << unreachable_title << unreachable_text;
    QTest::newRow("text: no route to host, any case")
        << QStringLiteral("connect: No Route To Host") << unreachable_title << unreachable_text;
    QTest::newRow("text: bare no route keeps the defaults")
        << QStringLiteral("no route available") << default_title << default_text;
    QTest::newRow("text: network is unreachable") << QStringLiteral("Network is unreachable")
                                                  << unreachable_title << unreachable_text;
    QTest::newRow("text: api and invalid") << QStringLiteral("API handshake: invalid reply")
                                           << no_api_title << no_api_text;
    QTest::newRow("text: unmatched short text keeps the defaults")
        << QStringLiteral("Host not found") << default_title << default_text;
    QTest::newRow("text: empty") << QString() << default_title << default_text;
}

void TestConnectionErrors::classifies()
{
    QFETCH(QString, failure);
    QFETCH(QString, title);
    QFETCH(QString, user_text);

    const ErrorClassification result = format_exception_message(failure);
    QCOMPARE(result.title, title);
    QCOMPARE(result.user_text, user_text);
    QCOMPARE(result.details, failure);
}

QTEST_APPLESS_MAIN(TestConnectionErrors)
#include "tst_connection_errors.moc"

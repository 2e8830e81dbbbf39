/*
 * Checks format_exception_message, which turns a details text and a FailureReason into a title, a
 * user text and details. Rows vary only the cause and the router's message, and each expects one
 * of the title and text constants. classifies also checks that details come back unchanged.
 */
#include "connection_error_texts.h"
#include "connection_errors.h"

#include <QtTest>

namespace {

using namespace connection_error;

// Only the cause and the router's message change between rows; the remaining fields are fixed.
FailureReason reason(FailureCause cause, const QString &said = QString())
{
    return FailureReason{cause, QStringLiteral("what happened"), said, FailureKind::Plain, QString()};
}

} // namespace

Q_DECLARE_METATYPE(FailureReason)

class TestConnectionErrors : public QObject {
    Q_OBJECT

private slots:
    void classifies_data();
    void classifies();
};

// Each cause has its title and text whatever the words of the failure; only
// a cause without words of its own shows the router's short message.
void TestConnectionErrors::classifies_data()
{
    QTest::addColumn<FailureReason>("reason");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("user_text");

    using C = FailureCause;
    const QString said = QStringLiteral("too many sessions");
    QTest::newRow("credentials") << reason(C::Credentials) << credentials_title << credentials_text;
    // The router's message does not replace the credentials text.
    QTest::newRow("credentials, the router's message in the details only")
        << reason(C::Credentials, QStringLiteral("invalid user name or password (6)")) << credentials_title
        << credentials_text;
    QTest::newRow("timed out") << reason(C::TimedOut) << timeout_title << timeout_text;
    QTest::newRow("unreachable") << reason(C::Unreachable) << unreachable_title << unreachable_text;
    QTest::newRow("not the API") << reason(C::NotApi) << no_api_title << no_api_text;
    QTest::newRow("TLS") << reason(C::Tls) << default_title << default_text;
    QTest::newRow("protocol") << reason(C::Protocol) << default_title << default_text;
    QTest::newRow("cancelled") << reason(C::Cancelled) << default_title << default_text;
    QTest::newRow("not the router's") << reason(C::None) << default_title << default_text;
    // Protocol and Refused causes show the router's own message as the user text.
    QTest::newRow("the router ended the session: its message") << reason(C::Protocol, said) << default_title
                                                               << said;
    QTest::newRow("a refusal: its message") << reason(C::Refused, said) << default_title << said;
    // A Protocol cause stays untitled even when its words say "timed out".
    QTest::newRow("the words of a timeout do not make one")
        << reason(C::Protocol, QStringLiteral("timed out")) << default_title << QStringLiteral("timed out");

    // The 200-character boundary counts characters, not UTF-16 units.
    const QString chars199(199, QLatin1Char('x'));
    QTest::newRow("message of 199 characters") << reason(C::Protocol, chars199) << default_title << chars199;
    // At 200 characters the message is dropped for the default text.
    QTest::newRow("message of 200 characters")
        << reason(C::Protocol, QString(200, QLatin1Char('x'))) << default_title << default_text;
    // Each four-byte UTF-8 character lies outside the BMP and takes two UTF-16 units, so these 398
    // units are still 199 characters and the message is shown.
    const QString emoji199 = QString::fromUtf8("\xf0\x9f\x98\x80").repeated(199);
    QTest::newRow("message of 199 characters outside the BMP")
        << reason(C::Protocol, emoji199) << default_title << emoji199;
}

void TestConnectionErrors::classifies()
{
    QFETCH(FailureReason, reason);
    QFETCH(QString, title);
    QFETCH(QString, user_text);

    const QString details = QStringLiteral("Неуспешна връзка към рутера: what happened");
    const ErrorClassification result = format_exception_message(details, reason);
    QCOMPARE(result.title, title);
    QCOMPARE(result.user_text, user_text);
    QCOMPARE(result.details, details);
}

QTEST_APPLESS_MAIN(TestConnectionErrors)
#include "tst_connection_errors.moc"

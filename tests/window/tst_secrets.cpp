// The router password and the clients' private keys go where they are needed
// and nowhere else: not into a log line, the settings file, a temporary file or
// a failure text, and the password not into the window once it has connected
// without "Запомни". The flows run on a real window against the simulated
// router, with the real credential store (this test runs inside
// scripts/ctest-session.sh) and every Qt message caught.

#include "connection_error_texts.h"
#include "connection_errors.h"
#include "credential_store.h"
#include "error_dialog.h"
#include "keys.h"
#include "routeros_client.h"
#include "workflow_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(RouterSim::Options)

namespace {

// ASCII and Cyrillic: a leak in either encoding shows.
const QString password = QStringLiteral("Tr0ub4dor3xQ-пароля");
const QString wrong_password = QStringLiteral("Wr0ngHorse7z-ключ");

// Where a text shows any of `secrets`, whole or the ASCII half of a password
// (a byte-string literal would escape the rest).
QStringList leaks(const QString &text, const QStringList &secrets)
{
    QStringList found;
    for (const QString &secret : secrets) {
        const QString ascii = secret.section(QLatin1Char('-'), 0, 0);
        if (text.contains(secret) || text.contains(ascii))
            found << secret;
    }
    return found;
}

// Every Qt message of the process while it lives, whatever its thread.
class MessageCatcher {
public:
    MessageCatcher() { previous = qInstallMessageHandler(&MessageCatcher::handle); }
    ~MessageCatcher() { qInstallMessageHandler(previous); }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    static QStringList messages()
    {
        QMutexLocker lock(&mutex);
        return caught;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            QMutexLocker lock(&mutex);
            caught << text;
        }
        if (previous)
            previous(type, context, text);
    }

    static inline QMutex mutex;
    static inline QStringList caught;
    static inline QtMessageHandler previous = nullptr;
};

int file_mode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void the_flows_keep_their_secrets_data();
    void the_flows_keep_their_secrets();
    void failure_texts_never_echo_the_password_data();
    void failure_texts_never_echo_the_password();

private:
    // Every temporary file of the process goes below this folder.
    QTemporaryDir temp_root;
};

void TestSecrets::initTestCase()
{
    QVERIFY(temp_root.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp_root.path()));
    QCOMPARE(QDir::tempPath(), temp_root.path());
}

void TestSecrets::init()
{
    const CredentialResult removed = CredentialStore().remove();
    QVERIFY2(removed.ok, qPrintable(QStringLiteral("no credential store (%1); run the tests with "
                                                   "scripts/ctest-session.sh")
                                        .arg(removed.error)));
}

void TestSecrets::the_flows_keep_their_secrets_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("Запомни on") << true;
    QTest::newRow("Запомни off") << false;
}

void TestSecrets::the_flows_keep_their_secrets()
{
    QFETCH(bool, remember);

    const MessageCatcher catcher;
    const int messages_before = MessageCatcher::messages().size();
    QStringList secrets{password, wrong_password};
    RouterSim::Options options;
    options.password = password;
    WorkflowFixture f(WorkflowFixture::Content::Demo, options);
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));

    // A failed login first: its dialog shows neither password.
    f.fill_connection_fields(wrong_password);
    parts(f.w).remember_check->setChecked(remember);
    auto error_texts = std::make_shared<QStringList>();
    f.boxes.push_dialog([error_texts](QWidget *widget) {
        auto *dialog = qobject_cast<ErrorDialog *>(widget);
        QVERIFY(dialog);
        *error_texts << dialog->windowTitle() << dialog->message_label->text()
                     << dialog->details->toPlainText();
        dialog->ok_btn->click();
    });
    parts(f.w).connect_btn->click();
    QCOMPARE(error_texts->size(), 3);
    QCOMPARE(error_texts->at(0), connection_error::credentials_title);
    QCOMPARE(leaks(error_texts->join(QLatin1Char('\n')), secrets), QStringList());

    // Then the right one, typed.
    parts(f.w).pass_input->clear();
    for (const QChar c : password)
        QTest::sendKeyEvent(QTest::Click, parts(f.w).pass_input, Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QCOMPARE(parts(f.w).pass_input->text(), password);
    parts(f.w).connect_btn->click();
    QCOMPARE(shown_text(parts(f.w).connect_btn), QStringLiteral("Свързан"));

    // Documented: the field keeps the password only to be remembered. Once
    // cleared, undo must not bring it back, and no undo history may hold it.
    QCOMPARE(parts(f.w).pass_input->text(), remember ? password : QString());
    if (!remember) {
        QVERIFY(!parts(f.w).pass_input->isUndoAvailable());
        parts(f.w).pass_input->undo();
        QCOMPARE(parts(f.w).pass_input->text(), QString());
    }

    // A client generated and registered, then given new keys, then saved.
    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
    const QString generated = parts(f.w).private_key_input->text();
    QCOMPARE(generated.size(), 44);
    QVERIFY(!parts(f.w).current_peer.isEmpty());
    f.boxes.push(QMessageBox::Yes);
    QTest::mouseClick(parts(f.w).new_keys_btn, Qt::LeftButton);
    QCOMPARE(f.boxes.seen().last().title, QStringLiteral("Успех"));
    const QString rekeyed = parts(f.w).private_key_input->text();
    QVERIFY(rekeyed.size() == 44 && rekeyed != generated);
    secrets << generated << rekeyed;

    QTemporaryDir target_dir;
    const QString target = target_dir.filePath(QStringLiteral("client.conf"));
    f.boxes.push_file(target);
    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);
    QCOMPARE(f.boxes.seen().last().text, QStringLiteral("Записано: ") + target);
    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(f.boxes.pending(), 0);

    // The saved file: the one place a private key belongs, the owner's only.
    QCOMPARE(QDir(target_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("client.conf")});
    QCOMPARE(file_mode(target), 0600);
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(leaks(QString::fromUtf8(saved.readAll()), secrets), QStringList{rekeyed});

    // No message of the whole run shows a secret.
    const QStringList messages = MessageCatcher::messages().mid(messages_before);
    QCOMPARE(leaks(messages.join(QLatin1Char('\n')), secrets), QStringList());

    // The settings file: an empty password key, no secret in its bytes.
    QSettings settings = program_settings();
    settings.sync();
    QFile settings_file(settings.fileName());
    QVERIFY(settings_file.open(QIODevice::ReadOnly));
    const QByteArray settings_bytes = settings_file.readAll();
    QVERIFY(settings_bytes.contains("remember="));
    QCOMPARE(leaks(QString::fromUtf8(settings_bytes), secrets), QStringList());
    QCOMPARE(settings.value(QStringLiteral("password")), QVariant(QString()));

    // The credential store: the password exactly when asked to remember it.
    QCOMPARE(router_password_store(f.sim_router()).read().password,
             remember ? std::optional<QString>(password) : std::nullopt);

    // No other file the process wrote in its temporary folders holds a secret.
    QDirIterator files(temp_root.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == target)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QVERIFY2(leaks(QString::fromUtf8(file.readAll()), secrets).isEmpty(), qPrintable(path));
    }
}

void TestSecrets::failure_texts_never_echo_the_password_data()
{
    QTest::addColumn<RouterSim::Options>("options");
    QTest::addColumn<QString>("misbehaviour");
    QTest::addColumn<bool>("tls");

    RouterSim::Options plain;
    plain.password = password;
    RouterSim::Options challenge = plain;
    challenge.challenge_login = true;
    RouterSim::Options certificate = plain;
    certificate.transport = RouterSim::Transport::Tls;

    QTest::newRow("wrong password") << plain << QString() << false;
    QTest::newRow("wrong password, challenge login") << challenge << QString() << false;
    QTest::newRow("the router hangs up during the login") << plain << "drop" << false;
    QTest::newRow("garbage in reply to the login") << plain << "garbage" << false;
    QTest::newRow("the login never answered") << plain << "stall" << false;
    QTest::newRow("an untrusted certificate") << certificate << QString() << true;
    QTest::newRow("TLS to a plain service") << plain << QString() << true;
}

// What the classifier is given, and what it makes of it for the error dialog.
void TestSecrets::failure_texts_never_echo_the_password()
{
    QFETCH(RouterSim::Options, options);
    QFETCH(QString, misbehaviour);
    QFETCH(bool, tls);

    RouterSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    if (misbehaviour == QLatin1String("drop"))
        sim.drop_connection_after(0);
    else if (misbehaviour == QLatin1String("garbage"))
        sim.send_garbage_next();
    else if (misbehaviour == QLatin1String("stall"))
        sim.stall_next_reply();

    const MessageCatcher catcher;
    const int messages_before = MessageCatcher::messages().size();
    QString failure;
    FailureReason reason;
    try {
        connect_router(QStringLiteral("127.0.0.1"), options.user, wrong_password, sim.port(), tls,
                       true, Timeouts{1000, 1000, 1000});
    } catch (const RouterError &error) {
        failure = error.text();
        reason = error.reason();
    }
    QVERIFY(!failure.isEmpty());
    const QStringList secrets{wrong_password, password};
    QCOMPARE(leaks(failure, secrets), QStringList());
    const ErrorClassification shown = format_exception_message(failure, reason);
    QCOMPARE(leaks(QStringList{shown.title, shown.user_text, shown.details}.join('\n'), secrets),
             QStringList());
    QCOMPARE(leaks(MessageCatcher::messages().mid(messages_before).join('\n'), secrets),
             QStringList());
}

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"

// Bad input from the user's own machine: a settings file that is garbage, a
// keyring that is locked, a key field holding megabytes, a configuration too
// long for a QR symbol, a save target that cannot take the file. Each gives its
// documented message or fallback, loses nothing the user had and leaves the
// window usable.
//
// The test brings its own D-Bus session with a gnome-keyring of its own, so it
// can lock that keyring without touching anyone else's. The file-system cases
// mount small tmpfs folders in a mount namespace of their own; where the
// process may not mount, they are skipped.

#include "client_config.h"
#include "credential_store.h"
#include "keys.h"
#include "silent_bus.h"
#include "window_language.h"
#include "workflow_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <exception>
#include <functional>
#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

Q_DECLARE_METATYPE(SeenBox)

namespace {

using Boxes = QList<SeenBox>;

// Longer than the largest QR version holds: the encoder refuses it.
const SeenBox QR_REFRESH_FAILED{QMessageBox::Critical, QStringLiteral("Грешка"),
                                QStringLiteral("Неуспешно обновяване на конфигурация/QR: ")
                                    + system_error(ERANGE)};
const SeenBox QR_GENERATE_FAILED{QMessageBox::Critical, QStringLiteral("Грешка"),
                                 system_error(ERANGE)};

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// A D-Bus session of the test's own with an unlocked gnome-keyring on it.
// start() makes it the process's session bus, so it must run before anything
// in the process talks to D-Bus.
class PrivateKeyring {
public:
    ~PrivateKeyring()
    {
        for (QProcess *process : {&keyring, &bus}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Empty text when the keyring answers, else why not.
    QString start()
    {
        if (!home.isValid())
            return QStringLiteral("no temporary folder");
        QString address;
        const QString failure = start_dbus_daemon(bus, QStringLiteral("--session"), &address);
        if (!failure.isEmpty())
            return failure;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        keyring.setProcessEnvironment(env);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                       QStringLiteral("--components=secrets")});
        if (!keyring.waitForStarted())
            return QStringLiteral("gnome-keyring-daemon: ") + keyring.errorString();
        keyring.write("keyring password");
        keyring.closeWriteChannel();
        const QString service = QStringLiteral("org.freedesktop.secrets");
        QDBusServiceWatcher watcher(service, QDBusConnection::sessionBus(),
                                    QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        QDBusConnectionInterface *names = QDBusConnection::sessionBus().interface();
        if (!names)
            return QStringLiteral("no connection to the private bus");
        if (!names->isServiceRegistered(service) && !registered.wait(10000))
            return QStringLiteral("gnome-keyring-daemon did not appear on the bus");
        return QString();
    }

    // Locks the default collection, as the desktop does after a while; no prompt.
    bool lock()
    {
        const QDBusObjectPath collection = default_collection();
        if (collection.path().isEmpty())
            return false;
        QDBusMessage lock = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{collection});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(lock);
        return reply.type() == QDBusMessage::ReplyMessage && locked();
    }

    bool locked() const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), default_collection().path(),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusReply<QVariant> reply = QDBusConnection::sessionBus().call(get);
        return reply.isValid() && reply.value().toBool();
    }

private:
    static QDBusObjectPath default_collection()
    {
        QDBusMessage alias = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusReply<QDBusObjectPath> reply = QDBusConnection::sessionBus().call(alias);
        return reply.isValid() ? reply.value() : QDBusObjectPath();
    }

    QTemporaryDir home;
    QProcess bus;
    QProcess keyring;
};


// A file system of a few pages on a fresh folder, in the test's own mount
// namespace: whatever happens, it never outlives the test process.
class SmallFileSystem {
public:
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }

    // Empty text when mounted, else why not.
    QString mount()
    {
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0,
                    "size=16k,mode=0700")
            != 0)
            return QStringLiteral("mounting a tmpfs: ") + system_error(errno);
        mounted = true;
        return QString();
    }

    // Takes every free block with one file, `name`.
    bool fill(const QString &name)
    {
        QFile filler(dir.filePath(name));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        return filler.error() != QFileDevice::NoError;
    }

    bool make_read_only()
    {
        return ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY, "size=16k,mode=0700")
               == 0;
    }

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    bool mounted = false;
};

// Files may grow to `bytes` at most while it lives; a write beyond that fails
// with EFBIG rather than killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit limit = old_limit;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_limit{};
    void (*old_handler)(int) = SIG_DFL;
};

// The window shown and, when `connected`, filled from the demo router;
// without a router, with the address a local client gets.
void start(WorkflowFixture &f, bool connected)
{
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    if (connected)
        f.connect_and_refresh();
    else
        parts(f.w).peer_allowed->setText(QStringLiteral("10.9.0.5/32"));
}

// The window still does its main job: a generation gives a readable QR code
// of the configuration it shows. (Of a new client: a loaded peer's name is
// taken.)
void verify_usable(WorkflowFixture &f, bool connected)
{
    const int before = f.boxes.seen().size();
    parts(f.w).dns_input->setText(QStringLiteral("8.8.8.8"));
    parts(f.w).peer_name->clear();
    const Boxes given_up = give_up_unkept(f);
    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
    const Boxes seen = f.boxes.seen().mid(before);
    QCOMPARE(seen, given_up + (connected ? Boxes{box::done_registered}
                                         : (Boxes{box::no_connection, box::done_local})));
    QCOMPARE(parts(f.w).private_key_input->text().size(), 44);
    QVERIFY(!parts(f.w).conf_text->toPlainText().isEmpty());
    QCOMPARE(shown_qr_text(f.w), parts(f.w).conf_text->toPlainText());
}

} // namespace

class TestLocalInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void garbage_settings_fall_back_data();
    void garbage_settings_fall_back();

    void a_private_key_of_megabytes_data();
    void a_private_key_of_megabytes();
    void a_configuration_too_long_for_qr_data();
    void a_configuration_too_long_for_qr();

    void a_failed_save_keeps_the_old_file_data();
    void a_failed_save_keeps_the_old_file();

    // Last: the keyring stays locked.
    void a_locked_keyring_costs_only_the_remembered_password();

private:
    PrivateKeyring keyring;
    QString no_mounts; // why this process cannot mount, empty when it can
};

void TestLocalInput::initTestCase()
{
    const QString failure = keyring.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Mounts made from here on are this thread's own; the saves run on it.
    if (::unshare(CLONE_NEWNS) != 0)
        no_mounts = QStringLiteral("no mount namespace of its own: ") + system_error(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        no_mounts = QStringLiteral("mounts cannot be made private: ") + system_error(errno);
}

// ---- Settings ----

void TestLocalInput::garbage_settings_fall_back_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("remember");

    const QString default_host = QStringLiteral("192.168.5.1");
    const QString default_user = QStringLiteral("admin");

    QByteArray junk(64 * 1024, '\0');
    QRandomGenerator random(20240917);
    for (char &byte : junk)
        byte = char(random.bounded(256));
    QTest::newRow("binary junk") << junk << default_host << 8728 << false << default_user << false;

    QTest::newRow("a port of abc")
        << QByteArray("[General]\nport=abc\ntls=false\n") << default_host << 8728 << false
        << default_user << false;
    QTest::newRow("lists where booleans and a number should be")
        << QByteArray("[General]\nport=8729, 8728\ntls=true, false\nremember=1, 2, 3\n")
        << default_host << 8728 << false << default_user << false;
    QTest::newRow("Qt's markers of other types")
        << QByteArray("[General]\nhost=@Size(1 2)\nport=@Rect(1 2 3 4)\ntls=@Point(1 2)\n"
                      "user=@ByteArray(ops)\nremember=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4junk)\n")
        << QString() << 8728 << false << QStringLiteral("ops") << false;
    const QByteArray huge_host(4 * 1024 * 1024, 'h');
    QTest::newRow("a host of megabytes: the field takes what it can hold")
        << QByteArray("[General]\nhost=") + huge_host + "\nport=8000\n"
        << QString(QLineEdit().maxLength(), QLatin1Char('h')) << 8000 << false << default_user
        << false;
    QTest::newRow("invalid UTF-8")
        << QByteArray("[General]\nhost=\xff\xfe\x80router\nuser=\xc3(ops\x80\n")
        << QStringLiteral("\u00ff\u00fe\u0080router") << 8728 << false
        << QStringLiteral("\u00c3(ops\u0080") << false;
}

void TestLocalInput::garbage_settings_fall_back()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, user);
    QFETCH(bool, remember);

    WorkflowFixture f;
    const QString path = stored().fileName();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(write_file(path, file));

    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(shown_fields(w), (ConnectionFields{host, port, tls, user, remember, QString()}));

    // The user puts things right; the connection writes sane values.
    parts(w).host_input->setText(QStringLiteral("127.0.0.1"));
    parts(w).port_input->setValue(f.sim.port());
    parts(w).tls_check->setChecked(false);
    parts(w).user_input->setText(f.sim_options.user);
    parts(w).connect_btn->click();
    QCOMPARE(f.boxes.seen(), Boxes());
    QCOMPARE(shown_text(parts(w).connect_btn), QStringLiteral("Свързан"));

    QSettings after = stored();
    QCOMPARE(after.value(QStringLiteral("host")), QVariant(QStringLiteral("127.0.0.1")));
    QCOMPARE(after.value(QStringLiteral("port")).toInt(), int(f.sim.port()));
    QCOMPARE(after.value(QStringLiteral("tls")).toBool(), false);
    QCOMPARE(after.value(QStringLiteral("user")), QVariant(f.sim_options.user));
    QCOMPARE(after.value(QStringLiteral("remember")).toBool(), false);
    QCOMPARE(after.value(QStringLiteral("password")), QVariant(QString()));

    MainWindow next_start;
    QCOMPARE(parts(next_start).host_input->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(parts(next_start).port_input->value(), int(f.sim.port()));
    QCOMPARE(parts(next_start).user_input->text(), f.sim_options.user);
}

// ---- Text beyond all measure ----

void TestLocalInput::a_private_key_of_megabytes_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("generate"); // else the save button
    QTest::addColumn<Boxes>("boxes");

    QTest::newRow("generate, local: a new key takes its place")
        << false << true << Boxes{box::no_connection, box::done_local};
    QTest::newRow("generate, connected: a new key takes its place")
        << true << true << Boxes{box::done_registered};
    QTest::newRow("save, local: kept, and too long for a QR code")
        << false << false << Boxes{QR_REFRESH_FAILED, box::local_done};
    QTest::newRow("save, connected: no key") << true << false << Boxes{box::invalid_key};
}

void TestLocalInput::a_private_key_of_megabytes()
{
    QFETCH(bool, connected);
    QFETCH(bool, generate);
    QFETCH(Boxes, boxes);

    WorkflowFixture f;
    start(f, connected);
    const int peers_before = f.sim.items(demo::peers).size();
    QApplication::clipboard()->setText(QString(4 * 1024 * 1024, QLatin1Char('A')));
    parts(f.w).private_key_input->setFocus();
    parts(f.w).private_key_input->paste();
    const QString pasted = parts(f.w).private_key_input->text();
    QVERIFY(pasted.size() > 2331); // more than a QR symbol holds, whatever the widget kept

    QTest::mouseClick(generate ? parts(f.w).gen_btn : parts(f.w).update_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), boxes);
    if (generate) {
        QCOMPARE(parts(f.w).private_key_input->text().size(), 44);
        QCOMPARE(shown_qr_text(f.w), parts(f.w).conf_text->toPlainText());
    } else {
        QCOMPARE(parts(f.w).private_key_input->text(), pasted);
        QCOMPARE(parts(f.w).conf_text->toPlainText().contains(QStringLiteral("PrivateKey = ") + pasted),
                 !connected);
        QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
    }
    QCOMPARE(f.sim.items(demo::peers).size(), peers_before + (connected && generate ? 1 : 0));
    verify_usable(f, connected);
}

void TestLocalInput::a_configuration_too_long_for_qr_data()
{
    QTest::addColumn<int>("entry"); // the peer loaded before the save; -1: none
    QTest::addColumn<bool>("own_key"); // the loaded peer's own key, else a new client's
    QTest::addColumn<bool>("new_keys"); // "Нови ключове…" in place of the save
    QTest::addColumn<Boxes>("boxes");

    QTest::newRow("create") << -1 << false << false << Boxes{box::created, QR_REFRESH_FAILED};
    QTest::newRow("new keys") << 1 << false << true
                              << Boxes{box::new_keys(QStringLiteral("„phone“")), QR_REFRESH_FAILED,
                                       box::new_keys_done(QStringLiteral("„phone“"))};
    QTest::newRow("update in place") << 2 << true << false << Boxes{box::updated, QR_REFRESH_FAILED};
}

// The connected saves; the generate button and the local save have theirs in
// their own tests.
void TestLocalInput::a_configuration_too_long_for_qr()
{
    QFETCH(int, entry);
    QFETCH(bool, own_key);
    QFETCH(bool, new_keys);
    QFETCH(Boxes, boxes);

    WorkflowFixture f;
    const KeyPair desk = wg_generate_keypair();
    f.sim.add_item(demo::peers, {{QStringLiteral("interface"), demo::iface},
                                 {QStringLiteral("name"), QStringLiteral("desk")},
                                 {QStringLiteral("allowed-address"), QStringLiteral("10.8.0.5/32")},
                                 {QStringLiteral("public-key"), desk.pub_b64}});
    start(f, true);
    if (entry >= 0)
        f.choose_peer(entry);
    if (!new_keys) {
        parts(f.w).private_key_input->setText(own_key ? desk.priv_b64 : wg_generate_keypair().priv_b64);
        // The desk's own address for the desk, a free one for another client.
        parts(f.w).peer_allowed->setText(own_key ? QStringLiteral("10.8.0.5/32") : QStringLiteral("10.8.0.9/32"));
    }
    // Addresses alone (a DNS field is a list of them), as many as no QR code holds.
    parts(f.w).dns_input->setText(QStringLiteral("10.0.0.1, ").repeated(300) + QStringLiteral("10.0.0.1"));
    f.boxes.push(QMessageBox::Yes);

    QTest::mouseClick(new_keys ? parts(f.w).new_keys_btn : parts(f.w).update_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.seen(), boxes);
    const QString key = parts(f.w).private_key_input->text();
    // The router change stands; the editor holds the text the image could not take.
    QVERIFY(parts(f.w).conf_text->toPlainText().startsWith(QStringLiteral("[Interface]\nPrivateKey = ")
                                                    + key));
    QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
    bool registered = false;
    for (const RouterRecord &peer : f.sim.items(demo::peers))
        registered = registered
                     || peer.value(QStringLiteral("public-key")) == wg_pub_from_priv_b64(key);
    QVERIFY(registered);
    verify_usable(f, true);
}

// ---- Save targets that cannot take the file ----

enum class Target { Directory, Link, FullFileSystem, FileSizeLimit, ReadOnlyFileSystem };
Q_DECLARE_METATYPE(Target)

void TestLocalInput::a_failed_save_keeps_the_old_file_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("old_file");
    QTest::addColumn<QString>("error"); // %1: the path
    QTest::addColumn<QString>("language"); // the window's

    QTest::newRow("a folder in the file's place")
        << Target::Directory << false << QStringLiteral("%1 е папка, а не обикновен файл: оставена е както е") << QStringLiteral("bg");
    QTest::newRow("a link in the file's place")
        << Target::Link << false << QStringLiteral("%1 е символна връзка, а не обикновен файл: оставена е както е") << QStringLiteral("bg");
    QTest::newRow("a full file system") << Target::FullFileSystem << true << QStringLiteral("няма място на диска") << QStringLiteral("bg");
    QTest::newRow("a file size limit") << Target::FileSizeLimit << true
                                        << QStringLiteral("файлът е по-голям, отколкото е позволено") << QStringLiteral("bg");
    QTest::newRow("a read-only file system, a new file")
        << Target::ReadOnlyFileSystem << false << QStringLiteral("файловата система е само за четене") << QStringLiteral("bg");
    QTest::newRow("a read-only file system, a file to replace")
        << Target::ReadOnlyFileSystem << true << QStringLiteral("файловата система е само за четене") << QStringLiteral("bg");
    QTest::newRow("a read-only file system, English")
        << Target::ReadOnlyFileSystem << false << QStringLiteral("the file system is read-only")
        << QStringLiteral("en");
}

void TestLocalInput::a_failed_save_keeps_the_old_file()
{
    QFETCH(Target, target);
    QFETCH(bool, old_file);
    QFETCH(QString, error);
    QFETCH(QString, language);

    const bool mounted = target == Target::FullFileSystem || target == Target::ReadOnlyFileSystem;
    if (mounted && !no_mounts.isEmpty())
        QSKIP(qPrintable(no_mounts));
    SmallFileSystem small;
    if (mounted) {
        const QString failure = small.mount();
        if (!failure.isEmpty())
            QSKIP(qPrintable(failure));
    }
    const QString folder = small.path();
    const QString path = QDir(folder).filePath(QStringLiteral("wg-client.conf"));
    const QByteArray old_bytes("old configuration\n");
    if (old_file)
        QVERIFY(write_file(path, old_bytes));
    if (target == Target::FullFileSystem)
        QVERIFY(small.fill(QStringLiteral("filler")));
    if (target == Target::ReadOnlyFileSystem)
        QVERIFY2(small.make_read_only(), qPrintable(system_error(errno)));
    const QStringList before = entries(folder);

    WorkflowFixture f;
    start(f, false);
    f.w._refresh_conf_and_qr(wg_generate_keypair().priv_b64, QStringLiteral("10.8.0.4/24"));
    const QString shown = parts(f.w).conf_text->toPlainText();
    const QString other = QDir(folder).filePath(QStringLiteral("other.conf"));
    if (target == Target::Directory || target == Target::Link) {
        // Made between the dialog's answer and the write, as another program might.
        f.boxes.push_dialog([path, other, target, old_bytes](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog *>(dialog)->accept();
            if (target == Target::Directory) {
                QVERIFY(QDir().mkpath(QDir(path).filePath(QStringLiteral("inside"))));
            } else {
                QVERIFY(write_file(other, old_bytes));
                QVERIFY(QFile::link(other, path));
            }
        });
    } else {
        f.boxes.push_file(path);
        if (old_file)
            f.boxes.push(QMessageBox::Yes); // Qt's question before replacing a file
    }

    {
        std::unique_ptr<FileSizeLimit> limit;
        if (target == Target::FileSizeLimit)
            limit = std::make_unique<FileSizeLimit>(16);
        // The window's words for the failure; the boxes after it are checked in Bulgarian.
        const WindowLanguage window_language(language);
        QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);
    }

    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(f.boxes.pending(), 0);
    QCOMPARE(f.boxes.seen().last(),
             (language == QLatin1String("bg")
                  ? SeenBox{QMessageBox::Critical, QStringLiteral("Грешка"),
                            QStringLiteral("Неуспешно записване: ") + error.arg(path)}
                  : SeenBox{QMessageBox::Critical, QStringLiteral("Error"),
                            QStringLiteral("Could not save: ") + error.arg(path)}));
    if (target == Target::Directory) {
        QCOMPARE(entries(folder), QStringList{QStringLiteral("wg-client.conf")});
        QCOMPARE(entries(path), QStringList{QStringLiteral("inside")});
    } else if (target == Target::Link) {
        // Neither the link nor the file it names is replaced.
        QCOMPARE(entries(folder), (QStringList{QStringLiteral("other.conf"), QStringLiteral("wg-client.conf")}));
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(read_file(other), old_bytes);
    } else {
        QCOMPARE(entries(folder), before); // no temporary file left behind
        QCOMPARE(read_file(path), old_file ? old_bytes : QByteArray());
    }
    QCOMPARE(parts(f.w).conf_text->toPlainText(), shown);
    verify_usable(f, false);
}

// ---- Keyring ----

void TestLocalInput::a_locked_keyring_costs_only_the_remembered_password()
{
    const QString password = QStringLiteral("s3cret");
    WorkflowFixture f(WorkflowFixture::Content::Demo, [&password] {
        RouterSim::Options options;
        options.password = password;
        return options;
    }());
    QVERIFY(CredentialStore().write(password).ok);
    QVERIFY(keyring.lock());
    {
        QSettings settings = stored();
        settings.setValue(QStringLiteral("remember"), true);
        settings.setValue(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("port"), f.sim.port());
    }

    // A locked collection hides its items: the read finds none, and the
    // password key (empty) stands in. Nothing prompts, nothing waits.
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(parts(w).remember_check->isChecked());
    QCOMPARE(parts(w).host_input->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(parts(w).pass_input->text(), QString());

    // The user types it; the store refuses to take it, which the window says
    // once and which costs nothing else.
    parts(w).pass_input->setText(password);
    parts(w).connect_btn->click();
    QCOMPARE(f.boxes.seen().size(), 1);
    const SeenBox told = f.boxes.seen().at(0);
    QCOMPARE(told.icon, QMessageBox::Warning);
    QCOMPARE(told.title, QStringLiteral("Паролата не е запомнена"));
    QVERIFY2(told.text.startsWith(QStringLiteral("Хранилището за пароли на системата не работи, "
                                                 "затова паролата не е запомнена: "))
                 && told.text.endsWith(QStringLiteral(
                     "\nХостът, портът, потребителят и TLS са запомнени.")),
             qPrintable(told.text));
    QCOMPARE(shown_text(parts(w).connect_btn), QStringLiteral("Свързан"));
    QCOMPARE(parts(w).iface_combo->count(), 1);
    QCOMPARE(parts(w).pass_input->text(), password);
    QCOMPARE(stored().value(QStringLiteral("remember")).toBool(), true);
    QCOMPARE(stored().value(QStringLiteral("password")), QVariant(QString()));
    QVERIFY(!read_file(stored().fileName()).contains(password.toUtf8()));
    QVERIFY(keyring.locked());
}

QTEST_MAIN(TestLocalInput)
#include "tst_local_input.moc"

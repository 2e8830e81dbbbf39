// A client's configuration saved under the file name its peer's name gives:
// the all-or-nothing save works for the longest and the most hostile names,
// and leaves one file readable by its owner alone; it replaces a regular file
// and nothing else, even when something else takes the file's place between
// the staging and the commit.

#include "file_name.h"
#include "private_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Makes something at a path; false with a reason (QSKIP's) when this
// machine cannot (a device node needs root).
using Maker = std::function<QString(const QString &path)>;

QByteArray name_of(const QString &path)
{
    return QFile::encodeName(path);
}

QString made(int result)
{
    return result == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
}

const Maker device = [](const QString &path) {
    // /dev/full's numbers: a write there would fail, a replacement would not.
    return made(::mknod(name_of(path).constData(), S_IFCHR | 0666, makedev(1, 7)));
};
const Maker fifo = [](const QString &path) { return made(::mkfifo(name_of(path).constData(), 0600)); };
const Maker folder = [](const QString &path) { return QDir().mkdir(path) ? QString() : QStringLiteral("mkdir"); };
const Maker socket_file = [](const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = name_of(path);
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
        return QStringLiteral("no socket");
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const QString error = made(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)));
    ::close(fd);
    return error;
};
// A link to a regular file beside it, and a dangling one.
const Maker link_to_file = [](const QString &path) {
    QFile target(path + ".target");
    if (!target.open(QIODevice::WriteOnly) || target.write("kept\n") != 5)
        return QStringLiteral("no target");
    target.close();
    return made(::symlink(name_of(path + ".target").constData(), name_of(path).constData()));
};
const Maker dangling_link = [](const QString &path) {
    return made(::symlink("nowhere", name_of(path).constData()));
};

// The type bits lstat gives, 0 when nothing is there.
mode_t file_type(const QString &path)
{
    struct stat st;
    return ::lstat(name_of(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Staged files left behind in `dir`.
QStringList staged_files(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({".peerloom-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

Q_DECLARE_METATYPE(Maker)

Q_DECLARE_METATYPE(PrivateFileCause)

class TestPrivateFile : public QObject {
    Q_OBJECT
private slots:
    void saves_under_any_peer_name_data();
    void saves_under_any_peer_name();
    void replaces_only_a_regular_file_data();
    void replaces_only_a_regular_file();
    void a_staged_file_replaces_nothing_that_came_meanwhile_data();
    void a_staged_file_replaces_nothing_that_came_meanwhile();
    void a_staged_file_dropped_leaves_the_old_one();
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

void TestPrivateFile::replaces_only_a_regular_file_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("refusal"); // "" when the write replaces what is there
    QTest::addColumn<PrivateFileCause>("cause");
    QTest::newRow("a device") << device << "is a device, not a regular file" << PrivateFileCause::Device;
    QTest::newRow("a FIFO") << fifo << "is a FIFO, not a regular file" << PrivateFileCause::Fifo;
    QTest::newRow("a folder") << folder << "is a folder, not a regular file" << PrivateFileCause::Folder;
    QTest::newRow("a socket") << socket_file << "is a socket, not a regular file" << PrivateFileCause::Socket;
    QTest::newRow("a link to a regular file")
        << link_to_file << "is a symbolic link, not a regular file" << PrivateFileCause::SymbolicLink;
    QTest::newRow("a link to nothing")
        << dangling_link << "is a symbolic link, not a regular file" << PrivateFileCause::SymbolicLink;
    QTest::newRow("a regular file") << Maker([](const QString &path) {
        QFile old(path);
        return old.open(QIODevice::WriteOnly) && old.write("old key\n") == 8 ? QString() : old.errorString();
    }) << "" << PrivateFileCause::None;
}

void TestPrivateFile::replaces_only_a_regular_file()
{
    QFETCH(Maker, make);
    QFETCH(QString, refusal);
    QFETCH(PrivateFileCause, cause);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("client.conf");
    if (const QString error = make(path); !error.isEmpty())
        QSKIP(qPrintable("cannot make it here: " + error));
    const mode_t before = file_type(path);

    const PrivateFileFailure failure = save_private_file(path, "[Interface]\nPrivateKey = x\n");
    const QString error = failure.error;
    QCOMPARE(failure.cause, cause);
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QCOMPARE(error.isEmpty(), refusal.isEmpty());
    QCOMPARE(check_replaceable(path).isEmpty(), refusal.isEmpty());
    if (refusal.isEmpty()) {
        QCOMPARE(QFile(path).permissions() & 0x0077, QFileDevice::Permissions()); // nobody else's
    } else {
        QCOMPARE(file_type(path), before); // left as it was
        if (QFile::exists(path + ".target"))
            QCOMPARE(QFile(path + ".target").size(), 5);
    }
    QCOMPARE(staged_files(dir), QStringList());
}

void TestPrivateFile::a_staged_file_replaces_nothing_that_came_meanwhile_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<bool>("old_file"); // a regular file was there when the file was staged
    QTest::newRow("a FIFO where nothing was") << fifo << false;
    QTest::newRow("a device where nothing was") << device << false;
    QTest::newRow("a link in the old file's place") << dangling_link << true;
    QTest::newRow("a folder in the old file's place") << folder << true;
}

void TestPrivateFile::a_staged_file_replaces_nothing_that_came_meanwhile()
{
    QFETCH(Maker, make);
    QFETCH(bool, old_file);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("client.conf");
    if (old_file)
        QCOMPARE(write_private_file(path, "old key\n"), QString());
    StagedPrivateFile file(path);
    QCOMPARE(file.stage("new key\n"), QString());
    QFile::remove(path);
    if (const QString error = make(path); !error.isEmpty())
        QSKIP(qPrintable("cannot make it here: " + error));
    const mode_t before = file_type(path);

    QVERIFY(file.commit().contains("not a regular file"));
    QCOMPARE(file_type(path), before);
    QCOMPARE(staged_files(dir), QStringList());
}

void TestPrivateFile::a_staged_file_dropped_leaves_the_old_one()
{
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("client.conf");
    QCOMPARE(write_private_file(path, "old key\n"), QString());
    {
        StagedPrivateFile file(path);
        QCOMPARE(file.stage("new key\n"), QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    } // never committed
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old key\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_private_file.moc"

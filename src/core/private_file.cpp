#include "private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString system_error(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What stands at `name` that a private file must not replace; None for
// nothing or a regular file. `error` gets lstat's failure other than none.
PrivateFileCause not_regular(const QByteArray &name, int *error)
{
    struct stat st;
    *error = 0;
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            *error = errno;
        return PrivateFileCause::None;
    }
    if (S_ISREG(st.st_mode))
        return PrivateFileCause::None;
    if (S_ISLNK(st.st_mode))
        return PrivateFileCause::SymbolicLink;
    if (S_ISDIR(st.st_mode))
        return PrivateFileCause::Folder;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return PrivateFileCause::Device;
    if (S_ISSOCK(st.st_mode))
        return PrivateFileCause::Socket;
    if (S_ISFIFO(st.st_mode))
        return PrivateFileCause::Fifo;
    return PrivateFileCause::NotRegular;
}

QString refusal(const QString &path, PrivateFileCause what)
{
    QString kind;
    switch (what) {
    case PrivateFileCause::SymbolicLink: kind = QStringLiteral("a symbolic link"); break;
    case PrivateFileCause::Folder: kind = QStringLiteral("a folder"); break;
    case PrivateFileCause::Device: kind = QStringLiteral("a device"); break;
    case PrivateFileCause::Socket: kind = QStringLiteral("a socket"); break;
    case PrivateFileCause::Fifo: kind = QStringLiteral("a FIFO"); break;
    default: kind = QStringLiteral("not a regular file"); break;
    }
    return QStringLiteral("%1 is %2, not a regular file: it is left as it is").arg(path, kind);
}

bool write_all(int fd, const QByteArray &bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The folder's entry for a renamed file on disk too; a failure here loses
// nothing the rename did not already settle.
void sync_folder(const QByteArray &name)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(name)).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString check_replaceable(const QString &path)
{
    int error = 0;
    const PrivateFileCause what = not_regular(QFile::encodeName(path), &error);
    return what == PrivateFileCause::None ? QString() : refusal(path, what);
}

StagedPrivateFile::StagedPrivateFile(const QString &path) : path(path) {}

StagedPrivateFile::~StagedPrivateFile()
{
    discard();
}

QString StagedPrivateFile::fail(PrivateFileCause cause, int error_number)
{
    last_failure.cause = cause;
    last_failure.system_error = error_number;
    last_failure.error = cause == PrivateFileCause::System ? system_error(error_number) : refusal(path, cause);
    return last_failure.error;
}

QString StagedPrivateFile::stage(const QByteArray &bytes)
{
    discard();
    last_failure = PrivateFileFailure();
    int lstat_error = 0;
    if (const PrivateFileCause what = not_regular(QFile::encodeName(path), &lstat_error);
        what != PrivateFileCause::None)
        return fail(what);
    // A short name: the folder may hold a file name of the longest length.
    QByteArray name = QFile::encodeName(QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral(".peerloom-XXXXXX")));
    // mkostemp makes the file 0600 before a byte of the key is in it.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(PrivateFileCause::System, errno);
    int error = 0;
    if (!write_all(fd, bytes) || ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(name.constData());
        return fail(PrivateFileCause::System, error);
    }
    staged = name;
    return QString();
}

QString StagedPrivateFile::commit()
{
    if (staged.isEmpty())
        return QStringLiteral("nothing was staged for %1").arg(path);
    const QByteArray target = QFile::encodeName(path);
    int error = 0;
    const PrivateFileCause what = not_regular(target, &error);
    if (what != PrivateFileCause::None) {
        discard();
        return fail(what);
    }
    if (error) {
        discard();
        return fail(PrivateFileCause::System, error);
    }
    // Whatever appears at the path after the check is never replaced: a new
    // file goes there only while the path is free, an old one is exchanged and
    // exchanged back when what came out is not a regular file. A file system
    // that cannot do either gets a plain rename after the check.
    const auto unsupported = [] { return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP; };
    bool renamed = ::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
    if (!renamed && errno == EEXIST) {
        if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
            const PrivateFileCause old = not_regular(staged, &error);
            if (old != PrivateFileCause::None) {
                ::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
                discard();
                return fail(old);
            }
            ::unlink(staged.constData()); // the old file
            renamed = true;
        } else if (unsupported()) {
            renamed = ::rename(staged.constData(), target.constData()) == 0;
        }
    } else if (!renamed && unsupported()) {
        renamed = ::rename(staged.constData(), target.constData()) == 0;
    }
    if (!renamed) {
        const int failure = errno;
        discard();
        return fail(PrivateFileCause::System, failure);
    }
    staged.clear();
    sync_folder(target);
    return QString();
}

void StagedPrivateFile::discard()
{
    if (!staged.isEmpty())
        ::unlink(staged.constData());
    staged.clear();
}

PrivateFileFailure save_private_file(const QString &path, const QByteArray &bytes)
{
    StagedPrivateFile file(path);
    if (file.stage(bytes).isEmpty())
        file.commit();
    return file.failure();
}

QString write_private_file(const QString &path, const QByteArray &bytes)
{
    return save_private_file(path, bytes).error;
}

QString write_private_text_file(const QString &path, const QString &text)
{
    return write_private_file(path, text.toUtf8());
}

QString probe_folder(const QString &dir)
{
    // A folder that exists can still refuse new files (its mode, a read-only
    // mount, a full disk): only a written file tells.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".peerloom-probe-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    if (probe.write("probe\n") != 6 || !probe.flush())
        return probe.errorString();
    return QString();
}

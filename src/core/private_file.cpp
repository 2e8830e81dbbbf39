#include "private_file.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

QString write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    // Unbuffered: Qt 5's commit misses a failure of its own final flush (a
    // full disk) and would put a short file in the old one's place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | mode))
        return file.errorString();
    // Before the key is written: the temporary file starts with the umask's bits.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // A short write gives no reason; the write of the rest fails with it.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString error = file.errorString();
            file.cancelWriting();
            return error;
        }
        done += written;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace

QString write_private_file(const QString &path, const QByteArray &bytes)
{
    return write(path, bytes, QIODevice::NotOpen);
}

QString write_private_text_file(const QString &path, const QString &text)
{
    return write(path, text.toUtf8(), QIODevice::Text);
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

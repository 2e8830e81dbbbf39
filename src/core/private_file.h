#pragma once

// Files that hold a client's private key: readable by their owner only
// (0600), whether new or replaced, and in place of an old file only once
// complete and on disk. Only a regular file is ever replaced: a device, a
// folder, a socket, a FIFO or a symbolic link at the path is left as it is
// and the write refused (a device replaced by root would become a file
// holding the key). Each returns the failure's description, or empty text.

#include <QByteArray>
#include <QString>

// Why a private file was not written, for a window to word in its language.
enum class PrivateFileCause {
    None, // written
    SymbolicLink, // at the path, and left as it is
    Folder,
    Device,
    Socket,
    Fifo,
    NotRegular, // some other kind of file
    System, // the system refused: system_error tells why
};

struct PrivateFileFailure {
    PrivateFileCause cause = PrivateFileCause::None;
    int system_error = 0; // the errno of PrivateFileCause::System
    QString error; // in English, as the command line says it; empty when written
};

// write_private_file's failure with its cause.
PrivateFileFailure save_private_file(const QString &path, const QByteArray &bytes);
QString write_private_file(const QString &path, const QByteArray &bytes);
// `text` as UTF-8.
QString write_private_text_file(const QString &path, const QString &text);
// Why a private file cannot take `path`'s place: something there that is not
// a regular file (a symbolic link, wherever it points). Empty text when the
// path is free or a regular file.
QString check_replaceable(const QString &path);
// Whether a new file can be made in the folder `dir`: a probe file is
// written there and removed again. The failure's description, or empty text.
QString probe_folder(const QString &dir);

// A private file written in two steps, for a file that may take the old one's
// place only once something else has succeeded: staged complete beside
// `path`, then put in its place or dropped. Dropped when destroyed uncommitted.
class StagedPrivateFile {
public:
    explicit StagedPrivateFile(const QString &path);
    ~StagedPrivateFile();
    StagedPrivateFile(const StagedPrivateFile &) = delete;
    StagedPrivateFile &operator=(const StagedPrivateFile &) = delete;

    QString stage(const QByteArray &bytes);
    // The staged file takes `path`'s place, unless what stands there now is
    // not a regular file; the staged file is dropped then.
    QString commit();
    void discard();
    // Why the last stage or commit failed; PrivateFileCause::None when it did not.
    const PrivateFileFailure &failure() const { return last_failure; }

private:
    QString fail(PrivateFileCause cause, int error_number = 0);

    QString path;
    PrivateFileFailure last_failure;
    QByteArray staged; // the staged file's name while there is one
};

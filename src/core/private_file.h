#pragma once

// Files that hold a client's private key: readable by their owner only
// (0600), whether new or replaced, and in place of an old file only once
// complete. Each returns the failure's description, or empty text.

#include <QByteArray>
#include <QString>

QString write_private_file(const QString &path, const QByteArray &bytes);
// `text` as UTF-8 with the platform's line ends.
QString write_private_text_file(const QString &path, const QString &text);
// Whether a new file can be made in the folder `dir`: a probe file is
// written there and removed again. The failure's description, or empty text.
QString probe_folder(const QString &dir);

#pragma once

#include <QString>

// The folder the save dialog starts in: `remembered` (where the user last
// saved), else `documents`, each only when it is an existing folder; else `home`.
QString save_start_folder(const QString &remembered, const QString &documents,
                          const QString &home);

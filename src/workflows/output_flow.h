#pragma once

#include "configuration.h"

#include <QString>

class MainWindow;

// The DNS and AllowedIPs options as the window's fields hold them, trimmed:
// a blank DNS field gives no DNS line, a blank AllowedIPs field the
// full-tunnel default.
ConfigOptions conf_options_from_fields(const MainWindow &window);

// The folder the save dialog starts in: `remembered` (where the user last
// saved), else `documents`, each only when it is an existing folder; else `home`.
QString save_start_folder(const QString &remembered, const QString &documents,
                          const QString &home);

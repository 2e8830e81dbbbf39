#pragma once

#include <QString>

// The file name proposed for a client's configuration: `peer_name` (which the
// router supplies) trimmed, with ".conf" added, made a plain name that stays
// in the folder it is joined to. Path separators, control characters, the
// characters file systems refuse (<>:"/\|?*) and leading dots become '_'; a
// name with nothing of its own left but dots and spaces becomes "wg-client".
// The name is cut to fit the 255 bytes a file name may have on Linux.
QString conf_file_name(const QString &peer_name);

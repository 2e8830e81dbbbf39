#pragma once

#include <QString>

// The first existing "mikrotik.ico" beside the program, in its "icons" folder
// or in its "resources" folder; empty text when there is none.
QString find_window_icon(const QString &program_dir);

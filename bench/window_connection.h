#pragma once

// The window's connection to a simulated router, for the benchmarks that
// drive the window.

#include <QtGlobal>

class MainWindow;

// Connects `window` to the simulator on 127.0.0.1:`port` as user admin
// without a password, made on the window's router thread where the
// connection lives; false, said on stderr after `name`, when it cannot.
bool connect_window(MainWindow &window, quint16 port, const char *name);

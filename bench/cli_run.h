#pragma once

// The real peerloom-cli, started as a user starts it, for the benchmarks that
// set it against the window.

#include <QStringList>
#include <QtGlobal>

class QProcess;
class QTemporaryDir;

// Starts peerloom-cli with `arguments` against the router on
// 127.0.0.1:`port` as admin with an empty password, in `work` (its settings
// there too), its output dropped.
void start_cli(QProcess &cli, const QTemporaryDir &work, quint16 port, QStringList arguments);

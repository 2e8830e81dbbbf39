#pragma once

// The commands of peerloom-cli, one function each: `args` starts with the
// command's name; the result is the exit status.

#include <QStringList>

int run_cli(const QStringList &arguments); // the whole command line, the program first

int keygen_command(const QStringList &args);
int pubkey_command(const QStringList &args);
int conf_command(const QStringList &args);
int qr_command(const QStringList &args);
int interfaces_command(const QStringList &args);
int peers_command(const QStringList &args);
int add_client_command(const QStringList &args);
int batch_command(const QStringList &args);
int rekey_command(const QStringList &args);
int set_command(const QStringList &args);
int enable_command(const QStringList &args);
int disable_command(const QStringList &args);
int remove_command(const QStringList &args);
int trust_command(const QStringList &args);

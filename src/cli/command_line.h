#pragma once

// What every command's parser shares: its --help, its usage errors, and the
// options of a client's configuration.

#include "configuration.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

class CommandLine {
public:
    // `usage` follows "peerloom-cli COMMAND" on the help's first line.
    CommandLine(const QString &command, const QString &usage, const QString &description);

    QCommandLineParser parser;

    // Parses `args` (the command's name first). No value: go on. A value:
    // the status to end with, the help (0) or a usage error (1) printed.
    std::optional<int> parse(const QStringList &args, int max_positionals = 0);

    QString value(const QString &name) const { return parser.value(name); }
    bool isSet(const QString &name) const { return parser.isSet(name); }
    void add(const QCommandLineOption &option) { parser.addOption(option); }
    // A required option's value, or the usage error printed and no value.
    std::optional<QString> required(const QString &name) const;
    int usage_error(const QString &text) const;

private:
    QString command;
    QString usage;
};

// --dns, --allowed-ips and --keepalive, and with `with_psk` --psk.
void add_config_options(CommandLine &line, bool with_psk);
// The options they give; no value after a usage error was printed.
std::optional<ConfigOptions> config_options(const CommandLine &line);

// --out FILE|-, --qr and --invert, for the commands that write a configuration.
void add_output_options(CommandLine &line);
// Writes the configuration where --out says (stdout by default) and its QR
// code on the terminal when --qr asks; the status to end with.
int write_configuration(const CommandLine &line, const QString &configuration);

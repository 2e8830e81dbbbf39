#pragma once

// What every command's parser shares: its --help, its usage errors, and the
// options of a client's configuration.

#include "configuration.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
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

// --dry-run, for the commands that write.
void add_dry_run_option(CommandLine &line);
// Whether it was given.
bool is_dry_run(const CommandLine &line);

// A value that goes to the router or into a configuration (a name, a
// comment): the usage error printed when it holds a control character or a
// line break.
bool plain_value(const CommandLine &line, const QString &option, const QString &value);

// --dns, --allowed-ips and --keepalive, and with `with_psk` --psk.
void add_config_options(CommandLine &line, bool with_psk);
// The options they give, checked; no value after a usage error was printed.
std::optional<ConfigOptions> config_options(const CommandLine &line);

// --endpoint HOST[:PORT], for a router the clients reach elsewhere than the
// command line does.
void add_endpoint_option(CommandLine &line);
// Its value, checked ("" when not given); no value after a usage error.
std::optional<QString> endpoint_option(const CommandLine &line);

// --out FILE|-, --qr and --invert, for the commands that write a
// configuration; with `with_json` also --json.
void add_output_options(CommandLine &line, bool with_json = false);
// Before anything is sent: --out names a file that can be made (its folder
// takes a new file, nothing but a regular file stands there) and, unless
// `replace`, that is not there yet. The status
// to end with after the failure was printed, or no value.
std::optional<int> check_output(const CommandLine &line, bool replace);
// Writes the configuration where --out says (stdout by default), ending with
// a line break; with --json, `summary` goes to stdout, with "file" set or
// else the configuration in it. The failure's description, or "".
QString write_configuration(const CommandLine &line, const QString &configuration,
                            QJsonObject summary = QJsonObject());
// Its QR code on the terminal when --qr asks; the status to end with.
int show_qr(const CommandLine &line, const QString &configuration);

#include "batch.h"
#include "client_config.h"
#include "command_line.h"
#include "commands.h"
#include "file_name.h"
#include "output.h"
#include "private_file.h"
#include "router_access.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <exception>

namespace {

const QString DEFAULT_COMMENT = QStringLiteral("Генериран от Peerloom");

// The names of a list: one a line, blank lines and lines starting with '#' left out.
QStringList names_in(const QByteArray &bytes)
{
    QStringList names;
    for (const QString &raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
            names.append(name);
    }
    return names;
}

QString outcome_word(BatchEntry::Outcome outcome)
{
    switch (outcome) {
    case BatchEntry::Outcome::Added:
        return QStringLiteral("added");
    case BatchEntry::Outcome::Skipped:
        return QStringLiteral("skipped");
    case BatchEntry::Outcome::Failed:
        return QStringLiteral("failed");
    case BatchEntry::Outcome::NoAddress:
        return QStringLiteral("no-address");
    }
    return QString();
}

// What the command did with one entry's files.
struct Written {
    QString file;
    QString error;
};

QString png_path(const QString &conf_path)
{
    return conf_path.left(conf_path.size() - int(qstrlen(".conf"))) + QStringLiteral(".png");
}

Written write_files(const QDir &dir, const BatchEntry &entry, bool with_qr)
{
    Written written{dir.filePath(conf_file_name(entry.name)), QString()};
    written.error = write_private_text_file(written.file, entry.configuration);
    if (written.error.isEmpty() && with_qr) {
        try {
            written.error = write_private_file(png_path(written.file), qr_png_bytes(entry.configuration));
        } catch (const std::exception &e) {
            written.error = QString::fromUtf8(e.what());
        }
    }
    return written;
}

} // namespace

int batch_command(const QStringList &args)
{
    CommandLine line(
        QStringLiteral("batch"),
        QStringLiteral("--iface NAME --names FILE --out-dir DIR [options] [router options]"),
        QStringLiteral(
            "Makes a client for each name in FILE (one a line; blank lines and lines starting "
            "with '#' are left out; '-' reads standard input) over one connection, as add-client "
            "does, and writes each configuration to DIR as NAME.conf (mode 0600), with --qr a "
            "NAME.png beside it. A name that already has a peer on the interface is skipped, so "
            "a batch can be run again after a failure to finish the rest; one client's failure "
            "does not stop the others. Ends with a summary; the exit status is 3 when some "
            "clients failed and others were done, 2 when none was."));
    add_router_options(line);
    line.add({QStringLiteral("iface"), QStringLiteral("The interface."), QStringLiteral("name")});
    line.add({QStringLiteral("names"), QStringLiteral("The file of names."), QStringLiteral("file")});
    line.add({QStringLiteral("out-dir"), QStringLiteral("Where the configurations go (made when missing)."),
              QStringLiteral("dir")});
    line.add({QStringLiteral("comment"),
              QStringLiteral("The peers' comment (default \"%1\").").arg(DEFAULT_COMMENT),
              QStringLiteral("text"), DEFAULT_COMMENT});
    add_config_options(line, true);
    line.add({QStringLiteral("qr"), QStringLiteral("Also write each configuration's QR code as a PNG.")});
    line.add({QStringLiteral("json"),
              QStringLiteral("Print the summary as JSON: {interface, added, skipped, failed, clients: "
                             "[{name, outcome, address, public_key, file, error}]}.")});
    if (const auto status = line.parse(args))
        return *status;
    const auto iface = line.required(QStringLiteral("iface"));
    const auto names_file = line.required(QStringLiteral("names"));
    const auto out_dir = line.required(QStringLiteral("out-dir"));
    if (!iface || !names_file || !out_dir)
        return exit_status::usage;
    const std::optional<ConfigOptions> options = config_options(line);
    if (!options)
        return exit_status::usage;

    QByteArray list;
    if (*names_file == QLatin1String("-")) {
        list = read_stdin_all();
    } else {
        QFile file(*names_file);
        if (!file.open(QIODevice::ReadOnly))
            return line.usage_error(QStringLiteral("cannot read %1: %2").arg(*names_file, file.errorString()));
        list = file.readAll();
    }
    const QStringList names = names_in(list);
    if (names.isEmpty())
        return line.usage_error(QStringLiteral("%1 names no client").arg(*names_file));
    // Two names must not share a file: the second would overwrite the first's key.
    QHash<QString, QString> by_file;
    for (const QString &name : names) {
        const QString file = conf_file_name(name);
        const QString other = by_file.value(file, name);
        if (other != name)
            return line.usage_error(QStringLiteral("'%1' and '%2' would both be written to %3").arg(other, name, file));
        by_file.insert(file, name);
    }
    const QDir dir(*out_dir);
    if (!QDir().mkpath(*out_dir))
        return line.usage_error(QStringLiteral("cannot make the folder %1").arg(*out_dir));

    int status = exit_status::ok;
    // Each client is an action of its own: a long batch outlasts any one time budget.
    const std::optional<RouterSession> router = open_router(line, &status, false);
    if (!router)
        return status;
    BatchRequest request;
    request.iface_name = *iface;
    request.names = names;
    request.host = router->host;
    request.comment = line.value(QStringLiteral("comment")).trimmed();
    request.preshared_key = line.isSet(QStringLiteral("psk"));
    request.options = *options;
    const bool with_qr = line.isSet(QStringLiteral("qr"));
    QHash<QString, Written> written;
    const BatchResult result = run_batch(*router->connection.api_pool, request, [&](const BatchEntry &entry) {
        if (entry.outcome == BatchEntry::Outcome::Added)
            written.insert(entry.name, write_files(dir, entry, with_qr));
    });
    if (result.start != BatchResult::Start::Started)
        return fail(result.start == BatchResult::Start::NoSuchInterface ? exit_status::usage
                                                                        : exit_status::router,
                    QStringLiteral("batch: ") + result.failure);

    int done = 0;
    int failed = 0;
    QJsonArray clients;
    QList<QStringList> rows;
    for (const BatchEntry &entry : result.entries) {
        // A name that comes again is skipped: the files are its first entry's.
        const Written files = entry.outcome == BatchEntry::Outcome::Added ? written.value(entry.name) : Written();
        const QString error = entry.error.isEmpty() && !files.error.isEmpty()
                                  ? QStringLiteral("added, but %1 was not written: %2").arg(files.file, files.error)
                                  : entry.error;
        const bool ok = error.isEmpty()
                        && (entry.outcome == BatchEntry::Outcome::Added || entry.outcome == BatchEntry::Outcome::Skipped);
        done += ok ? 1 : 0;
        failed += ok ? 0 : 1;
        clients.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                   {QStringLiteral("outcome"), outcome_word(entry.outcome)},
                                   {QStringLiteral("address"), entry.address},
                                   {QStringLiteral("public_key"), entry.public_key},
                                   {QStringLiteral("file"), files.error.isEmpty() ? files.file : QString()},
                                   {QStringLiteral("error"), error}});
        rows.append({entry.name, outcome_word(entry.outcome), entry.address.isEmpty() ? QStringLiteral("-") : entry.address,
                     error.isEmpty() ? (files.file.isEmpty() ? QStringLiteral("-") : files.file) : error});
    }
    const int added = result.count(BatchEntry::Outcome::Added);
    const int skipped = result.count(BatchEntry::Outcome::Skipped);
    if (line.isSet(QStringLiteral("json"))) {
        print_json(QJsonDocument(QJsonObject{{QStringLiteral("interface"), *iface},
                                             {QStringLiteral("added"), added},
                                             {QStringLiteral("skipped"), skipped},
                                             {QStringLiteral("failed"), failed},
                                             {QStringLiteral("clients"), clients}}));
    } else {
        print_out(table({QStringLiteral("NAME"), QStringLiteral("OUTCOME"), QStringLiteral("ADDRESS"),
                         QStringLiteral("FILE OR ERROR")},
                        rows));
        print_out(QStringLiteral("%1 added, %2 skipped, %3 failed, of %4.\n")
                      .arg(added).arg(skipped).arg(failed).arg(result.entries.size()));
    }
    if (failed == 0)
        return exit_status::ok;
    return done > 0 ? exit_status::partial : exit_status::router;
}

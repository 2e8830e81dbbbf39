#include "batch.h"
#include "client_config.h"
#include "command_line.h"
#include "commands.h"
#include "file_name.h"
#include "input_checks.h"
#include "output.h"
#include "private_file.h"
#include "router_access.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    case BatchEntry::Outcome::Held:
        return QStringLiteral("exists");
    case BatchEntry::Outcome::Planned:
        return QStringLiteral("planned");
    case BatchEntry::Outcome::NotTried:
        return QStringLiteral("not-tried");
    }
    return QString();
}

// ", N not tried" after a count of the others, once the batch has stopped short.
QString not_tried_count(int not_tried)
{
    return not_tried > 0 ? QStringLiteral(", %1 not tried").arg(not_tried) : QString();
}

QString png_path(const QString &conf_path)
{
    return conf_path.left(conf_path.size() - int(qstrlen(".conf"))) + QStringLiteral(".png");
}

// Why `entry`'s files could not be written to `file` (and its image), or "".
QString write_files(const QString &file, const BatchEntry &entry, bool with_qr)
{
    QString error = write_private_text_file(file, entry.configuration + QLatin1Char('\n'));
    if (!error.isEmpty())
        return QStringLiteral("%1 could not be written: %2").arg(file, error);
    if (!with_qr)
        return QString();
    const QString png = png_path(file);
    try {
        error = write_private_file(png, qr_png_bytes(entry.configuration));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty())
        return QString();
    QFile::remove(file); // its peer goes: the key in it would open nothing
    return QStringLiteral("%1 could not be written: %2").arg(png, error);
}

// Where the batch is, on stderr: one line redrawn on a terminal, else a line
// per client for a log.
class Progress {
public:
    Progress(int total, bool dry_run) : total(total), dry_run(dry_run), terminal(stderr_is_terminal()) {}

    // The redrawn line kept, before the summary.
    void end()
    {
        if (terminal && seen > 0)
            print_err(QStringLiteral("\n"));
    }

    void settled(const BatchEntry &entry)
    {
        ++seen;
        switch (entry.outcome) {
        case BatchEntry::Outcome::Added:
        case BatchEntry::Outcome::Planned:
            ++done;
            break;
        case BatchEntry::Outcome::Skipped:
            ++skipped;
            break;
        case BatchEntry::Outcome::NotTried:
            ++not_tried;
            break;
        case BatchEntry::Outcome::Failed:
        case BatchEntry::Outcome::NoAddress:
        case BatchEntry::Outcome::Held:
            ++failed;
            break;
        }
        const QString counts = (dry_run ? QStringLiteral("%1 planned, %2 skipped, %3 failed")
                                        : QStringLiteral("%1 done, %2 skipped, %3 failed"))
                                   .arg(done).arg(skipped).arg(failed)
                               + not_tried_count(not_tried);
        if (terminal)
            print_err(QStringLiteral("\r\033[K[%1/%2] %3 (%4)").arg(seen).arg(total).arg(entry.name, counts));
        else
            print_err(QStringLiteral("batch: %1/%2 %3 %4 (%5)\n")
                          .arg(seen).arg(total).arg(entry.name, outcome_word(entry.outcome), counts));
    }

private:
    const int total;
    const bool dry_run;
    const bool terminal;
    int seen = 0;
    int done = 0;
    int skipped = 0;
    int failed = 0;
    int not_tried = 0;
};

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
            "on the router does not stop the others. A file is never overwritten: a name whose "
            "file is there already is held back (\"exists\") and nothing is sent for it. DIR is "
            "checked writable before the first client; a client whose file cannot be written "
            "all the same is taken off the router again and the batch stops there, the rest "
            "\"not tried\". Progress goes to standard error, a summary to standard output; the "
            "exit status is 0 when every name has its peer (\"changed\" tells whether one was added), "
            "4 when a file was held back or could not be written, else 3 when "
            "some clients were made and others failed or were not tried, 2 when none was made, 5 when the "
            "interface is not there."));
    add_router_options(line);
    line.add({QStringLiteral("iface"), QStringLiteral("The interface."), QStringLiteral("name")});
    line.add({QStringLiteral("names"), QStringLiteral("The file of names."), QStringLiteral("file")});
    line.add({QStringLiteral("out-dir"), QStringLiteral("Where the configurations go (made when missing)."),
              QStringLiteral("dir")});
    line.add({QStringLiteral("comment"),
              QStringLiteral("The peers' comment (default \"%1\").").arg(DEFAULT_COMMENT),
              QStringLiteral("text"), DEFAULT_COMMENT});
    add_config_options(line, true);
    add_endpoint_option(line);
    line.add({QStringLiteral("qr"), QStringLiteral("Also write each configuration's QR code as a PNG.")});
    line.add({QStringLiteral("json"),
              QStringLiteral("Print the summary as JSON: {action, changed, dry_run, interface, added, skipped, "
                             "failed, planned, not_tried, clients: [{name, outcome, address, public_key, file, error}], "
                             "peers: [the clients' peers as the router holds them], plan (with --dry-run)}; "
                             "a failure before the first client as {error, message, status}.")});
    add_dry_run_option(line);
    if (const auto status = line.parse(args))
        return *status;
    const auto iface = line.required(QStringLiteral("iface"));
    const auto names_file = line.required(QStringLiteral("names"));
    const auto out_dir = line.required(QStringLiteral("out-dir"));
    if (!iface || !names_file || !out_dir)
        return exit_status::usage;
    const QString comment = line.value(QStringLiteral("comment")).trimmed();
    if (!plain_value(line, QStringLiteral("comment"), comment))
        return exit_status::usage;
    const std::optional<ConfigOptions> options = config_options(line);
    const std::optional<QString> endpoint = options ? endpoint_option(line) : std::nullopt;
    if (!endpoint)
        return exit_status::usage;
    // Standard input holds one or the other: the names would swallow the password.
    if (*names_file == QLatin1String("-") && line.isSet(QStringLiteral("password-stdin")))
        return line.usage_error(QStringLiteral("--names - and --password-stdin both read standard input; "
                                               "give the names in a file"));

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
        const QString error = check_plain_text(name);
        if (!error.isEmpty())
            return line.usage_error(QStringLiteral("the name '%1': %2").arg(name.simplified(), error));
        const QString file = conf_file_name(name);
        const QString other = by_file.value(file, name);
        if (other != name)
            return line.usage_error(QStringLiteral("'%1' and '%2' would both be written to %3").arg(other, name, file));
        by_file.insert(file, name);
    }
    const QDir dir(*out_dir);
    const bool dry = is_dry_run(line);
    // A dry run makes no folder: the nearest one there must take it.
    QString writable = *out_dir;
    if (dry)
        while (!QFileInfo::exists(writable) && QFileInfo(writable).absolutePath() != QFileInfo(writable).absoluteFilePath())
            writable = QFileInfo(writable).absolutePath();
    else if (!QDir().mkpath(*out_dir))
        return fail(exit_status::file, QStringLiteral("cannot make the folder %1 (nothing was sent)").arg(*out_dir));
    if (const QString error = probe_folder(writable); !error.isEmpty())
        return fail(exit_status::file,
                    QStringLiteral("cannot write to the folder %1: %2 (nothing was sent)").arg(*out_dir, error));

    int status = exit_status::ok;
    // Each client is an action of its own: a long batch outlasts any one time budget.
    const std::optional<RouterSession> router = open_router(line, &status, false);
    if (!router)
        return status;
    BatchRequest request;
    request.iface_name = *iface;
    request.names = names;
    request.host = router->host;
    request.endpoint = *endpoint;
    request.comment = comment;
    request.preshared_key = line.isSet(QStringLiteral("psk"));
    request.options = *options;
    request.dry_run = dry;
    const bool with_qr = line.isSet(QStringLiteral("qr"));
    const auto file_of = [&dir](const QString &name) { return dir.filePath(conf_file_name(name)); };
    QHash<QString, QString> written; // the file of each client added
    Progress progress(names.size(), dry);
    BatchHooks hooks;
    hooks.check = [&](const QString &name) {
        const QString file = file_of(name);
        for (const QString &path : with_qr ? QStringList{file, png_path(file)} : QStringList{file})
            if (QFileInfo::exists(path))
                return QStringLiteral("%1 exists: another client's key may be in it").arg(path);
        return QString();
    };
    hooks.keep = [&](const BatchEntry &entry) {
        const QString error = write_files(file_of(entry.name), entry, with_qr);
        if (error.isEmpty())
            written.insert(entry.name, file_of(entry.name));
        return error;
    };
    hooks.settled = [&](const BatchEntry &entry) {
        progress.settled(entry);
    };
    const BatchResult result = run_batch(*router->connection.api_pool, request, hooks);
    progress.end();
    if (result.start == BatchResult::Start::NoSuchInterface)
        return fail(exit_status::not_found, QStringLiteral("batch: ") + result.failure);
    if (result.start != BatchResult::Start::Started)
        return router_fail(QStringLiteral("batch: ") + result.failure, result.reason);
    warn_endpoint(result.endpoint_error, result.endpoint);

    bool file_trouble = false;
    QJsonArray clients;
    QList<QStringList> rows;
    QList<WgPeer> peers;
    QSet<QString> listed;
    WritePlan plan;
    bool maybe_added = false;
    for (const BatchEntry &entry : result.entries) {
        // A name that comes again names its peer once; a planned one has none yet.
        if (const QString &id = entry.peer.id; !id.isEmpty() && !listed.contains(id)) {
            listed.insert(id);
            peers.append(entry.peer);
        }
        plan += entry.plan;
        // A client that failed with its key still named may be on the router.
        maybe_added = maybe_added || (entry.outcome == BatchEntry::Outcome::Failed && !entry.public_key.isEmpty());
        // A name that comes again is skipped: the file is its first entry's.
        const QString file = entry.outcome == BatchEntry::Outcome::Added ? written.value(entry.name) : QString();
        const QString why = entry.refusal.refused() ? refusal_text(entry.refusal, *iface) : failure_text(entry);
        file_trouble = file_trouble || entry.outcome == BatchEntry::Outcome::Held
                       || (entry.outcome == BatchEntry::Outcome::Failed && !entry.peer_id.isEmpty());
        clients.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                   {QStringLiteral("outcome"), outcome_word(entry.outcome)},
                                   {QStringLiteral("address"), entry.address},
                                   {QStringLiteral("public_key"), entry.public_key},
                                   {QStringLiteral("file"), file},
                                   {QStringLiteral("error"), why}});
        rows.append({entry.name, outcome_word(entry.outcome), entry.address.isEmpty() ? QStringLiteral("-") : entry.address,
                     why.isEmpty() ? (file.isEmpty() ? QStringLiteral("-") : file) : why});
    }
    const int added = result.count(BatchEntry::Outcome::Added);
    const int skipped = result.count(BatchEntry::Outcome::Skipped);
    const int planned = result.count(BatchEntry::Outcome::Planned);
    const int not_tried = result.count(BatchEntry::Outcome::NotTried);
    // Only a client that was tried can have failed.
    const int failed = result.count(BatchEntry::Outcome::Failed) + result.count(BatchEntry::Outcome::NoAddress)
                       + result.count(BatchEntry::Outcome::Held);
    const bool changed = added > 0 || planned > 0 || maybe_added;
    if (line.isSet(QStringLiteral("json"))) {
        print_json(QJsonDocument(done_json(QStringLiteral("batch"), changed, dry, peers, plan,
                                           {{QStringLiteral("interface"), *iface},
                                            {QStringLiteral("added"), added},
                                            {QStringLiteral("skipped"), skipped},
                                            {QStringLiteral("failed"), failed},
                                            {QStringLiteral("planned"), planned},
                                            {QStringLiteral("not_tried"), not_tried},
                                            {QStringLiteral("clients"), clients}})));
    } else {
        print_out(table({QStringLiteral("NAME"), QStringLiteral("OUTCOME"), QStringLiteral("ADDRESS"),
                         QStringLiteral("FILE OR ERROR")},
                        rows));
        if (dry)
            print_out(plan_text(plan));
        print_out((dry ? QStringLiteral("%1 planned, %2 skipped, %3 failed%4, of %5; nothing was sent.\n")
                       : QStringLiteral("%1 added, %2 skipped, %3 failed%4, of %5.\n"))
                      .arg(dry ? planned : added).arg(skipped).arg(failed)
                      .arg(not_tried_count(not_tried)).arg(result.entries.size()));
    }
    if (file_trouble)
        return exit_status::file;
    if (failed == 0 && not_tried == 0)
        return exit_status::ok;
    // Partly done only when some clients were made: skipped ones were there already.
    return added + planned > 0 ? exit_status::partial : exit_status::router;
}

/*
 * Serves a simulated RouterOS API on localhost for tests. SimServer accepts connections on its own
 * thread, and each SimConnection decodes sentences with wire::SentenceReader, hands them to
 * SimState::execute and writes back the returned Reply, which may be broken in an armed way.
 * SimState holds the menus' items, the login state checks, the switches and a simulated clock, all
 * behind one mutex shared with RouterSim's methods on the owner's thread. execute checks, in turn,
 * injected faults, login, the command path, the user's policy and the parameters, then runs print,
 * add, set or remove against per-path item lists that keep print order. start must succeed before
 * clients connect, and a switch must be armed before the command it targets.
 */
#include "router_sim.h"

#include "keys.h"
#include "tls_material.h"
#include "wire.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>

#include <algorithm>
#include <optional>
#include <utility>

using wire::Sentence;

namespace {

// A command's name is one of these paths, then '/', then a verb; execute splits it at the last
// slash.
const QString path_interfaces = QStringLiteral("/interface/wireguard");
const QString path_peers = QStringLiteral("/interface/wireguard/peers");
const QString path_addresses = QStringLiteral("/ip/address");
const QString path_ipv6_addresses = QStringLiteral("/ipv6/address");
const QString path_cloud = QStringLiteral("/ip/cloud");
const QString path_scheduler = QStringLiteral("/system/scheduler");
const QString path_clock = QStringLiteral("/system/clock");
const QString path_resource = QStringLiteral("/system/resource");
const QString path_log = QStringLiteral("/log");

// What RouterOS accepts in one menu. Any other attribute, those the menu only
// reports included (an interface's public-key and running, a peer's rx, tx,
// dynamic, last-handshake and current endpoint, an address's dynamic, invalid
// and actual-interface, .id outside set and remove), is an unknown parameter.
// A settings menu holds one item without an .id and has print and set only.
struct Menu {
    // The menu these rules apply to; it is compared with the part of the command name before its
    // last slash.
    QString path;
    // What add or set may carry before SimState::writable narrows the peer menu by the simulator's
    // options.
    QStringList writable;
    QStringList required; // on add, in the order a refusal names them
    bool settings = false;
    bool read_only = false; // print is its only command
};

// clock, resource and log are read-only. clock and resource are built at print time by computed(),
// and log is filled by log_locked. cloud is a settings menu with one item. menu_paths lists the
// menus in this order in a fixture error.
const QList<Menu> menus = {
    {path_interfaces, {"comment", "disabled", "listen-port", "mtu", "name", "private-key"}, {"name"}},
    {path_peers,
     {"allowed-address", "client-address", "client-dns", "client-endpoint", "client-keepalive", "client-listen-port",
      "comment", "disabled", "endpoint-address", "endpoint-port", "interface", "is-responder", "responder", "name",
      "persistent-keepalive", "preshared-key", "private-key", "public-key"},
     {"interface", "public-key"}},
    {path_addresses, {"address", "comment", "disabled", "interface", "network"}, {"address", "interface"}},
    {path_ipv6_addresses,
     {"address", "advertise", "comment", "disabled", "eui-64", "from-pool", "interface", "no-dad"},
     {"address", "interface"}},
    {path_cloud, {"ddns-enabled", "ddns-update-interval", "update-time"}, {}, true},
    {path_scheduler,
     {"comment", "disabled", "interval", "name", "on-event", "policy", "start-date", "start-time"},
     {"name"}},
    {path_clock, {}, {}, true, true},
    {path_resource, {}, {}, true, true},
    {path_log, {}, {}, false, true},
};

// Returns a pointer into the static list, valid for the program's life. A path that only leads to
// menus, such as "/interface", is not a menu and gives nullptr.
const Menu *menu_at(const QString &path)
{
    for (const Menu &menu : menus)
        if (menu.path == path)
            return &menu;
    return nullptr;
}

// Used only to name the known paths when a fixture has an unknown one.
QStringList menu_paths()
{
    QStringList out;
    for (const Menu &menu : menus)
        out << menu.path;
    return out;
}

// The verbs of a list menu; a settings menu has print and set, and the root has login and quit.
const QStringList list_verbs = {"add", "print", "remove", "set"};
const QStringList settings_verbs = {"print", "set"};
const QStringList root_verbs = {"login", "quit"};

// The word RouterOS names when `name` is not a command: the first path element
// that is neither a menu on the way nor, last, a command of its menu.
std::optional<QString> unknown_word(const QString &name)
{
    // Dropping the empty part before a leading slash turns "/ip/address/print" into ip, address,
    // print; a name without the slash keeps its first part.
    const QStringList parts = name.split(QLatin1Char('/')).mid(name.startsWith(QLatin1Char('/')) ? 1 : 0);
    QString at;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // Only the last part is tested as a verb, against the menu reached so far.
        // "/interface/print" fails on "print", because "/interface" leads to menus but has no
        // verbs of its own.
        if (i + 1 == parts.size()) {
            const Menu *menu = menu_at(at);
            const QStringList verbs = at.isEmpty() ? root_verbs
                                      : !menu      ? QStringList()
                                      : menu->read_only ? QStringList{QStringLiteral("print")}
                                      : menu->settings ? settings_verbs
                                                       : list_verbs;
            return verbs.contains(part) ? std::nullopt : std::optional<QString>(part);
        }
        // An inner part is known when it is a menu or lies on the way to one. In "/ip/route/print"
        // the word returned is "route".
        const QString deeper = at + QLatin1Char('/') + part;
        bool known = false;
        for (const Menu &menu : menus)
            known = known || menu.path == deeper || menu.path.startsWith(deeper + QLatin1Char('/'));
        if (!known)
            return part;
        at = deeper;
    }
    return name;
}

// %1 is the word that unknown_word returns. These texts go out in traps verbatim, so a test can
// compare against them.
const QString msg_no_command = QStringLiteral("no such command or directory (%1)");
const QString msg_no_prefix = QStringLiteral("no such command prefix");
const QString msg_unknown_parameter = QStringLiteral("unknown parameter %1");
const QString msg_missing = QStringLiteral("missing value(s) of argument(s) %1");
const QString msg_no_item = QStringLiteral("no such item");
const QString msg_bad_login = QStringLiteral("invalid user name or password (6)");
const QString msg_not_logged_in = QStringLiteral("not logged in");
const QString msg_duplicate = QStringLiteral("entry already exists");
const QString msg_duplicate_interface = QStringLiteral("already have interface with such name");
const QString msg_no_interface = QStringLiteral("input does not match any value of interface");
const QString msg_bad_value = QStringLiteral("invalid value for argument %1");
const QString msg_duplicate_name = QStringLiteral("failure: item with such name already exists");
const QString msg_no_permission = QStringLiteral("not enough permissions (9)");
const QString msg_script_failed =
    QStringLiteral("executing script from scheduler (%1) failed, please check it manually");

// A group with every policy, as the full group has them.
const QStringList full_policy = {"local", "telnet", "ssh",  "ftp",   "reboot",    "read", "write",  "policy", "test",
                                 "winbox", "password", "web", "sniff", "sensitive", "api", "romon", "rest-api"};
// What a scheduler entry added without a policy gets, as far as its owner has them.
const QStringList scheduler_policy = {"ftp",  "reboot", "read",  "write",     "policy",
                                      "test", "password", "sniff", "sensitive", "romon"};

// RouterOS from 7.10 writes dates as 2027-01-31, before as jan/31/2027; it
// reads only the form it writes.
bool iso_dates(const QString &version)
{
    // "7.10" gives true, "7.9" and "6.49" give false. A missing or non-numeric part reads as 0, so
    // "7" is false.
    const QStringList parts = version.split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    return major > 7 || (major == 7 && parts.value(1).toInt() >= 10);
}

const QStringList month_names = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// ISO gives yyyy-MM-dd. The other form is the month name, a two-digit day and the year, so the 5th
// of month 3 reads "mar/05/" followed by the year.
QString date_text(const QDate &date, bool iso)
{
    if (iso)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("%1/%2/%3")
        .arg(month_names.value(date.month() - 1))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// Only the form of this router's version is accepted. A well-shaped text naming no real day, such
// as month 02 day 30, or an unknown month name, which makes month 0, gives an invalid QDate and so
// nullopt.
std::optional<QDate> parse_date(const QString &text, bool iso)
{
    static const QRegularExpression iso_form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression old_form(QStringLiteral("^([a-z]{3})/(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch m = (iso ? iso_form : old_form).match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date = iso ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                           : QDate(m.captured(3).toInt(), int(month_names.indexOf(m.captured(1))) + 1,
                                   m.captured(2).toInt());
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString date_time_text(const QDateTime &at, bool iso)
{
    return date_text(at.date(), iso) + QLatin1Char(' ') + at.time().toString(QStringLiteral("HH:mm:ss"));
}

// A duration as RouterOS reads it: seconds as a bare number, "1d2h30m", or "HH:MM:SS".
std::optional<qint64> parse_duration(const QString &text)
{
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    if (number)
        return seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
    static const QRegularExpression clock_form(QStringLiteral("^(\\d+):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch c = clock_form.match(text);
    if (c.hasMatch())
        return c.captured(1).toLongLong() * 3600 + c.captured(2).toLongLong() * 60 + c.captured(3).toLongLong();
    static const QRegularExpression units_form(QStringLiteral("^((\\d+)w)?((\\d+)d)?((\\d+)h)?((\\d+)m)?((\\d+)s)?$"));
    const QRegularExpressionMatch u = units_form.match(text);
    if (text.isEmpty() || !u.hasMatch())
        return std::nullopt;
    return u.captured(2).toLongLong() * 604800 + u.captured(4).toLongLong() * 86400 + u.captured(6).toLongLong() * 3600
           + u.captured(8).toLongLong() * 60 + u.captured(10).toLongLong();
}

// "25s", "1m30s", "1d", as RouterOS reports a time.
QString duration_text(qint64 seconds)
{
    QString text;
    // The units are taken largest first, and the remainder carries on: 3661 gives "1h1m1s", 86400
    // gives "1d", and 8 days give "8d" because there is no week unit.
    for (const auto &unit : {std::pair<qint64, char>{86400, 'd'}, {3600, 'h'}, {60, 'm'}}) {
        if (seconds >= unit.first)
            text += QString::number(seconds / unit.first) + QLatin1Char(unit.second);
        seconds %= unit.first;
    }
    // Seconds are added only when some are left or nothing else was written, so 0 gives "0s" but
    // 60 gives just "1m".
    if (seconds > 0 || text.isEmpty())
        text += QString::number(seconds) + QLatin1Char('s');
    return text;
}

QByteArray word(const QString &text) { return text.toUtf8(); }
// attribute("comment", "x") gives the word "=comment=x".
QByteArray attribute(const QString &name, const QString &value) { return word(QLatin1Char('=') + name + QLatin1Char('=') + value); }

Sentence trap(const QString &message) { return {"!trap", attribute(QStringLiteral("message"), message)}; }

// What a web server says when the client has the wrong port.
const QByteArray http_error = QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n\r\n");

// One item of an endless reply: about the size of a peer with a long comment.
const Sentence endless_item{"!re", attribute(QStringLiteral("comment"), QString(1000, QLatin1Char('x')))};

// What a connection does with the reply to one command.
struct Reply {
    // Stall, Silent, Garbage, Foreign, Oversized and ControlByte are chosen before the command
    // runs, so it changes nothing. Endless replaces the command too. DropBeforeReply and CutWord
    // are chosen after it ran, so its effect stays.
    enum class Fault { None, Stall, Silent, Garbage, Foreign, Oversized, ControlByte, DropBeforeReply, CutWord, Endless };
    QList<Sentence> sentences;
    Fault fault = Fault::None;
    int fatal_after = -1; // send !fatal after this many sentences, then close
    QString fatal_reason;
    // Milliseconds between single bytes of this reply; 0 writes it at once.
    int drip_ms = 0;
    int endless_ms = 0; // between the items of an endless reply; 0: as fast as the client reads
    QByteArray foreign; // a Foreign reply's bytes
};

Reply answer(QList<Sentence> sentences)
{
    Reply reply;
    reply.sentences = std::move(sentences);
    return reply;
}

Reply trap_reply(const QString &message) { return answer({trap(message), {"!done"}}); }

// RouterOS 7 answers a command it does not have with two traps.
Reply no_such_command(const QString &word)
{
    // The first trap names the unknown word; the second trap is the same for every such command.
    return answer({trap(msg_no_command.arg(word)), trap(msg_no_prefix), {"!done"}});
}

// A switch armed for one command: the command's name, or empty for any. The
// first `passing` matching commands go through untouched.
struct Trigger {
    // An empty name matches any command.
    QString command;
    int passing = 0;
};
using Armed = std::optional<Trigger>;

// Disarms `armed` when `matches` and no more commands are to pass; says
// whether it fired.
template <typename Switch>
bool fire_if(std::optional<Switch> &armed, bool matches)
{
    if (!armed || !matches)
        return false;
    if (armed->passing > 0) {
        --armed->passing;
        return false;
    }
    armed.reset();
    return true;
}

bool fire(Armed &armed, const QString &name)
{
    return armed && fire_if(armed, armed->command.isEmpty() || armed->command == name);
}

// reason becomes the second word of the !fatal sentence; the switch fires once and is then reset.
struct FatalSwitch {
    QString reason;
    QString command; // empty: the next print
    int passing = 0;
};

// One client's login state.
struct Session {
    bool logged_in = false;
    // Filled by a challenge-mode /login without a response, and emptied after the next response is
    // checked.
    QByteArray challenge;
};

// A command sentence taken apart.
struct Command {
    QString name;
    QList<QPair<QString, QString>> attributes; // =name=value, in order
    QList<QByteArray> queries;                 // ?... words without the '?', in order
    std::optional<QByteArray> tag;

    // The first occurrence wins, and an absent key gives an empty text, so callers use has() to
    // tell absent from empty.
    QString value(const QString &key) const
    {
        for (const auto &a : attributes)
            if (a.first == key)
                return a.second;
        return QString();
    }
    bool has(const QString &key) const
    {
        for (const auto &a : attributes)
            if (a.first == key)
                return true;
        return false;
    }
};

// Word 0 is the command name. Each later word is tried as an attribute, then as .tag, then as a
// query, and a word that fits none is dropped.
Command parse_command(const Sentence &words)
{
    Command c;
    c.name = QString::fromUtf8(words.value(0));
    for (int i = 1; i < words.size(); ++i) {
        const QByteArray &w = words[i];
        QByteArray name, value;
        if (wire::split_attribute(w, &name, &value))
            c.attributes.append({QString::fromUtf8(name), QString::fromUtf8(value)});
        else if (w.startsWith(".tag="))
            c.tag = w.mid(5);
        else if (w.startsWith('?'))
            c.queries.append(w.mid(1));
    }
    return c;
}

// The first attribute of `command` that `accepted` does not hold, as RouterOS
// names it, then the required ones it lacks.
std::optional<QString> parameter_error(const Command &command, const QStringList &accepted,
                                       const QStringList &required = {})
{
    for (const auto &a : command.attributes)
        if (!accepted.contains(a.first))
            return msg_unknown_parameter.arg(a.first);
    QStringList missing;
    for (const QString &name : required)
        if (!command.has(name))
            missing << name;
    if (!missing.isEmpty())
        return msg_missing.arg(missing.join(QStringLiteral(", ")));
    return std::nullopt;
}

// One word of a print's query, read once before any item is tested.
struct QueryWord {
    enum class Kind { Has, Lacks, Equal, Less, Greater, Stack };
    Kind kind = Kind::Has;
    QString name;
    QString value; // the operand, or the operations of Stack
};

// Reads "?name", "?-name", "?name=x", "?=name=x", "?<name=x", "?>name=x" and
// "?#ops"; no value for a word RouterOS would not take.
std::optional<QueryWord> parse_query(const QByteArray &word)
{
    QueryWord q;
    QString text = QString::fromUtf8(word);
    const QChar first = text.isEmpty() ? QChar() : text.at(0);
    if (first == QLatin1Char('#')) {
        q.kind = QueryWord::Kind::Stack;
        q.value = text.mid(1);
        for (const QChar c : std::as_const(q.value))
            if (!c.isDigit() && !QStringLiteral("!&|.").contains(c))
                return std::nullopt;
        return q;
    }
    const bool needs_value = first == QLatin1Char('=') || first == QLatin1Char('<') || first == QLatin1Char('>');
    if (needs_value || first == QLatin1Char('-'))
        text = text.mid(1);
    const int eq = text.indexOf(QLatin1Char('='));
    if (first == QLatin1Char('-')) {
        q.kind = QueryWord::Kind::Lacks;
        q.name = text;
        return text.isEmpty() || eq >= 0 ? std::nullopt : std::optional<QueryWord>(q);
    }
    if (eq < 0) {
        q.name = text;
        return text.isEmpty() || needs_value ? std::nullopt : std::optional<QueryWord>(q);
    }
    q.kind = first == QLatin1Char('<')   ? QueryWord::Kind::Less
             : first == QLatin1Char('>') ? QueryWord::Kind::Greater
                                         : QueryWord::Kind::Equal;
    q.name = text.left(eq);
    q.value = text.mid(eq + 1);
    return q.name.isEmpty() ? std::nullopt : std::optional<QueryWord>(q);
}

// Numbers compare as numbers, anything else as text.
int compare_values(const QString &a, const QString &b)
{
    bool a_number = false, b_number = false;
    const double x = a.toDouble(&a_number);
    const double y = b.toDouble(&b_number);
    if (a_number && b_number)
        return x < y ? -1 : x > y ? 1 : 0;
    return a.compare(b);
}

// RouterOS's query stack: it starts as endless 'true' values, and an item
// passes when no 'false' is left on it.
class QueryStack {
public:
    void push(bool value) { values.append(value); }
    // Popping past the pushed values yields `below`, so an operator never runs out of operands.
    bool pop() { return values.isEmpty() ? below : values.takeLast(); }
    // Index 0 is the top; an index past the pushed values reads `below`.
    bool at(int index) const { return index < values.size() ? values[values.size() - 1 - index] : below; }
    bool passes() const { return below && !values.contains(false); }

    // "?#" operations, left to right: a number pushes a copy of that entry (0 is
    // the top), or as the last thing in the word makes every entry that value;
    // '.' after a number does nothing, after anything else copies the top.
    void apply(const QString &ops)
    {
        // Trace with the words ?a=1 ?b=2 ?#|: the stack holds the results of a and b, and '|' pops
        // both and pushes their or, so the item passes if either matched. "#1." pushes a copy of
        // entry 1 and skips the dot.
        for (int i = 0; i < ops.size();) {
            if (ops[i].isDigit()) {
                int end = i;
                while (end < ops.size() && ops[end].isDigit())
                    ++end;
                const bool value = at(ops.mid(i, end - i).toInt());
                if (end == ops.size()) {
                    // A number ending the word clears the pushed values and sets `below`, so a
                    // false there fails the item outright.
                    values.clear();
                    below = value;
                } else {
                    push(value);
                    if (ops[end] == QLatin1Char('.'))
                        ++end;
                }
                i = end;
                continue;
            }
            const QChar op = ops[i++];
            if (op == QLatin1Char('!')) {
                push(!pop());
            } else if (op == QLatin1Char('.')) {
                push(at(0));
            } else {
                // parse_query admits only '&' and '|' besides '!' and '.', so any other op is one
                // of those two, and each pops two values.
                const bool a = pop();
                const bool b = pop();
                push(op == QLatin1Char('&') ? a && b : a || b);
            }
        }
    }

private:
    QList<bool> values; // the top is last
    bool below = true;  // every entry under `values`
};

// Each word pushes one result for this record in order, and Stack words rework the stack. An
// attribute the record lacks makes Equal, Less and Greater push false.
bool query_matches(const QList<QueryWord> &query, const RouterRecord &record)
{
    QueryStack stack;
    for (const QueryWord &q : query) {
        const auto it = record.constFind(q.name);
        const bool has = it != record.cend();
        switch (q.kind) {
        case QueryWord::Kind::Has:
            stack.push(has);
            break;
        case QueryWord::Kind::Lacks:
            stack.push(!has);
            break;
        case QueryWord::Kind::Equal:
            stack.push(has && *it == q.value);
            break;
        case QueryWord::Kind::Less:
            stack.push(has && compare_values(*it, q.value) < 0);
            break;
        case QueryWord::Kind::Greater:
            stack.push(has && compare_values(*it, q.value) > 0);
            break;
        case QueryWord::Kind::Stack:
            stack.apply(q.value);
            break;
        }
    }
    return stack.passes();
}

// What RouterOS 7 reports for a peer added without these attributes.
const RouterRecord peer_defaults = {
    {"current-endpoint-address", ""}, {"current-endpoint-port", "0"}, {"disabled", "false"},
    {"dynamic", "false"},             {"endpoint-address", ""},       {"endpoint-port", "0"},
    {"responder", "false"},           {"rx", "0"},                    {"tx", "0"},
};

// yes/no as true/false, as RouterOS reports every flag however it was given.
void flags_as_reported(RouterRecord &record, const QStringList &flags)
{
    for (const QString &flag : flags) {
        const auto it = record.find(flag);
        if (it == record.end())
            continue;
        if (*it == QLatin1String("yes"))
            *it = QStringLiteral("true");
        else if (*it == QLatin1String("no"))
            *it = QStringLiteral("false");
    }
}

// An address list as RouterOS reports it: entries without a prefix length
// get /32 (IPv4) or /128 (IPv6).
void prefixes_as_reported(RouterRecord &record, const QString &key)
{
    const auto it = record.find(key);
    if (it == record.end())
        return;
    QStringList entries = it->split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &entry : entries) {
        entry = entry.trimmed();
        if (!entry.contains(QLatin1Char('/')))
            entry += entry.contains(QLatin1Char(':')) ? QStringLiteral("/128") : QStringLiteral("/32");
    }
    *it = entries.join(QLatin1Char(','));
}

// A time as RouterOS reports it, "25s" or "1m30s", however it was given (a
// bare number is seconds).
void time_as_reported(RouterRecord &record, const QString &key)
{
    bool number = false;
    const int seconds = record.value(key).toInt(&number);
    if (!record.contains(key) || !number || seconds < 0)
        return;
    record.insert(key, duration_text(seconds));
}

// How RouterOS 7 reports what a peer is given: its keepalives (the client's
// too, 7.12 and later) as times, its flags as true/false, its addresses and
// the client's with their prefix lengths.
void as_router_reports(RouterRecord &peer)
{
    flags_as_reported(peer, {QStringLiteral("disabled"), QStringLiteral("responder")});
    prefixes_as_reported(peer, QStringLiteral("allowed-address"));
    prefixes_as_reported(peer, QStringLiteral("client-address"));
    time_as_reported(peer, QStringLiteral("persistent-keepalive"));
    time_as_reported(peer, QStringLiteral("client-keepalive"));
}

// What RouterOS 7 reports for an IPv6 address added without these
// attributes; its actual interface is the one it is on.
const RouterRecord ipv6_address_defaults = {
    {"advertise", "true"}, {"disabled", "false"}, {"dynamic", "false"},    {"eui-64", "false"},
    {"from-pool", ""},     {"invalid", "false"},  {"link-local", "false"}, {"no-dad", "false"},
};

// actual-interface is copied on every add and set, so it follows the interface attribute.
void ipv6_address_as_reported(RouterRecord &address)
{
    flags_as_reported(address, {QStringLiteral("advertise"), QStringLiteral("disabled"), QStringLiteral("eui-64"),
                                QStringLiteral("no-dad")});
    address.insert(QStringLiteral("actual-interface"), address.value(QStringLiteral("interface")));
}

// What RouterOS 7 before 7.12 has not: the client's fields on a peer.
bool is_client_field(const QString &name)
{
    return name.startsWith(QLatin1String("client-"));
}

// `defaults` is taken by value, and the given entries overwrite it key by key.
RouterRecord with_defaults(RouterRecord defaults, const RouterRecord &given)
{
    defaults.insert(given);
    return defaults;
}

// What a new interface reports besides its name and keys. RouterOS picks a
// free listen port at random; the usual first one keeps the tests repeatable.
const RouterRecord new_interface_defaults = {
    {"disabled", "false"}, {"listen-port", "13231"}, {"mtu", "1420"}, {"running", "true"}};

// The router's data and switches, shared by the owner's thread and the
// simulator's thread.
class SimState {
public:
    // empty_reply and user_policy start from the options and can be changed later by a test. iso
    // is fixed here from the version.
    explicit SimState(const RouterSim::Options &options)
        : options(options), empty_reply(options.empty_reply), iso(iso_dates(options.version)),
          user_policy(options.policy)
    {
    }

    const RouterSim::Options options;
    QSslConfiguration ssl; // fixed before the server starts

    Reply execute(Session &session, const Sentence &words);
    // Counts one reply sentence against drop_connection_after. `send` says
    // whether to send it, the result whether to close after it.
    bool count_sentence(bool *send);
    void count_bytes(qint64 bytes);
    void count_connection()
    {
        QMutexLocker lock(&mutex);
        ++connections;
    }
    void count_closed()
    {
        QMutexLocker lock(&mutex);
        ++closed;
    }
    // exchange clears the flag, so only the next connection is refused.
    bool take_garbage_on_connect()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(garbage_on_connect, false);
    }

    mutable QMutex mutex;
    // Keyed by menu path; each list's order is insertion order, which is the order print lists it
    // in.
    QMap<QString, QList<RouterRecord>> items;
    // Never lowered by a removal, so removed ids are not reused; only load_fixture clears it.
    QMap<QString, quint64> next_id; // per menu, as RouterOS counts them
    // Each command's words as text, kept only after login, so /login and its password never
    // appear.
    QList<QStringList> received;
    qint64 bytes_sent = 0; // reply sentences, as encoded on the wire
    int connections = 0;
    int closed = 0;
    bool empty_reply;
    // refuse_add is sent for refuse_count adds once refuse_passing adds have gone through;
    // refuse_set works likewise by count.
    QString refuse_add;
    int refuse_count = 0;
    int refuse_passing = 0; // adds taken before the refusals start
    QString refuse_set;
    int refuse_set_count = 0;
    // A one-shot message; empty means off.
    QString refuse_remove;
    // -1 is off. A positive value counts down commands answered normally. At 0 every later
    // command, on any connection, gets no reply, and the value never leaves 0.
    int silent_after = -1;
    // -1 is off; count_sentence counts it down across every connection.
    int drop_after = -1;
    // Each Armed switch fires once for its command, or for any command if its name is empty, and
    // then resets.
    Armed drop_before;
    Armed stall;
    Armed garbage;
    Armed foreign;
    QByteArray foreign_bytes;
    Armed oversized;
    Armed control_byte;
    Armed cut_word;
    Armed endless;
    // Consumed by the next Endless reply and reset to 0.
    int endless_ms = 0;
    std::optional<FatalSwitch> fatal;
    Armed drip;
    int drip_ms = 0;
    bool garbage_on_connect = false;

    // The router's clock: its wall time, held in Qt::UTC so that the host's
    // zone never applies, and what it says of its zone.
    const bool iso;
    QDateTime clock{QDate(2026, 6, 1), QTime(12, 0), Qt::UTC};
    // Uptime in /system/resource is the seconds from `booted` to `clock`.
    QDateTime booted = clock;
    // Only reported; 3 * 3600 prints as "+03:00" and never shifts `clock`.
    int gmt_offset = 3 * 3600;
    QString time_zone = QStringLiteral("Europe/Sofia");
    // print needs "read" and every other verb needs "write"; a scheduler entry may hold only names
    // from this list.
    QStringList user_policy;
    QMap<QString, QDateTime> next_runs; // scheduler .id: when it runs next; none, never again

    // Callers hold the mutex. Runs every enabled scheduler entry due up to
    // `end` in the order they fall due, then leaves the clock at `end`.
    void advance_locked(const QDateTime &end);
    // The boot after `seconds_down`: what fell due meanwhile is not run, the
    // startup entries are.
    void boot_locked(qint64 seconds_down);
    // Sets when scheduler entry `record` runs next, from its start, its
    // interval and the clock.
    void plan(RouterRecord &record);
    // Log entries get ids like any list menu, and carry the router's time in this version's date
    // form.
    void log_locked(const QString &topics, const QString &message)
    {
        add_locked(path_log, {{"time", date_time_text(clock, iso)}, {"topics", topics}, {"message", message}});
    }

    // Callers hold the mutex. Settings items get no .id; the result is the new
    // item's .id, if any.
    QString add_locked(const QString &path, RouterRecord record)
    {
        record.remove(QStringLiteral(".id"));
        const Menu *menu = menu_at(path);
        QString id;
        // A path with no menu, which add_item accepts, is treated as a list and gets ids too.
        if (!menu || !menu->settings) {
            id = QStringLiteral("*%1").arg(++next_id[path], 0, 16).toUpper();
            record.insert(QStringLiteral(".id"), id);
        }
        items[path].append(record);
        return id;
    }

private:
    Reply login(Session &session, const Command &command);
    Reply print(const QString &path, const Command &command);
    Reply add(const Menu &menu, const Command &command);
    Reply set(const Menu &menu, const Command &command);
    Reply remove(const QString &path, const Command &command);
    // What `menu` takes on this router version.
    QStringList writable(const Menu &menu) const;
    // -1 when no item of `path` has that id.
    int index_of(const QString &path, const QString &id) const;
    std::optional<QString> conflict(const QString &path, const RouterRecord &record) const;
    // What print lists of the menus RouterOS computes at the moment.
    std::optional<RouterRecord> computed(const QString &path) const;
    // A scheduler entry as RouterOS keeps it, or why not.
    std::optional<QString> scheduler_entry(RouterRecord &record, bool added) const;
    void run_entry(RouterRecord &record);
    void run_script(const QString &entry, const QString &script);
};

Reply SimState::execute(Session &session, const Sentence &words)
{
    // One lock covers the whole command, so switches, counters and items change together as the
    // owner's thread sees them.
    QMutexLocker lock(&mutex);
    const Command command = parse_command(words);
    // Commands are recorded as received, before any fault is chosen; commands before login are not
    // recorded.
    if (session.logged_in && command.name != QLatin1String("/login")) {
        QStringList text;
        for (const QByteArray &w : words)
            text.append(QString::fromUtf8(w));
        received.append(text);
    }

    // Faults of a server that is not a working router: the command is not applied.
    Reply reply;
    // Silence is checked before the switches, so a silent router consumes none of them.
    if (silent_after == 0)
        reply.fault = Reply::Fault::Silent;
    else if (silent_after > 0)
        --silent_after;
    // At most one of these fires per command, in this order. A switch later in the chain stays
    // armed when an earlier one fires.
    if (reply.fault == Reply::Fault::None) {
        if (fire(stall, command.name))
            reply.fault = Reply::Fault::Stall;
        else if (fire(garbage, command.name))
            reply.fault = Reply::Fault::Garbage;
        else if (fire(foreign, command.name)) {
            reply.fault = Reply::Fault::Foreign;
            reply.foreign = foreign_bytes;
        }
        else if (fire(oversized, command.name))
            reply.fault = Reply::Fault::Oversized;
        else if (fire(control_byte, command.name))
            reply.fault = Reply::Fault::ControlByte;
    }
    // These replies carry no sentences and return before the command runs, so no data changes.
    if (reply.fault != Reply::Fault::None)
        return reply;

    // "/ip/address/print" splits into "/ip/address" and "print"; "/login" gives an empty path and
    // "login".
    const int slash = command.name.lastIndexOf(QLatin1Char('/'));
    const QString path = command.name.left(slash);
    const QString verb = command.name.mid(slash + 1);
    const Menu *menu = menu_at(path);
    bool printed = false;
    // Checked before login, so an endless reply comes even on a connection that is not logged in,
    // and the command itself is not run.
    if (fire(endless, command.name)) {
        reply.fault = Reply::Fault::Endless;
        reply.sentences = {endless_item};
        reply.endless_ms = std::exchange(endless_ms, 0);
    } else if (command.name == QLatin1String("/login")) {
        reply = login(session, command);
    } else if (!session.logged_in) {
        reply = trap_reply(msg_not_logged_in);
    } else if (const auto unknown = unknown_word(command.name)) {
        reply = no_such_command(*unknown);
    } else if (!options.ipv6 && command.name.startsWith(QLatin1String("/ipv6/"))) {
        reply = no_such_command(QStringLiteral("ipv6"));
    } else if (command.name == QLatin1String("/quit")) {
        // fatal_after 0 sends only the !fatal, then the connection closes.
        reply.fatal_after = 0;
        reply.fatal_reason = QStringLiteral("session terminated on request");
    } else if (!user_policy.contains(verb == QLatin1String("print") ? QStringLiteral("read")
                                                                     : QStringLiteral("write"))) {
        reply = trap_reply(msg_no_permission);
    } else if (verb == QLatin1String("print")) {
        reply = print(path, command);
        printed = true;
    } else if (verb == QLatin1String("add")) {
        // `menu` is not null here: unknown_word accepts add and set only under a known menu that
        // has those verbs.
        reply = add(*menu, command);
    } else if (verb == QLatin1String("set")) {
        reply = set(*menu, command);
    } else {
        // The one verb left is remove, which only list menus accept.
        reply = remove(path, command);
    }

    // This is checked after the command ran, so its change stays. The reason is copied first
    // because fire_if resets the switch.
    if (fatal) {
        const QString reason = fatal->reason;
        if (fire_if(fatal, fatal->command.isEmpty() ? printed : fatal->command == command.name)) {
            // After the first item of a print, in place of any other reply.
            const bool items = reply.sentences.value(0).value(0) == "!re";
            reply.fatal_after = items ? 1 : 0;
            reply.fatal_reason = reason;
        }
    }
    // The command has already been applied when these fire; only its reply is lost or cut.
    if (fire(drop_before, command.name)) {
        reply.sentences.clear();
        reply.fault = Reply::Fault::DropBeforeReply;
    } else if (fire(cut_word, command.name)) {
        reply.fault = Reply::Fault::CutWord;
    }
    // Every sentence gets the tag, traps and !done included. Fault replies that carry no sentences
    // get none.
    if (command.tag) {
        for (Sentence &s : reply.sentences)
            s.append(".tag=" + *command.tag);
    }
    // drip_ms is consumed with the switch, so the next armed drip must set it again.
    if (fire(drip, command.name))
        reply.drip_ms = std::exchange(drip_ms, 0);
    return reply;
}

// Challenge mode takes two commands per login; otherwise the name and password come in one.
Reply SimState::login(Session &session, const Command &command)
{
    const QString name = command.value(QStringLiteral("name"));
    if (options.challenge_login) {
        // Before 6.43 a /login without a response gets a challenge, whatever
        // else it carries: the name and password of the later login are ignored.
        if (!command.has(QStringLiteral("response"))) {
            // 16 random bytes, sent as hex in ret. A new /login without a response replaces any
            // earlier challenge.
            session.challenge.resize(16);
            for (char &c : session.challenge)
                c = char(QRandomGenerator::global()->bounded(256));
            return answer({{"!done", attribute(QStringLiteral("ret"), QString::fromLatin1(session.challenge.toHex()))}});
        }
        const QByteArray expected = wire::login_response(options.password.toUtf8(), session.challenge);
        // A response with no challenge outstanding fails, and the challenge is cleared after each
        // attempt, so one challenge allows one try. The client's response is compared in lower
        // case.
        session.logged_in = !session.challenge.isEmpty() && name == options.user
                            && command.value(QStringLiteral("response")).toLatin1().toLower() == expected;
        session.challenge.clear();
    } else {
        // The password must be present, even when the expected one is empty, and the name must
        // match exactly.
        session.logged_in = name == options.user && command.has(QStringLiteral("password"))
                            && command.value(QStringLiteral("password")) == options.password;
    }
    return session.logged_in ? answer({{"!done"}}) : trap_reply(msg_bad_login);
}

Reply SimState::print(const QString &path, const Command &command)
{
    const QString proplist_key = QStringLiteral(".proplist");
    const QString count_key = QStringLiteral("count-only");
    // print takes only these four parameters; detail and without-paging are accepted but change
    // nothing.
    if (const auto error = parameter_error(command, {proplist_key, count_key, "detail", "without-paging"}))
        return trap_reply(*error);
    QList<QueryWord> query;
    // One malformed query word refuses the whole print, and the trap names it with its '?'.
    for (const QByteArray &word : command.queries) {
        const auto q = parse_query(word);
        if (!q)
            return trap_reply(msg_unknown_parameter.arg(QString::fromUtf8('?' + word)));
        query << *q;
    }
    const bool count_only = command.has(count_key);
    const bool every_attribute = !command.has(proplist_key);
    // ".proplist=name,.id" keeps those two attributes. An empty .proplist sends a bare !re for
    // each matching item.
    const QStringList proplist = command.value(proplist_key).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString id_key = QStringLiteral(".id");
    // A RouterOS before 7.12 has no client fields: a fixture's are not there.
    const bool hide_client_fields = path == path_peers && !options.client_fields;
    Reply reply;
    int count = 0;
    // Computed menus list one freshly built item and ignore anything stored under their path.
    const std::optional<RouterRecord> now = computed(path);
    for (const RouterRecord &item : now ? QList<RouterRecord>{*now} : items.value(path)) {
        RouterRecord without_client_fields;
        if (hide_client_fields) {
            without_client_fields = item;
            for (auto it = without_client_fields.begin(); it != without_client_fields.end();)
                it = is_client_field(it.key()) ? without_client_fields.erase(it) : std::next(it);
        }
        const RouterRecord &record = hide_client_fields ? without_client_fields : item;
        // The query is tested against the record as the client would see it, after client fields
        // are removed.
        if (!query_matches(query, record))
            continue;
        ++count;
        // Matching items are only counted; the reply is a single !done with ret set to the count,
        // and it never carries !empty.
        if (count_only)
            continue;
        // .id first, then the rest in the map's order; one lookup per attribute
        // (a print of thousands of peers is most of a large router's traffic).
        Sentence sentence{"!re"};
        sentence.reserve(int(record.size()) + 2); // room for a .tag word
        const auto id = record.constFind(id_key);
        const auto put = [&](RouterRecord::const_iterator it) {
            if (every_attribute || proplist.contains(it.key()))
                sentence.append(attribute(it.key(), it.value()));
        };
        // .id goes first even when the map orders other keys before it.
        if (id != record.cend())
            put(id);
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            if (it != id)
                put(it);
        reply.sentences.append(std::move(sentence));
    }
    if (count_only)
        return answer({{"!done", attribute(QStringLiteral("ret"), QString::number(count))}});
    // !empty comes only when nothing matched and the option is on; !done always ends the reply.
    if (reply.sentences.isEmpty() && empty_reply)
        reply.sentences.append({"!empty"});
    reply.sentences.append({"!done"});
    return reply;
}

int SimState::index_of(const QString &path, const QString &id) const
{
    const QList<RouterRecord> &list = items[path];
    for (int i = 0; i < list.size(); ++i)
        if (list[i].value(QStringLiteral(".id")) == id)
            return i;
    return -1;
}

// RouterOS makes an interface's key pair; a private key given by the client
// must be one, and its public key goes with it.
std::optional<QString> put_key_pair(RouterRecord &iface)
{
    const QString private_key = QStringLiteral("private-key");
    if (!iface.contains(private_key)) {
        const KeyPair pair = wg_generate_keypair();
        iface.insert(private_key, pair.priv_b64);
        iface.insert(QStringLiteral("public-key"), pair.pub_b64);
        return std::nullopt;
    }
    const std::optional<QString> public_key = wg_pub_from_priv_b64(iface.value(private_key));
    if (!public_key)
        return msg_bad_value.arg(private_key);
    iface.insert(QStringLiteral("public-key"), *public_key);
    return std::nullopt;
}

// Why `record` cannot be stored in `path` as it is: a peer whose interface
// does not exist or whose public key another peer (any interface) has, or an
// interface whose name another has.
std::optional<QString> SimState::conflict(const QString &path, const RouterRecord &record) const
{
    const QString id_key = QStringLiteral(".id");
    const QString own_id = record.value(id_key);
    const auto taken = [&](const QString &in, const QString &key) {
        const QString value = record.value(key);
        for (const RouterRecord &other : items[in])
            if (other.value(id_key) != own_id && !value.isEmpty() && other.value(key) == value)
                return true;
        return false;
    };
    if (path == path_interfaces && taken(path_interfaces, QStringLiteral("name")))
        return msg_duplicate_interface;
    if (path == path_scheduler && taken(path_scheduler, QStringLiteral("name")))
        return msg_duplicate_name;
    if (path != path_peers)
        return std::nullopt;
    const QString iface = record.value(QStringLiteral("interface"));
    bool iface_found = false;
    for (const RouterRecord &i : items[path_interfaces])
        iface_found = iface_found || i.value(QStringLiteral("name")) == iface;
    if (!iface_found)
        return msg_no_interface;
    if (taken(path_peers, QStringLiteral("public-key")))
        return msg_duplicate;
    return std::nullopt;
}

// Removing names here makes the simulator answer an unknown parameter for them, as an older router
// does.
QStringList SimState::writable(const Menu &menu) const
{
    QStringList names = menu.writable;
    if (menu.path == path_peers && !options.peer_names)
        names.removeAll(QStringLiteral("name"));
    if (menu.path == path_peers && !options.client_fields)
        names.erase(std::remove_if(names.begin(), names.end(), is_client_field), names.end());
    return names;
}

Reply SimState::add(const Menu &menu, const Command &command)
{
    // The refusal comes before parameter checks, so even an invalid add gets the test's message.
    // With passing 1 and count 2, add one goes through, adds two and three are refused, and add
    // four goes through.
    if (refuse_count > 0 && refuse_passing > 0) {
        --refuse_passing;
    } else if (refuse_count > 0) {
        --refuse_count;
        return trap_reply(refuse_add);
    }
    if (const auto error = parameter_error(command, writable(menu), menu.required))
        return trap_reply(*error);
    RouterRecord record;
    // A later duplicate attribute replaces an earlier one.
    for (const auto &a : command.attributes)
        record.insert(a.first, a.second);
    if (menu.path == path_peers) {
        // The defaults come first, so the normalizing steps also see the defaults' values.
        record = RouterSim::new_peer(record);
        as_router_reports(record);
    }
    if (menu.path == path_ipv6_addresses) {
        record = with_defaults(ipv6_address_defaults, record);
        ipv6_address_as_reported(record);
    }
    if (menu.path == path_interfaces) {
        // The defaults come before the key pair, and a given listen-port or mtu wins over them.
        record = with_defaults(new_interface_defaults, record);
        if (const auto error = put_key_pair(record))
            return trap_reply(*error);
    }
    if (menu.path == path_scheduler) {
        if (const auto error = scheduler_entry(record, true))
            return trap_reply(*error);
    }
    // The conflict check sees the record as it will be stored, after defaults and normalizing.
    if (const auto refusal = conflict(menu.path, record))
        return trap_reply(*refusal);
    const QString id = add_locked(menu.path, record);
    // plan needs the .id that add_locked has just assigned.
    if (menu.path == path_scheduler)
        plan(items[menu.path].last());
    return answer({{"!done", attribute(QStringLiteral("ret"), id)}});
}

Reply SimState::set(const Menu &menu, const Command &command)
{
    // Like add's refusal, this comes before any check and counts down by one per set.
    if (refuse_set_count > 0) {
        --refuse_set_count;
        return trap_reply(refuse_set);
    }
    const QString id_key = QStringLiteral(".id");
    // A settings menu's item has no .id, so .id is an unknown parameter there.
    if (const auto error = parameter_error(command, menu.settings ? writable(menu) : writable(menu) + QStringList{id_key}))
        return trap_reply(*error);
    QList<RouterRecord> &list = items[menu.path];
    // A settings menu's one item, made by the first set if a test removed it.
    const int index = menu.settings ? 0 : index_of(menu.path, command.value(id_key));
    if (index < 0)
        return trap_reply(msg_no_item);
    // A copy, so a refusal below leaves the stored item as it was. Attributes not named in the
    // command keep their values.
    RouterRecord record = list.value(index);
    for (const auto &a : command.attributes)
        if (a.first != id_key)
            record.insert(a.first, a.second);
    if (menu.path == path_peers)
        as_router_reports(record);
    if (menu.path == path_ipv6_addresses)
        ipv6_address_as_reported(record);
    // The public key is derived again only when this set names private-key.
    if (menu.path == path_interfaces && command.has(QStringLiteral("private-key"))) {
        if (const auto error = put_key_pair(record))
            return trap_reply(*error);
    }
    // No defaults on set; the entry is checked, and plan recomputes its next run from the new
    // start and interval.
    if (menu.path == path_scheduler) {
        if (const auto error = scheduler_entry(record, false))
            return trap_reply(*error);
        plan(record);
    }
    if (const auto refusal = conflict(menu.path, record))
        return trap_reply(*refusal);
    // index equals the size only for an empty settings menu, and the item is then created here.
    if (index < list.size())
        list[index] = record;
    else
        list.append(record);
    return answer({{"!done"}});
}

Reply SimState::remove(const QString &path, const Command &command)
{
    // exchange empties the message, so only one remove is refused.
    if (!refuse_remove.isEmpty())
        return trap_reply(std::exchange(refuse_remove, QString()));
    if (const auto error = parameter_error(command, {QStringLiteral(".id")}))
        return trap_reply(*error);
    // RouterOS takes a comma-separated list and removes nothing if any is missing.
    QStringList ids = command.value(QStringLiteral(".id")).split(QLatin1Char(','));
    ids.removeDuplicates();
    // Every id is checked before any is removed, so a missing one leaves the list untouched.
    for (const QString &id : ids)
        if (index_of(path, id) < 0)
            return trap_reply(msg_no_item);
    for (const QString &id : ids) {
        // The index is looked up again for each id, because every removal shifts the later items.
        items[path].removeAt(index_of(path, id));
        if (path == path_scheduler)
            next_runs.remove(id);
    }
    return answer({{"!done"}});
}

std::optional<RouterRecord> SimState::computed(const QString &path) const
{
    if (path == path_clock) {
        // -5400 gives 90 minutes, printed as "-01:30"; 10800 gives "+03:00".
        const int minutes = std::abs(gmt_offset) / 60;
        const QString offset = QStringLiteral("%1%2:%3")
                                   .arg(gmt_offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                   .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                   .arg(minutes % 60, 2, 10, QLatin1Char('0'));
        // The clock already holds the router's local wall time, so it is printed as it is.
        return RouterRecord{{"time", clock.time().toString(QStringLiteral("HH:mm:ss"))},
                            {"date", date_text(clock.date(), iso)},
                            {"time-zone-autodetect", "true"},
                            {"time-zone-name", time_zone},
                            {"gmt-offset", offset},
                            {"dst-active", "false"}};
    }
    if (path == path_resource)
        return RouterRecord{{"version", options.version + QStringLiteral(" (stable)")},
                            {"uptime", duration_text(booted.secsTo(clock))},
                            {"board-name", "CHR"},
                            {"architecture-name", "x86_64"}};
    return std::nullopt;
}

std::optional<QString> SimState::scheduler_entry(RouterRecord &record, bool added) const
{
    if (added) {
        // The default policy is scheduler_policy narrowed to what the user has, in
        // scheduler_policy's order.
        QStringList policy;
        for (const QString &name : scheduler_policy)
            if (user_policy.contains(name))
                policy << name;
        // The start date and time default to the current clock; given values replace any default.
        record = with_defaults({{"start-date", date_text(clock.date(), iso)},
                                {"start-time", clock.time().toString(QStringLiteral("HH:mm:ss"))},
                                {"interval", "0s"},
                                {"on-event", ""},
                                {"owner", options.user},
                                {"policy", policy.join(QLatin1Char(','))},
                                {"run-count", "0"},
                                {"disabled", "false"}},
                               record);
    }
    // An entry may not hold rights its writer has not.
    for (const QString &name : record.value(QStringLiteral("policy")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!full_policy.contains(name))
            return msg_bad_value.arg(QStringLiteral("policy"));
        if (!user_policy.contains(name))
            return msg_no_permission;
    }
    if (!parse_date(record.value(QStringLiteral("start-date")), iso))
        return msg_bad_value.arg(QStringLiteral("start-date"));
    const QString start_time = record.value(QStringLiteral("start-time"));
    // Either the word "startup" or a time in HH:mm:ss.
    if (start_time != QLatin1String("startup") && !QTime::fromString(start_time, QStringLiteral("HH:mm:ss")).isValid())
        return msg_bad_value.arg(QStringLiteral("start-time"));
    const auto interval = parse_duration(record.value(QStringLiteral("interval")));
    if (!interval)
        return msg_bad_value.arg(QStringLiteral("interval"));
    // The interval is stored as the router reports it: "90" and "00:01:30" both become "1m30s".
    record.insert(QStringLiteral("interval"), duration_text(*interval));
    flags_as_reported(record, {QStringLiteral("disabled")});
    return std::nullopt;
}

void SimState::plan(RouterRecord &record)
{
    const QString id = record.value(QStringLiteral(".id"));
    // The old plan goes first, so a startup entry or a spent one-off ends with no next run.
    next_runs.remove(id);
    record.remove(QStringLiteral("next-run"));
    const QString start_time = record.value(QStringLiteral("start-time"));
    if (start_time == QLatin1String("startup"))
        return;
    const qint64 every = parse_duration(record.value(QStringLiteral("interval"))).value_or(0);
    QDateTime next(parse_date(record.value(QStringLiteral("start-date")), iso).value_or(QDate()),
                   QTime::fromString(start_time, QStringLiteral("HH:mm:ss")), Qt::UTC);
    // A start gone by is never run late: a one-off entry is spent, a repeating
    // one waits for its next turn.
    if (next <= clock && every == 0)
        return;
    // Start 12:00, interval 3600 and clock 14:30: 9000 / 3600 = 2, plus 1 gives 3, so the next run
    // is 15:00. A start equal to the clock counts as gone by, since the test is <=.
    if (next <= clock)
        next = next.addSecs((next.secsTo(clock) / every + 1) * every);
    next_runs.insert(id, next);
    record.insert(QStringLiteral("next-run"), date_time_text(next, iso));
}

void SimState::run_entry(RouterRecord &record)
{
    const QString run_count = QStringLiteral("run-count");
    // run-count is read as a number and written back plus one.
    record.insert(run_count, QString::number(record.value(run_count).toLongLong() + 1));
    const QString id = record.value(QStringLiteral(".id"));
    const qint64 every = parse_duration(record.value(QStringLiteral("interval"))).value_or(0);
    next_runs.remove(id);
    record.remove(QStringLiteral("next-run"));
    // The next run counts from the clock at the due time; an entry without an interval is left
    // unplanned after it runs.
    if (every > 0) {
        const QDateTime next = clock.addSecs(every);
        next_runs.insert(id, next);
        record.insert(QStringLiteral("next-run"), date_time_text(next, iso));
    }
    run_script(record.value(QStringLiteral("name")), record.value(QStringLiteral("on-event")));
}

// The few statements the simulator's scripts know; RouterOS parses a whole
// script before it runs any of it, so one statement it cannot read stops all.
void SimState::run_script(const QString &entry, const QString &script)
{
    // Only these three statement shapes are understood, with the public key in double quotes.
    static const QRegularExpression disable(
        QStringLiteral("^/interface/wireguard/peers/disable \\[find public-key=\"([^\"]*)\"\\]$"));
    static const QRegularExpression set_disabled(
        QStringLiteral("^/interface/wireguard/peers/set \\[find public-key=\"([^\"]*)\"\\] disabled=yes$"));
    static const QRegularExpression log(QStringLiteral("^:log (info|warning) \"([^\"]*)\"$"));
    QList<std::pair<QString, QString>> steps; // a key to disable, or a topic and a log line
    // Statements end at ';' or at a line break; empty ones are skipped.
    static const QRegularExpression separator(QStringLiteral("[;\n]"));
    for (const QString &part : script.split(separator)) {
        const QString statement = part.trimmed();
        if (statement.isEmpty())
            continue;
        QRegularExpressionMatch m = disable.match(statement);
        if (!m.hasMatch())
            m = set_disabled.match(statement);
        if (m.hasMatch()) {
            steps.append({QString(), m.captured(1)});
            continue;
        }
        m = log.match(statement);
        // One error line naming the entry is logged, and none of the statements run, including
        // those already read.
        if (!m.hasMatch()) {
            log_locked(QStringLiteral("script,error"), msg_script_failed.arg(entry));
            return;
        }
        // The topic is "script,info" or "script,warning".
        steps.append({QStringLiteral("script,") + m.captured(1), m.captured(2)});
    }
    for (const auto &step : steps) {
        if (!step.first.isEmpty()) {
            log_locked(step.first, step.second);
            continue;
        }
        // Every peer with that key is disabled, on any interface; a key no peer has does nothing.
        for (RouterRecord &peer : items[path_peers])
            if (peer.value(QStringLiteral("public-key")) == step.second)
                peer.insert(QStringLiteral("disabled"), QStringLiteral("true"));
    }
}

void SimState::advance_locked(const QDateTime &end)
{
    QList<RouterRecord> &entries = items[path_scheduler];
    for (;;) {
        int due = -1;
        QDateTime when;
        // The earliest due, enabled entry not later than `end` is picked. On equal times the
        // earlier list position wins, because the comparison is strict.
        for (int i = 0; i < entries.size(); ++i) {
            const auto next = next_runs.constFind(entries[i].value(QStringLiteral(".id")));
            if (next == next_runs.cend() || *next > end
                || entries[i].value(QStringLiteral("disabled")) == QLatin1String("true"))
                continue;
            if (due < 0 || *next < when) {
                due = i;
                when = *next;
            }
        }
        if (due < 0)
            break;
        // The clock moves to the due time before the run. An entry every 600 s that is due at
        // 12:05, with an advance from 12:00 to 12:30, runs at 12:05, 12:15 and 12:25.
        clock = when;
        run_entry(entries[due]);
    }
    clock = end;
}

void SimState::boot_locked(qint64 seconds_down)
{
    // Skipping the time forward without the loop is what leaves the runs that fell due meanwhile
    // unrun.
    clock = clock.addSecs(seconds_down);
    booted = clock;
    QList<RouterRecord> &entries = items[path_scheduler];
    // Planning from the new clock drops past one-offs and moves repeating entries to their next
    // turn.
    for (RouterRecord &entry : entries)
        plan(entry);
    // Startup entries run in list order after planning. One with an interval is then planned by
    // run_entry to repeat from the boot time.
    for (RouterRecord &entry : entries)
        if (entry.value(QStringLiteral("start-time")) == QLatin1String("startup")
            && entry.value(QStringLiteral("disabled")) != QLatin1String("true"))
            run_entry(entry);
}

bool SimState::count_sentence(bool *send)
{
    // -1 sends and never closes. With 2, the first sentence is sent, then the second is sent and
    // closes the connection. Set to 0, the next sentence is not sent and the connection closes.
    // Each closing count returns to -1.
    QMutexLocker lock(&mutex);
    *send = drop_after != 0;
    if (drop_after < 0)
        return false;
    if (drop_after > 0)
        --drop_after;
    const bool close = drop_after == 0;
    if (close)
        drop_after = -1;
    return close;
}

void SimState::count_bytes(qint64 bytes)
{
    QMutexLocker lock(&mutex);
    bytes_sent += bytes;
}

// One client connection, in the simulator's thread.
class SimConnection : public QObject {
public:
    // The socket and both timers belong to the connection. On disconnect it counts the close and
    // deletes itself later.
    SimConnection(SimState *state, QSslSocket *socket, QObject *parent)
        : QObject(parent), state(state), socket(socket)
    {
        socket->setParent(this);
        drip_timer.setParent(this);
        connect(socket, &QSslSocket::readyRead, this, &SimConnection::on_ready_read);
        connect(socket, &QSslSocket::disconnected, this, [this] {
            this->state->count_closed();
            deleteLater();
        });
        endless_timer.setParent(this);
        connect(&drip_timer, &QTimer::timeout, this, &SimConnection::drip);
        connect(&endless_timer, &QTimer::timeout, this, &SimConnection::stream);
        // When no timer paces the endless reply, every flushed write tops it up again, so it goes
        // as fast as the client reads.
        connect(socket, &QSslSocket::bytesWritten, this, [this] {
            if (!endless_timer.isActive())
                stream();
        });
    }

    // What a reboot does to a connection.
    void drop() { socket->abort(); }

    // An answer in place of the handshake: bytes, then the close.
    void refuse()
    {
        write(http_error);
        close();
    }

private:
    void on_ready_read()
    {
        // Input is read out even when it is ignored, so it does not pile up in the socket.
        const QByteArray bytes = socket->readAll();
        if (stalled || closing || !endless_bytes.isEmpty())
            return;
        reader.feed(bytes);
        Sentence sentence;
        QString error;
        for (;;) {
            // One read may hold several sentences; they run in order, and a framing error closes
            // the connection with no reply.
            const auto status = reader.next(&sentence, &error);
            if (status == wire::SentenceReader::Status::NeedMore)
                return;
            if (status == wire::SentenceReader::Status::Error) {
                close();
                return;
            }
            perform(state->execute(session, sentence));
            // After a stall or a close, sentences still buffered are not executed.
            if (stalled || closing)
                return;
        }
    }

    void perform(const Reply &reply)
    {
        switch (reply.fault) {
        case Reply::Fault::Stall:
            // The connection stays open with no reply, and all its later input is ignored.
            stalled = true;
            return;
        case Reply::Fault::Silent:
            // Only this command goes unanswered here; the connection keeps reading.
            return;
        case Reply::Fault::Garbage:
            write(http_error);
            close();
            return;
        case Reply::Fault::Foreign:
            write(reply.foreign);
            return;
        case Reply::Fault::Oversized:
            write(QByteArray("\xF0\xFF\xFF\xFF\xFF", 5));
            return;
        case Reply::Fault::ControlByte:
            write(QByteArray(1, char(0xF8)));
            return;
        case Reply::Fault::DropBeforeReply:
            close();
            return;
        case Reply::Fault::CutWord: {
            // The first sentence's words, the last of them only up to its middle.
            const Sentence first = reply.sentences.value(0);
            QByteArray bytes;
            for (int i = 0; i + 1 < first.size(); ++i)
                bytes += wire::encode_word(first[i]);
            const QByteArray last = first.value(first.size() - 1);
            bytes += wire::encode_length(quint32(last.size())) + last.left(last.size() / 2);
            write(bytes);
            close();
            return;
        }
        case Reply::Fault::Endless:
            // With a timer each tick writes one item; without one, stream fills the send buffer.
            endless_bytes = wire::encode_sentence(reply.sentences.value(0));
            if (reply.endless_ms > 0)
                endless_timer.start(reply.endless_ms);
            stream();
            return;
        case Reply::Fault::None:
            break;
        }
        // Dripping applies to this reply only. write still queues later bytes while the queue is
        // not empty, so they keep their order.
        dripping = reply.drip_ms > 0;
        if (dripping)
            drip_timer.setInterval(reply.drip_ms);
        for (int i = 0; i < reply.sentences.size() && !closing; ++i) {
            // fatal_after 1 sends one sentence and then !fatal; 0 sends only !fatal.
            if (i == reply.fatal_after)
                break;
            send(reply.sentences[i]);
        }
        if (reply.fatal_after >= 0 && !closing) {
            // The reason goes out as a bare word, not as an attribute.
            send({"!fatal", word(reply.fatal_reason)});
            close();
        }
        dripping = false;
    }

    // Keeps about a megabyte queued, so the endless reply goes as fast as the
    // client reads and the simulator's own memory stays flat; on a timer, one
    // item a tick.
    void stream()
    {
        // On the timer one item goes per tick; otherwise items are written until about 1 MiB is
        // queued, or the socket is no longer connected.
        const bool one = endless_timer.isActive();
        while (!endless_bytes.isEmpty() && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < 1024 * 1024) {
            socket->write(endless_bytes);
            if (one)
                return;
        }
    }

    void send(const Sentence &sentence)
    {
        bool send_it = false;
        // A sentence withheld by the drop counter also closes the connection.
        const bool close_after = state->count_sentence(&send_it);
        if (send_it) {
            const QByteArray bytes = wire::encode_sentence(sentence);
            // Only sentences sent through here are counted, so raw fault bytes are not in
            // bytes_sent.
            state->count_bytes(bytes.size());
            write(bytes);
        }
        if (close_after || !send_it)
            close();
    }

    void write(const QByteArray &bytes)
    {
        // Bytes are queued while dripping or while earlier bytes still wait, so the output keeps
        // its order.
        if (!dripping && drip_queue.isEmpty()) {
            socket->write(bytes);
            return;
        }
        drip_queue += bytes;
        if (!drip_timer.isActive()) {
            drip_timer.start();
            drip();
        }
    }

    void drip()
    {
        if (!drip_queue.isEmpty()) {
            // One byte per tick of drip_timer.
            socket->write(drip_queue.left(1));
            drip_queue.remove(0, 1);
        }
        if (drip_queue.isEmpty()) {
            drip_timer.stop();
            // A close that was waiting for the queue happens once its last byte is written.
            if (closing)
                socket->disconnectFromHost();
        }
    }

    // Later input is ignored; the socket closes once pending output is out.
    void close()
    {
        closing = true;
        // disconnectFromHost lets pending writes finish first. With a drip queue, drip disconnects
        // once the queue is empty.
        if (drip_queue.isEmpty())
            socket->disconnectFromHost();
    }

    SimState *state;
    QSslSocket *socket;
    wire::SentenceReader reader;
    Session session;
    QTimer drip_timer;
    QTimer endless_timer;
    QByteArray drip_queue;
    QByteArray endless_bytes; // the item an endless reply repeats, when one is running
    bool dripping = false;
    bool stalled = false;
    bool closing = false;
};

class SimServer : public QTcpServer {
public:
    explicit SimServer(SimState *state) : state(state) {}

protected:
    // Runs on the simulator's thread. A connection is counted as accepted even when it is refused.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        state->count_connection();
        // Parented to the server, so restart finds connections among its children and deleting the
        // server deletes them.
        auto *connection = new SimConnection(state, socket, this);
        if (state->take_garbage_on_connect()) {
            connection->refuse();
            return;
        }
        if (state->options.transport != RouterSim::Transport::Plain) {
            socket->setSslConfiguration(state->ssl);
            socket->startServerEncryption();
        }
    }

private:
    SimState *state;
};

} // namespace

struct RouterSim::Impl {
    // Only SimState needs the options; the thread starts in start().
    explicit Impl(const Options &options) : state(options) {}

    SimState state;
    QThread thread;
    SimServer *server = nullptr;
    quint16 port = 0;
    QString error;
    QByteArray certificate_pem;
};

RouterSim::RouterSim() : RouterSim(Options()) {}

RouterSim::RouterSim(Options options) : d(std::make_unique<Impl>(options))
{
    // Makes the built-in demo resource available to load_demo.
    Q_INIT_RESOURCE(demo);
    d->thread.setObjectName(QStringLiteral("routeros-sim"));
}

RouterSim::~RouterSim()
{
    // The server goes in the simulator's thread, and OpenSSL's state of that
    // thread (its random generators) with it: OpenSSL frees that state only
    // as the thread ends, and QThread::wait returns before, so a program
    // that ends right after would leave it unfreed.
    if (d->server)
        QMetaObject::invokeMethod(
            d->thread.eventDispatcher(),
            [server = d->server] {
                delete server;
                OPENSSL_thread_stop();
            },
            Qt::BlockingQueuedConnection);
    // The thread's event loop ends only after the blocking call has deleted the server.
    d->thread.quit();
    d->thread.wait();
}

bool RouterSim::start()
{
    // Held while the simulator's thread runs listen, so port() and error() wait for the outcome.
    QMutexLocker lock(&d->state.mutex);
    // A second call, once listening, changes nothing and succeeds.
    if (d->server)
        return true;
    const Options &options = d->state.options;
    if (options.transport != Transport::Plain) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // The server does not ask the client for a certificate.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (options.transport == Transport::Tls) {
            SelfSigned identity;
            if (!make_self_signed(options.certificate_host, &identity, &d->error))
                return false;
            ssl.setLocalCertificate(identity.certificate);
            ssl.setPrivateKey(identity.key);
            ssl.setProtocol(QSsl::TlsV1_2OrLater);
            // Kept so a test can trust or compare the self-signed certificate.
            d->certificate_pem = identity.certificate.toPem();
        } else {
            // api-ssl without a certificate: anonymous DH, which OpenSSL only
            // offers up to TLS 1.2 and at security level 0.
            QSslDiffieHellmanParameters dh;
            if (!make_dh_parameters(&dh, &d->error))
                return false;
            ssl.setDiffieHellmanParameters(dh);
            ssl.setProtocol(QSsl::TlsV1_2);
            ssl.setBackendConfigurationOption(QByteArrayLiteral("CipherString"), QStringLiteral("ADH:@SECLEVEL=0"));
        }
        // Stored before the thread starts, so incomingConnection reads it without the lock.
        d->state.ssl = ssl;
    }

    auto *server = new SimServer(&d->state);
    // The server moves before the thread runs, so listening and accepting happen on the
    // simulator's thread.
    server->moveToThread(&d->thread);
    d->thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        server,
        [&] {
            // Port 0 lets the system pick a free port, and serverPort reports the one picked.
            listening = server->listen(QHostAddress::LocalHost, options.port);
            d->error = server->errorString();
            d->port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    // d->server stays null, so start can be called again, and the error text is kept for error().
    if (!listening) {
        server->deleteLater();
        d->thread.quit();
        d->thread.wait();
        return false;
    }
    d->server = server;
    d->error.clear();
    return true;
}

quint16 RouterSim::port() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->port;
}

QString RouterSim::error() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->error;
}

QByteArray RouterSim::certificate_pem() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->certificate_pem;
}

bool RouterSim::load_fixture(const QString &json_path, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(json_path, text);
        return false;
    };
    QFile file(json_path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse_error);
    // Everything is parsed and checked before the lock, so a bad fixture leaves the current
    // content as it was.
    if (!doc.isObject())
        return fail(parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                   : QStringLiteral("not a JSON object"));
    QMap<QString, QList<RouterRecord>> content;
    const QJsonObject root = doc.object();
    for (auto path = root.begin(); path != root.end(); ++path) {
        if (!menu_at(path.key()))
            return fail(QStringLiteral("unknown path %1 (known: %2)").arg(path.key(), menu_paths().join(QStringLiteral(", "))));
        if (!path.value().isArray())
            return fail(QStringLiteral("%1 is not a list of items").arg(path.key()));
        for (const QJsonValue &item : path.value().toArray()) {
            if (!item.isObject())
                return fail(QStringLiteral("an item of %1 is not an object").arg(path.key()));
            RouterRecord record;
            const QJsonObject object = item.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                const QJsonValue v = it.value();
                if (v.isString())
                    record.insert(it.key(), v.toString());
                else if (v.isBool())
                    record.insert(it.key(), v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                else if (v.isDouble())
                    record.insert(it.key(), QString::number(v.toDouble(), 'g', 15));
                else
                    return fail(QStringLiteral("%1 of an item of %2 is not text, a number or true/false")
                                    .arg(it.key(), path.key()));
            }
            content[path.key()].append(record);
        }
    }

    QMutexLocker lock(&d->state.mutex);
    // Items, id counters and plans are replaced, while received commands and connection counts
    // stay. Fixture .ids are dropped by add_locked, so ids start at "*1" per path.
    d->state.items.clear();
    d->state.next_id.clear();
    d->state.next_runs.clear();
    for (auto it = content.cbegin(); it != content.cend(); ++it)
        for (const RouterRecord &record : it.value())
            d->state.add_locked(it.key(), record);
    // Boot with no downtime: uptime starts at 0, scheduler entries are planned, and startup
    // entries run at once.
    d->state.boot_locked(0);
    return true;
}

void RouterSim::load_demo()
{
    QString error;
    // Any failure here stops the program.
    if (!load_fixture(QStringLiteral(":/routeros_sim/demo.json"), &error))
        qFatal("built-in demo fixture: %s", qPrintable(error));
}

QString RouterSim::add_item(const QString &path, const RouterRecord &attributes)
{
    QMutexLocker lock(&d->state.mutex);
    // Stored as given apart from its .id: no defaults, parameter checks or conflict checks, and a
    // scheduler entry is not planned.
    return d->state.add_locked(path, attributes);
}

QList<RouterRecord> RouterSim::items(const QString &path) const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.items.value(path);
}

// This applies only the defaults; the normalizing of add is not applied.
RouterRecord RouterSim::new_peer(const RouterRecord &given)
{
    return with_defaults(peer_defaults, given);
}

void RouterSim::clear_items(const QString &path)
{
    QMutexLocker lock(&d->state.mutex);
    // Only the items go; the path's id counter continues, so later ids do not start again at "*1".
    d->state.items.remove(path);
}

bool RouterSim::set_item(const QString &path, const QString &id, const RouterRecord &attributes)
{
    QMutexLocker lock(&d->state.mutex);
    // The attributes are merged raw into the first item with that id; a scheduler entry is not
    // planned again.
    for (RouterRecord &item : d->state.items[path]) {
        if (item.value(QStringLiteral(".id")) != id)
            continue;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            item.insert(it.key(), it.value());
        return true;
    }
    return false;
}

bool RouterSim::remove_item(const QString &path, const QString &id)
{
    QMutexLocker lock(&d->state.mutex);
    QList<RouterRecord> &items = d->state.items[path];
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).value(QStringLiteral(".id")) == id) {
            items.removeAt(i);
            return true;
        }
    }
    return false;
}

QList<QStringList> RouterSim::received() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.received;
}

RouterSim::PeerPrints RouterSim::peer_prints() const
{
    PeerPrints prints;
    // Every print of the peer menu counts in `all`, and those without any query word also count in
    // `full`.
    for (const QStringList &words : received()) {
        if (words.value(0) != QLatin1String("/interface/wireguard/peers/print"))
            continue;
        bool query = false;
        for (const QString &word : words)
            query = query || word.startsWith(QLatin1Char('?'));
        ++prints.all;
        prints.full += query ? 0 : 1;
    }
    return prints;
}

void RouterSim::clear_received()
{
    QMutexLocker lock(&d->state.mutex);
    d->state.received.clear();
    // bytes_sent is reset along with the list, so both measure from the same point.
    d->state.bytes_sent = 0;
}

qint64 RouterSim::bytes_sent() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.bytes_sent;
}

int RouterSim::connections_accepted() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.connections;
}

int RouterSim::connections_closed() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.closed;
}

void RouterSim::refuse_next_add(const QString &message, int count, int passing)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.refuse_add = message;
    d->state.refuse_count = count;
    d->state.refuse_passing = passing;
}

void RouterSim::refuse_next_set(const QString &message, int count)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.refuse_set = message;
    d->state.refuse_set_count = count;
}

void RouterSim::refuse_next_remove(const QString &message)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.refuse_remove = message;
}

void RouterSim::go_silent_after(int commands)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.silent_after = commands;
}

void RouterSim::drop_connection_after(int reply_sentences)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.drop_after = reply_sentences;
}

void RouterSim::drop_before_reply_to_next(const QString &command, int passing)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.drop_before = Trigger{command, passing};
}

void RouterSim::stall_next_reply(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.stall = Trigger{command};
}

void RouterSim::send_garbage_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.garbage = Trigger{command};
}

void RouterSim::send_foreign_next(const QByteArray &bytes, const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.foreign = Trigger{command};
    d->state.foreign_bytes = bytes;
}

void RouterSim::send_oversized_length_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.oversized = Trigger{command};
}

void RouterSim::send_control_byte_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.control_byte = Trigger{command};
}

void RouterSim::cut_word_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.cut_word = Trigger{command};
}

void RouterSim::endless_reply_next(const QString &command, int interval_ms)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.endless = Trigger{command};
    d->state.endless_ms = interval_ms;
}

void RouterSim::fatal_next(const QString &reason, const QString &command, int passing)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.fatal = FatalSwitch{reason, command, passing};
}

void RouterSim::drip_next_reply(int ms_per_byte, const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.drip = Trigger{command};
    d->state.drip_ms = ms_per_byte;
}

void RouterSim::send_garbage_on_next_connection()
{
    QMutexLocker lock(&d->state.mutex);
    d->state.garbage_on_connect = true;
}

void RouterSim::set_empty_reply(bool enabled)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.empty_reply = enabled;
}

void RouterSim::set_clock(const QDateTime &local, int gmt_offset_seconds, const QString &time_zone)
{
    QMutexLocker lock(&d->state.mutex);
    // The local wall time is stored under a UTC spec so the host's zone never applies. Re-planning
    // runs nothing, so runs between the old and new clock are skipped.
    d->state.clock = QDateTime(local.date(), local.time(), Qt::UTC);
    d->state.gmt_offset = gmt_offset_seconds;
    d->state.time_zone = time_zone;
    for (RouterRecord &entry : d->state.items[path_scheduler])
        d->state.plan(entry);
}

QDateTime RouterSim::clock() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.clock;
}

void RouterSim::set_user_policy(const QStringList &policy)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.user_policy = policy;
}

void RouterSim::advance_clock(qint64 seconds)
{
    QMutexLocker lock(&d->state.mutex);
    // Every scheduler entry due within the advance runs, in the order it falls due.
    d->state.advance_locked(d->state.clock.addSecs(seconds));
}

void RouterSim::restart(qint64 seconds_down)
{
    // Open connections are aborted on the simulator's thread before the boot, as a reboot would
    // drop them. Without a started server only the boot happens.
    if (d->server)
        QMetaObject::invokeMethod(
            d->server,
            [server = d->server] {
                for (QObject *child : server->children())
                    if (auto *connection = dynamic_cast<SimConnection *>(child))
                        connection->drop();
            },
            Qt::BlockingQueuedConnection);
    QMutexLocker lock(&d->state.mutex);
    d->state.boot_locked(seconds_down);
}

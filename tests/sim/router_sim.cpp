#include "router_sim.h"

#include "tls_material.h"
#include "wire.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <optional>

using wire::Sentence;

namespace {

const QString path_interfaces = QStringLiteral("/interface/wireguard");
const QString path_peers = QStringLiteral("/interface/wireguard/peers");
const QString path_addresses = QStringLiteral("/ip/address");
const QString path_cloud = QStringLiteral("/ip/cloud");
const QStringList known_paths = {path_interfaces, path_peers, path_addresses, path_cloud};

const QString msg_no_command = QStringLiteral("no such command or directory");
const QString msg_no_item = QStringLiteral("no such item");
const QString msg_bad_login = QStringLiteral("invalid user name or password (6)");
const QString msg_not_logged_in = QStringLiteral("not logged in");
const QString msg_duplicate = QStringLiteral("entry already exists");
const QString msg_no_interface = QStringLiteral("input does not match any value of interface");

QByteArray word(const QString &text) { return text.toUtf8(); }
QByteArray attribute(const QString &name, const QString &value) { return word(QLatin1Char('=') + name + QLatin1Char('=') + value); }

Sentence trap(const QString &message) { return {"!trap", attribute(QStringLiteral("message"), message)}; }

// What a web server says when the client has the wrong port.
const QByteArray http_error = QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n\r\n");

// One item of an endless reply: about the size of a peer with a long comment.
const Sentence endless_item{"!re", attribute(QStringLiteral("comment"), QString(1000, QLatin1Char('x')))};

// What a connection does with the reply to one command.
struct Reply {
    enum class Fault { None, Stall, Garbage, Oversized, ControlByte, DropBeforeReply, CutWord, Endless };
    QList<Sentence> sentences;
    Fault fault = Fault::None;
    int fatal_after = -1; // send !fatal after this many sentences, then close
    QString fatal_reason;
    int drip_ms = 0;
};

Reply answer(QList<Sentence> sentences)
{
    Reply reply;
    reply.sentences = std::move(sentences);
    return reply;
}

Reply trap_reply(const QString &message) { return answer({trap(message), {"!done"}}); }

// A switch armed for one command: the command's name, or empty for any.
using Trigger = std::optional<QString>;

// Disarms `trigger` when it waits for `name` or for any command; says whether it fired.
bool fire(Trigger &trigger, const QString &name)
{
    if (!trigger || (!trigger->isEmpty() && *trigger != name))
        return false;
    trigger.reset();
    return true;
}

struct FatalSwitch {
    QString reason;
    QString command; // empty: the next print
    int passing = 0; // matching commands still to answer in full
};

// One client's login state.
struct Session {
    bool logged_in = false;
    QByteArray challenge;
};

// A command sentence taken apart.
struct Command {
    QString name;
    QList<QPair<QString, QString>> attributes; // =name=value, in order
    QList<QPair<QString, QString>> equalities; // ?name=value
    std::optional<QByteArray> tag;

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

Command parse_command(const Sentence &words)
{
    Command c;
    c.name = QString::fromUtf8(words.value(0));
    for (int i = 1; i < words.size(); ++i) {
        const QByteArray &w = words[i];
        QByteArray name, value;
        if (wire::split_attribute(w, &name, &value)) {
            c.attributes.append({QString::fromUtf8(name), QString::fromUtf8(value)});
        } else if (w.startsWith(".tag=")) {
            c.tag = w.mid(5);
        } else if (w.startsWith('?')) {
            // Only plain equality ("?name=value" or "?=name=value"); the
            // operators (?-name, ?<name=, ?#...) are ignored.
            QByteArray query = w.mid(1);
            if (query.startsWith('='))
                query = query.mid(1);
            const int eq = query.indexOf('=');
            if (eq > 0 && !QByteArray("<>-#").contains(query.at(0)))
                c.equalities.append({QString::fromUtf8(query.left(eq)), QString::fromUtf8(query.mid(eq + 1))});
        }
    }
    return c;
}

// The router's data and switches, shared by the owner's thread and the
// simulator's thread.
class SimState {
public:
    explicit SimState(const RouterSim::Options &options) : options(options), empty_reply(options.empty_reply) {}

    const RouterSim::Options options;
    QSslConfiguration ssl; // fixed before the server starts

    Reply execute(Session &session, const Sentence &words);
    // Counts one reply sentence against drop_connection_after. `send` says
    // whether to send it, the result whether to close after it.
    bool count_sentence(bool *send);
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
    bool take_garbage_on_connect()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(garbage_on_connect, false);
    }

    mutable QMutex mutex;
    QMap<QString, QList<RouterRecord>> items;
    quint64 next_id = 1;
    QList<QStringList> received;
    int connections = 0;
    int closed = 0;
    bool empty_reply;
    std::optional<QString> refuse_add;
    int drop_after = -1;
    QString drop_before_command;
    Trigger stall;
    Trigger garbage;
    Trigger oversized;
    Trigger control_byte;
    Trigger cut_word;
    Trigger endless;
    std::optional<FatalSwitch> fatal;
    Trigger drip;
    int drip_ms = 0;
    bool garbage_on_connect = false;

    // Callers hold the mutex.
    QString add_locked(const QString &path, RouterRecord record)
    {
        const QString id = QStringLiteral("*%1").arg(next_id++, 0, 16).toUpper();
        record.insert(QStringLiteral(".id"), id);
        items[path].append(record);
        return id;
    }

private:
    Reply login(Session &session, const Command &command);
    Reply print(const QString &path, const Command &command);
    Reply add(const QString &path, const Command &command);
    Reply set(const QString &path, const Command &command);
    Reply remove(const QString &path, const Command &command);
    int index_of(const QString &path, const QString &id) const;
    std::optional<QString> peer_conflict(const RouterRecord &peer, const QString &own_id) const;
};

Reply SimState::execute(Session &session, const Sentence &words)
{
    QMutexLocker lock(&mutex);
    const Command command = parse_command(words);
    if (session.logged_in && command.name != QLatin1String("/login")) {
        QStringList text;
        for (const QByteArray &w : words)
            text.append(QString::fromUtf8(w));
        received.append(text);
    }

    // Faults of a server that is not a working router: the command is not applied.
    Reply reply;
    if (fire(stall, command.name))
        reply.fault = Reply::Fault::Stall;
    else if (fire(garbage, command.name))
        reply.fault = Reply::Fault::Garbage;
    else if (fire(oversized, command.name))
        reply.fault = Reply::Fault::Oversized;
    else if (fire(control_byte, command.name))
        reply.fault = Reply::Fault::ControlByte;
    if (reply.fault != Reply::Fault::None)
        return reply;

    const int slash = command.name.lastIndexOf(QLatin1Char('/'));
    const QString path = command.name.left(slash);
    const QString verb = command.name.mid(slash + 1);
    bool printed = false;
    if (fire(endless, command.name)) {
        reply.fault = Reply::Fault::Endless;
        reply.sentences = {endless_item};
    } else if (command.name == QLatin1String("/login")) {
        reply = login(session, command);
    } else if (!session.logged_in) {
        reply = trap_reply(msg_not_logged_in);
    } else if (command.name == QLatin1String("/quit")) {
        reply.fatal_after = 0;
        reply.fatal_reason = QStringLiteral("session terminated on request");
    } else if (!known_paths.contains(path)) {
        reply = trap_reply(msg_no_command);
    } else if (verb == QLatin1String("print")) {
        reply = print(path, command);
        printed = true;
    } else if (path == path_cloud) {
        reply = trap_reply(msg_no_command); // a settings menu: nothing to add or remove
    } else if (verb == QLatin1String("add")) {
        reply = add(path, command);
    } else if (verb == QLatin1String("set")) {
        reply = set(path, command);
    } else if (verb == QLatin1String("remove")) {
        reply = remove(path, command);
    } else {
        reply = trap_reply(msg_no_command);
    }

    if (fatal && (fatal->command.isEmpty() ? printed : fatal->command == command.name)
        && fatal->passing-- == 0) {
        // After the first item of a print, in place of any other reply.
        const bool items = reply.sentences.value(0).value(0) == "!re";
        reply.fatal_after = items ? 1 : 0;
        reply.fatal_reason = std::exchange(fatal, std::nullopt)->reason;
    }
    if (!drop_before_command.isEmpty() && command.name == drop_before_command) {
        drop_before_command.clear();
        reply.sentences.clear();
        reply.fault = Reply::Fault::DropBeforeReply;
    } else if (fire(cut_word, command.name)) {
        reply.fault = Reply::Fault::CutWord;
    }
    if (command.tag) {
        for (Sentence &s : reply.sentences)
            s.append(".tag=" + *command.tag);
    }
    if (fire(drip, command.name))
        reply.drip_ms = std::exchange(drip_ms, 0);
    return reply;
}

Reply SimState::login(Session &session, const Command &command)
{
    const QString name = command.value(QStringLiteral("name"));
    if (options.challenge_login) {
        // Before 6.43 a /login without a response gets a challenge, whatever
        // else it carries: the name and password of the later login are ignored.
        if (!command.has(QStringLiteral("response"))) {
            session.challenge.resize(16);
            for (char &c : session.challenge)
                c = char(QRandomGenerator::global()->bounded(256));
            return answer({{"!done", attribute(QStringLiteral("ret"), QString::fromLatin1(session.challenge.toHex()))}});
        }
        const QByteArray expected =
            "00"
            + QCryptographicHash::hash('\0' + options.password.toUtf8() + session.challenge, QCryptographicHash::Md5)
                  .toHex();
        session.logged_in = !session.challenge.isEmpty() && name == options.user
                            && command.value(QStringLiteral("response")).toLatin1().toLower() == expected;
        session.challenge.clear();
    } else {
        session.logged_in = name == options.user && command.has(QStringLiteral("password"))
                            && command.value(QStringLiteral("password")) == options.password;
    }
    return session.logged_in ? answer({{"!done"}}) : trap_reply(msg_bad_login);
}

Reply SimState::print(const QString &path, const Command &command)
{
    const bool every_attribute = !command.has(QStringLiteral(".proplist"));
    const QStringList proplist =
        command.value(QStringLiteral(".proplist")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString id_key = QStringLiteral(".id");
    Reply reply;
    for (const RouterRecord &record : items.value(path)) {
        bool match = true;
        for (const auto &eq : command.equalities)
            match = match && record.contains(eq.first) && record.value(eq.first) == eq.second;
        if (!match)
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
        if (id != record.cend())
            put(id);
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            if (it != id)
                put(it);
        reply.sentences.append(std::move(sentence));
    }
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

// Why a peer cannot be stored as it is: its interface does not exist, or
// another peer (any interface) has its public key.
std::optional<QString> SimState::peer_conflict(const RouterRecord &peer, const QString &own_id) const
{
    const QString iface = peer.value(QStringLiteral("interface"));
    bool iface_found = false;
    for (const RouterRecord &i : items[path_interfaces])
        iface_found = iface_found || i.value(QStringLiteral("name")) == iface;
    if (!iface_found)
        return msg_no_interface;
    const QString key = peer.value(QStringLiteral("public-key"));
    for (const RouterRecord &other : items[path_peers])
        if (other.value(QStringLiteral(".id")) != own_id && !key.isEmpty()
            && other.value(QStringLiteral("public-key")) == key)
            return msg_duplicate;
    return std::nullopt;
}

Reply SimState::add(const QString &path, const Command &command)
{
    if (refuse_add)
        return trap_reply(*std::exchange(refuse_add, std::nullopt));
    RouterRecord record;
    for (const auto &a : command.attributes)
        if (a.first != QLatin1String(".id"))
            record.insert(a.first, a.second);
    if (path == path_peers) {
        if (const auto conflict = peer_conflict(record, QString()))
            return trap_reply(*conflict);
    }
    return answer({{"!done", attribute(QStringLiteral("ret"), add_locked(path, record))}});
}

Reply SimState::set(const QString &path, const Command &command)
{
    const int index = index_of(path, command.value(QStringLiteral(".id")));
    if (index < 0)
        return trap_reply(msg_no_item);
    RouterRecord record = items[path][index];
    for (const auto &a : command.attributes)
        if (a.first != QLatin1String(".id"))
            record.insert(a.first, a.second);
    if (path == path_peers) {
        if (const auto conflict = peer_conflict(record, record.value(QStringLiteral(".id"))))
            return trap_reply(*conflict);
    }
    items[path][index] = record;
    return answer({{"!done"}});
}

Reply SimState::remove(const QString &path, const Command &command)
{
    // RouterOS takes a comma-separated list and removes nothing if any is missing.
    QStringList ids = command.value(QStringLiteral(".id")).split(QLatin1Char(','));
    ids.removeDuplicates();
    for (const QString &id : ids)
        if (index_of(path, id) < 0)
            return trap_reply(msg_no_item);
    for (const QString &id : ids)
        items[path].removeAt(index_of(path, id));
    return answer({{"!done"}});
}

bool SimState::count_sentence(bool *send)
{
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

// One client connection, in the simulator's thread.
class SimConnection : public QObject {
public:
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
        connect(&drip_timer, &QTimer::timeout, this, &SimConnection::drip);
        connect(socket, &QSslSocket::bytesWritten, this, &SimConnection::stream);
    }

    // An answer in place of the handshake: bytes, then the close.
    void refuse()
    {
        write(http_error);
        close();
    }

private:
    void on_ready_read()
    {
        const QByteArray bytes = socket->readAll();
        if (stalled || closing || !endless_bytes.isEmpty())
            return;
        reader.feed(bytes);
        Sentence sentence;
        QString error;
        for (;;) {
            const auto status = reader.next(&sentence, &error);
            if (status == wire::SentenceReader::Status::NeedMore)
                return;
            if (status == wire::SentenceReader::Status::Error) {
                close();
                return;
            }
            perform(state->execute(session, sentence));
            if (stalled || closing)
                return;
        }
    }

    void perform(const Reply &reply)
    {
        switch (reply.fault) {
        case Reply::Fault::Stall:
            stalled = true;
            return;
        case Reply::Fault::Garbage:
            write(http_error);
            close();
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
            endless_bytes = wire::encode_sentence(reply.sentences.value(0));
            stream();
            return;
        case Reply::Fault::None:
            break;
        }
        dripping = reply.drip_ms > 0;
        if (dripping)
            drip_timer.setInterval(reply.drip_ms);
        for (int i = 0; i < reply.sentences.size() && !closing; ++i) {
            if (i == reply.fatal_after)
                break;
            send(reply.sentences[i]);
        }
        if (reply.fatal_after >= 0 && !closing) {
            send({"!fatal", word(reply.fatal_reason)});
            close();
        }
        dripping = false;
    }

    // Keeps about a megabyte queued, so the endless reply goes as fast as the
    // client reads and the simulator's own memory stays flat.
    void stream()
    {
        while (!endless_bytes.isEmpty() && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < 1024 * 1024)
            socket->write(endless_bytes);
    }

    void send(const Sentence &sentence)
    {
        bool send_it = false;
        const bool close_after = state->count_sentence(&send_it);
        if (send_it)
            write(wire::encode_sentence(sentence));
        if (close_after || !send_it)
            close();
    }

    void write(const QByteArray &bytes)
    {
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
            socket->write(drip_queue.left(1));
            drip_queue.remove(0, 1);
        }
        if (drip_queue.isEmpty()) {
            drip_timer.stop();
            if (closing)
                socket->disconnectFromHost();
        }
    }

    // Later input is ignored; the socket closes once pending output is out.
    void close()
    {
        closing = true;
        if (drip_queue.isEmpty())
            socket->disconnectFromHost();
    }

    SimState *state;
    QSslSocket *socket;
    wire::SentenceReader reader;
    Session session;
    QTimer drip_timer;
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
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        state->count_connection();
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
    Q_INIT_RESOURCE(demo);
    d->thread.setObjectName(QStringLiteral("routeros-sim"));
}

RouterSim::~RouterSim()
{
    if (d->server)
        d->server->deleteLater(); // runs in the simulator's thread as it winds down
    d->thread.quit();
    d->thread.wait();
}

bool RouterSim::start()
{
    QMutexLocker lock(&d->state.mutex);
    if (d->server)
        return true;
    const Options &options = d->state.options;
    if (options.transport != Transport::Plain) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (options.transport == Transport::Tls) {
            SelfSigned identity;
            if (!make_self_signed(options.certificate_host, &identity, &d->error))
                return false;
            ssl.setLocalCertificate(identity.certificate);
            ssl.setPrivateKey(identity.key);
            ssl.setProtocol(QSsl::TlsV1_2OrLater);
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
        d->state.ssl = ssl;
    }

    auto *server = new SimServer(&d->state);
    server->moveToThread(&d->thread);
    d->thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        server,
        [&] {
            listening = server->listen(QHostAddress::LocalHost, options.port);
            d->error = server->errorString();
            d->port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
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
    if (!doc.isObject())
        return fail(parse_error.error != QJsonParseError::NoError ? parse_error.errorString()
                                                                   : QStringLiteral("not a JSON object"));
    QMap<QString, QList<RouterRecord>> content;
    const QJsonObject root = doc.object();
    for (auto path = root.begin(); path != root.end(); ++path) {
        if (!known_paths.contains(path.key()))
            return fail(QStringLiteral("unknown path %1 (known: %2)").arg(path.key(), known_paths.join(QStringLiteral(", "))));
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
    d->state.items.clear();
    for (auto it = content.cbegin(); it != content.cend(); ++it)
        for (const RouterRecord &record : it.value())
            d->state.add_locked(it.key(), record);
    return true;
}

void RouterSim::load_demo()
{
    QString error;
    if (!load_fixture(QStringLiteral(":/routeros_sim/demo.json"), &error))
        qFatal("built-in demo fixture: %s", qPrintable(error));
}

QString RouterSim::add_item(const QString &path, const RouterRecord &attributes)
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.add_locked(path, attributes);
}

QList<RouterRecord> RouterSim::items(const QString &path) const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.items.value(path);
}

void RouterSim::clear_items(const QString &path)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.items.remove(path);
}

QList<QStringList> RouterSim::received() const
{
    QMutexLocker lock(&d->state.mutex);
    return d->state.received;
}

void RouterSim::clear_received()
{
    QMutexLocker lock(&d->state.mutex);
    d->state.received.clear();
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

void RouterSim::refuse_next_add(const QString &message)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.refuse_add = message;
}

void RouterSim::drop_connection_after(int reply_sentences)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.drop_after = reply_sentences;
}

void RouterSim::drop_before_reply_to_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.drop_before_command = command;
}

void RouterSim::stall_next_reply(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.stall = command;
}

void RouterSim::send_garbage_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.garbage = command;
}

void RouterSim::send_oversized_length_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.oversized = command;
}

void RouterSim::send_control_byte_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.control_byte = command;
}

void RouterSim::cut_word_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.cut_word = command;
}

void RouterSim::endless_reply_next(const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.endless = command;
}

void RouterSim::fatal_next(const QString &reason, const QString &command, int passing)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.fatal = FatalSwitch{reason, command, passing};
}

void RouterSim::drip_next_reply(int ms_per_byte, const QString &command)
{
    QMutexLocker lock(&d->state.mutex);
    d->state.drip = command;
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

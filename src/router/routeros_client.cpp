#include "routeros_client.h"

#include "wire.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <netdb.h>
#include <sys/socket.h>

namespace {

// The cap (Timeouts::reply_bytes) bounds the memory a reply takes. A byte
// received is held up to three times: raw until its sentence is decoded, then
// as up to two bytes of UTF-16 text in the records kept. Each decoded word
// costs a fixed amount more, so a flood of tiny words reaches the cap as
// surely as a few huge ones.
constexpr qint64 byte_cost = 3;
constexpr qint64 word_cost = 64;
constexpr qint64 read_chunk = 64 * 1024;
// A socket wait is cut into slices this long, so that a cancel ends it at once.
constexpr int wait_slice_ms = 50;

// This thread's innermost ApiPool::CancelScope.
thread_local ApiPool::CancelScope *cancel_scope = nullptr;

bool cancel_requested()
{
    if (!cancel_scope || !cancel_scope->flag->exchange(false))
        return false;
    cancel_scope->cancelled = true;
    return true;
}

int remaining_ms(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// The router's own words quoted as a bytes literal, b'...': its control
// characters escaped, so a message cannot break a line or pass for ours.
QString bytes_literal(const QByteArray &bytes)
{
    const char quote = (bytes.contains('\'') && !bytes.contains('"')) ? '"' : '\'';
    QString out = QStringLiteral("b") + QLatin1Char(quote);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == quote || c == '\\') {
            out += QLatin1Char('\\');
            out += QLatin1Char(c);
        } else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (byte < 0x20 || byte >= 0x7F)
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out + QLatin1Char(quote);
}

// The first bytes of an unexpected word, in hex: enough to tell an HTTP or
// TLS peer apart, and never a quote that could pass for a router message.
QString hex_start(const QByteArray &word)
{
    return QString::fromLatin1(word.left(8).toHex(' '));
}

// Socket failures in the system's own wording.
QString socket_error_text(const QAbstractSocket &socket)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Name or service not known");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Connection timed out");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Connection closed by the router");
    case QAbstractSocket::NetworkError: {
        const QString text = socket.errorString();
        if (text.contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive))
            return QStringLiteral("Network is unreachable");
        if (text.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive))
            return QStringLiteral("No route to host");
        return text;
    }
    default:
        return socket.errorString();
    }
}

// Name resolution has its own bound: getaddrinfo runs in a detached thread and
// is abandoned when the deadline passes (the thread only touches its own
// shared state, so it may finish whenever it likes).
QList<QHostAddress> resolve(const QString &host, const QDeadlineTimer &deadline)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        return {literal};

    struct Lookup {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        int status = 0;
        QList<QHostAddress> addresses;
    };
    auto lookup = std::make_shared<Lookup>();
    const QByteArray name = QUrl::toAce(host);
    if (name.isEmpty())
        throw RouterError(QStringLiteral("Name or service not known: ") + host, RouterError::Kind::Failed, FailureCause::Unreachable);
    std::thread resolver;
    try {
        resolver = std::thread([lookup, name] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *result = nullptr;
            const int status = getaddrinfo(name.constData(), nullptr, &hints, &result);
            QList<QHostAddress> addresses;
            for (const addrinfo *entry = result; entry; entry = entry->ai_next) {
                const QHostAddress address(entry->ai_addr);
                if (!address.isNull() && !addresses.contains(address))
                    addresses.append(address);
            }
            if (result)
                freeaddrinfo(result);
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->status = status;
            lookup->addresses = addresses;
            lookup->done = true;
            lookup->done_cv.notify_all();
        });
    } catch (const std::system_error &error) {
        throw RouterError(QStringLiteral("Name resolution of %1 failed: %2")
                              .arg(host, QString::fromLocal8Bit(error.what())),
                          RouterError::Kind::Failed, FailureCause::Unreachable);
    }
    resolver.detach();

    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->done_cv.wait_for(lock, std::chrono::milliseconds(remaining_ms(deadline)),
                                  [&lookup] { return lookup->done; }))
        throw RouterError(QStringLiteral("Name resolution of %1 timed out").arg(host), RouterError::Kind::Failed,
                          FailureCause::TimedOut);
    if (lookup->status != 0 || lookup->addresses.isEmpty()) {
        const QString reason = lookup->status != 0
                                   ? QString::fromLocal8Bit(gai_strerror(lookup->status))
                                   : QStringLiteral("Name or service not known");
        throw RouterError(reason + QStringLiteral(": ") + host, RouterError::Kind::Failed, FailureCause::Unreachable);
    }
    return lookup->addresses;
}

// A router's refusal, its message quoted as a bytes literal.
QString trap_text(const RouterRecord &trap)
{
    QString text = QStringLiteral("The router refused the command: ")
                   + bytes_literal(trap.value(QStringLiteral("message")).toUtf8());
    if (trap.contains(QStringLiteral("category")))
        text += QStringLiteral(" (category %1)").arg(trap.value(QStringLiteral("category")));
    return text;
}

// The words of a !fatal, the router's reason for ending the session; none
// for another sentence.
QString fatal_reason(const wire::Sentence &received)
{
    if (received.value(0) != "!fatal")
        return QString();
    QStringList words;
    for (int i = 1; i < received.size(); ++i)
        words << QString::fromUtf8(received.at(i));
    return words.join(QLatin1Char(' '));
}

// The failure of a refused command: the router's message is matched here,
// once, for what the program acts on.
FailureReason refusal(const QString &trap, const QString &message)
{
    static const QRegularExpression unknown(QStringLiteral("unknown parameter ([^\\s']+)"));
    FailureReason reason{FailureCause::Refused, trap, message};
    const QRegularExpressionMatch parameter = unknown.match(message);
    if (message.startsWith(QLatin1String("no such command"))) {
        reason.kind = FailureKind::UnknownCommand;
    } else if (parameter.hasMatch()) {
        reason.kind = FailureKind::UnknownParameter;
        reason.parameter = parameter.captured(1);
    }
    return reason;
}

QString tls_error_text(const QSslSocket &socket)
{
    QStringList reasons;
    for (const QSslError &error : socket.sslHandshakeErrors())
        reasons << error.errorString();
    if (reasons.isEmpty())
        reasons << (socket.error() == QAbstractSocket::SslHandshakeFailedError
                        ? socket.errorString()
                        : socket_error_text(socket));
    return QStringLiteral("TLS handshake failed: ") + reasons.join(QStringLiteral("; "));
}

} // namespace

std::optional<ReplySentence> read_reply_sentence(const wire::Sentence &received,
                                                const QByteArray &tag, QString *error,
                                                QHash<QByteArray, QString> *names)
{
    if (received.isEmpty()) {
        *error = QStringLiteral("invalid api reply: an empty sentence");
        return std::nullopt;
    }
    const QByteArray &type = received.first();
    if (type == "!fatal") {
        // The router ends the session: the reason is a bare word.
        QByteArray reason = received.value(1);
        for (int i = 2; i < received.size(); ++i)
            reason += ' ' + received.at(i);
        *error = QStringLiteral("The router ended the session (!fatal): ") + bytes_literal(reason);
        return std::nullopt;
    }
    if (type != "!re" && type != "!done" && type != "!trap" && type != "!empty") {
        *error = QStringLiteral("invalid api reply: unknown reply word (%1)").arg(hex_start(type));
        return std::nullopt;
    }
    ReplySentence sentence{type, {}};
    QHash<QByteArray, QString> own_names;
    QHash<QByteArray, QString> &shared = names ? *names : own_names;
    int tags = 0; // every tag word must name this command, and one must be there
    bool foreign = false;
    const auto note_tag = [&](const QByteArray &reply_tag) {
        foreign = foreign || reply_tag != tag;
        ++tags;
    };
    for (int i = 1; i < received.size(); ++i) {
        const QByteArray &word = received.at(i);
        QByteArray name, value;
        if (wire::split_attribute(word, &name, &value)) {
            // RouterOS writes the tag as ".tag=X"; "=.tag=X" is read the same way.
            if (name == ".tag") {
                note_tag(value);
                continue;
            }
            auto known = shared.constFind(name);
            if (known == shared.constEnd())
                known = shared.insert(name, QString::fromUtf8(name));
            sentence.attributes.insert(*known, QString::fromUtf8(value));
        } else if (word.startsWith(".tag=")) {
            note_tag(word.mid(5));
        } else if (!word.startsWith('.')) {
            *error = QStringLiteral("invalid api reply: a word that is not an attribute (%1)")
                         .arg(hex_start(word));
            return std::nullopt;
        }
    }
    if (tags == 0 || foreign) {
        *error = QStringLiteral("invalid api reply: a reply sentence for another command");
        return std::nullopt;
    }
    return sentence;
}

struct ApiPool::Impl {
    ConnectionData data;
    std::unique_ptr<QSslSocket> socket;
    wire::SentenceReader reader{wire::SentenceReader::Expect::Replies};
    quint64 last_tag = 0;
    // The user action under way (ApiPool::Action): the time its commands may
    // still take, the deadline of the command under way, and the failure of
    // a reconnection inside it, which ends every later command. The window
    // opens an action on its own thread while the router's thread may be
    // running a command of a status refresh: what both threads touch is
    // atomic or under action_mutex.
    std::atomic<int> action_depth{0};
    std::atomic<qint64> action_left_ms{0};
    QDeadlineTimer action_deadline{QDeadlineTimer::Forever}; // the router's thread only
    std::mutex action_mutex;
    FailureReason action_failure; // its detail is null while none failed
    bool peer_names_refused = false;
    bool client_fields_refused = false;
    int sentence_wait_ms = 0; // how long each sentence of the reply under way may take

    QDeadlineTimer bounded(int ms) const { return qMin(QDeadlineTimer(ms), action_deadline); }
    void drop();
    [[noreturn]] void fail(const QString &text, FailureCause cause);
    [[noreturn]] void fail(const FailureReason &reason);
    template <typename Wait>
    bool wait_for(const QDeadlineTimer &deadline, Wait wait);
    bool wait_connected(const QDeadlineTimer &deadline);
    bool usable();
    void connect_socket();
    void start_tls(const QDeadlineTimer &deadline);
    void login();
    void send(const wire::Sentence &sentence, const QDeadlineTimer &deadline);
    wire::Sentence read_sentence(const QDeadlineTimer &deadline, qint64 *budget);
    FailureReason read_failure(const QDeadlineTimer &deadline) const;
    QString too_large_text() const;
    // The words of a timeout on the time one user action may take.
    QString action_spent_text() const;
    Reply command(const QStringList &words, int sentence_ms, const QDeadlineTimer &overall);
    Reply exchange(const QStringList &words, int sentence_ms, const QDeadlineTimer &overall);
};

void ApiPool::Impl::drop()
{
    if (socket)
        socket->abort();
    socket.reset();
    reader = wire::SentenceReader(wire::SentenceReader::Expect::Replies);
}

// A failure of the stream itself: the socket cannot be trusted to carry the
// next reply in step, so it goes.
void ApiPool::Impl::fail(const QString &text, FailureCause cause)
{
    fail(FailureReason{cause, text, QString()});
}

void ApiPool::Impl::fail(const FailureReason &reason)
{
    drop();
    throw RouterError(reason.detail, RouterError::Kind::Failed, reason);
}

// Connected, encrypted when it should be, and with nothing unread: bytes that
// arrive between commands (a !fatal before the router hangs up) mean the
// stream is out of step. The zero-time wait lets the socket notice a close by
// the peer that happened while it was idle.
// One of the socket's blocking waits (`wait` takes the milliseconds), in
// slices until it is met, fails or `deadline` passes; a cancel between two
// slices fails the command. A slice that ran out leaves the socket as it was.
template <typename Wait>
bool ApiPool::Impl::wait_for(const QDeadlineTimer &deadline, Wait wait)
{
    for (;;) {
        if (cancel_requested())
            fail(QStringLiteral("cancelled"), FailureCause::Cancelled);
        const int left = remaining_ms(deadline);
        if (wait(qMin(left, wait_slice_ms)))
            return true;
        // A slice can end with no error set at all (a TLS handshake slower
        // than a slice, on a loaded machine): only a real error ends the wait
        // before its deadline.
        const QAbstractSocket::SocketError error = socket->error();
        if (left <= wait_slice_ms || socket->state() == QAbstractSocket::UnconnectedState
            || (error != QAbstractSocket::SocketTimeoutError && error != QAbstractSocket::UnknownSocketError))
            return false;
    }
}

// A connection attempt cannot be waited for in slices (a waitForConnected that
// runs out abandons it), so it is waited for in a local event loop that looks
// at the cancel and the deadline between events.
bool ApiPool::Impl::wait_connected(const QDeadlineTimer &deadline)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(socket.get(), &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&loop, &deadline] {
        if ((cancel_scope && *cancel_scope->flag) || deadline.hasExpired())
            loop.quit();
    });
    tick.start(wait_slice_ms);
    if (socket->state() != QAbstractSocket::ConnectedState
        && socket->state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (cancel_requested())
        fail(QStringLiteral("cancelled"), FailureCause::Cancelled);
    // Gives a connection still pending the socket's own time-out and its text.
    return socket->waitForConnected(0);
}

bool ApiPool::Impl::usable()
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (socket->bytesAvailable() == 0 && reader.pending() == 0)
        socket->waitForReadyRead(0);
    return socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0
           && reader.pending() == 0 && (!data.use_ssl || socket->isEncrypted());
}

void ApiPool::Impl::connect_socket()
{
    drop();
    const QDeadlineTimer deadline = bounded(data.timeouts.connect_ms);
    const QList<QHostAddress> addresses = resolve(data.host, deadline);
    QString error;
    FailureCause cause = FailureCause::Unreachable;
    for (const QHostAddress &address : addresses) {
        socket = std::make_unique<QSslSocket>();
        socket->connectToHost(address, data.port);
        if (wait_connected(deadline))
            break;
        error = socket_error_text(*socket);
        cause = socket->error() == QAbstractSocket::SocketTimeoutError ? FailureCause::TimedOut
                                                                        : FailureCause::Unreachable;
        drop();
        if (deadline.hasExpired())
            break;
    }
    if (!socket)
        fail(error, cause);
    if (data.use_ssl)
        start_tls(bounded(data.timeouts.handshake_ms));
}

void ApiPool::Impl::start_tls(const QDeadlineTimer &deadline)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    if (data.ssl_verify) {
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    } else {
        // A router whose api-ssl service has no certificate offers only
        // anonymous Diffie-Hellman suites (TLS 1.2), which Qt leaves out unless
        // asked; they go last, and only ever without verification. ALL rather
        // than DEFAULT: DEFAULT deletes aNULL for good, whatever follows it.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setBackendConfigurationOption(QByteArrayLiteral("CipherString"),
                                             QStringLiteral("ALL:!eNULL:+aNULL:@SECLEVEL=0"));
    }
    socket->setSslConfiguration(config);
    socket->setPeerVerifyName(data.host);
    // A pinned certificate needs no other trust (the usual router certificate
    // is self-signed): exactly that one is let through.
    const auto pinned = [this] {
        return !data.pinned_sha256.isEmpty()
               && certificate_fingerprint(socket->peerCertificate()) == data.pinned_sha256;
    };
    if (!data.pinned_sha256.isEmpty())
        QObject::connect(socket.get(), QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors),
                         socket.get(), [this, pinned] {
            if (pinned())
                socket->ignoreSslErrors();
        });
    socket->startClientEncryption();
    const bool encrypted =
        wait_for(deadline, [this](int ms) { return socket->waitForEncrypted(ms); });
    if (!data.pinned_sha256.isEmpty() && (encrypted || !socket->peerCertificate().isNull())
        && !pinned()) {
        const QSslCertificate presented = socket->peerCertificate();
        fail(FailureReason{FailureCause::Tls,
                           QStringLiteral("TLS handshake failed: the router's certificate is not the one "
                                          "trusted for %1:%2 (trusted SHA-256 %3, presented %4)")
                               .arg(data.host)
                               .arg(data.port)
                               .arg(data.pinned_sha256,
                                    presented.isNull() ? QStringLiteral("none")
                                                       : certificate_fingerprint(presented)),
                           QString(), FailureKind::Untrusted, QString()});
    }
    if (encrypted)
        return;
    if (socket->error() == QAbstractSocket::SocketTimeoutError)
        fail(QStringLiteral("TLS handshake timed out"), FailureCause::TimedOut);
    // Errors about the certificate itself: the handshake would go on with it trusted.
    const FailureKind kind = socket->sslHandshakeErrors().isEmpty() ? FailureKind::Plain : FailureKind::Untrusted;
    fail(FailureReason{FailureCause::Tls, tls_error_text(*socket), QString(), kind, QString()});
}

// Plain-text login first, on either transport: RouterOS 6.43 and later take
// it (inside TLS on api-ssl). A router from before 6.43 answers with a
// challenge instead, which gets the MD5 response.
void ApiPool::Impl::login()
{
    const QDeadlineTimer deadline = bounded(data.timeouts.handshake_ms);
    const int sentence_ms = data.timeouts.handshake_ms;
    const QString name = QStringLiteral("=name=") + data.username;
    const Reply first = command(
        {QStringLiteral("/login"), name, QStringLiteral("=password=") + data.password},
        sentence_ms, deadline);
    const QString challenge_hex = first.done.value(QStringLiteral("ret"));
    if (challenge_hex.isEmpty())
        return;
    const QByteArray challenge = QByteArray::fromHex(challenge_hex.toLatin1());
    if (challenge.isEmpty())
        fail(QStringLiteral("invalid api reply: a login challenge that is not hex"), FailureCause::Protocol);
    const QByteArray response = wire::login_response(data.password.toUtf8(), challenge);
    command({QStringLiteral("/login"), name,
             QStringLiteral("=response=") + QString::fromLatin1(response)},
            sentence_ms, deadline);
}

void ApiPool::Impl::send(const wire::Sentence &sentence, const QDeadlineTimer &deadline)
{
    const QByteArray bytes = wire::encode_sentence(sentence);
    if (socket->write(bytes) != bytes.size())
        fail(socket_error_text(*socket), FailureCause::Unreachable);
    while (socket->bytesToWrite() > 0 || socket->encryptedBytesToWrite() > 0) {
        if (deadline.hasExpired())
            fail(QStringLiteral("Sending to the router timed out"), FailureCause::TimedOut);
        if (!wait_for(deadline, [this](int ms) { return socket->waitForBytesWritten(ms); })) {
            if (socket->error() == QAbstractSocket::SocketTimeoutError)
                fail(QStringLiteral("Sending to the router timed out"), FailureCause::TimedOut);
            fail(socket_error_text(*socket), FailureCause::Unreachable);
        }
    }
}

FailureReason ApiPool::Impl::read_failure(const QDeadlineTimer &deadline) const
{
    const auto reason = [](FailureCause cause, const QString &text) { return FailureReason{cause, text, QString()}; };
    // A peer that hangs up inside a sentence has broken the framing: on a
    // fresh connection that is most likely a service other than the API.
    if (socket->state() != QAbstractSocket::ConnectedState && reader.mid_sentence())
        return reason(FailureCause::Protocol, QStringLiteral("invalid api reply: the connection closed inside a sentence"));
    if (socket->state() != QAbstractSocket::ConnectedState)
        return reason(FailureCause::Unreachable,
                      socket->error() == QAbstractSocket::RemoteHostClosedError
                          ? QStringLiteral("Connection closed by the router before the reply ended")
                          : socket_error_text(*socket));
    if (deadline.hasExpired() || socket->error() == QAbstractSocket::SocketTimeoutError)
        return reason(FailureCause::TimedOut, action_deadline.hasExpired()
                                                  ? action_spent_text()
                                                  : QStringLiteral("no reply within %1 s").arg(sentence_wait_ms / 1000.0));
    return reason(FailureCause::Unreachable, socket_error_text(*socket));
}

QString ApiPool::Impl::action_spent_text() const
{
    return QStringLiteral("the %1 s allowed for one action ran out").arg(data.timeouts.action_ms / 1000.0);
}

QString ApiPool::Impl::too_large_text() const
{
    return QStringLiteral("invalid api reply: the reply is over the memory cap of %1 MiB")
        .arg(data.timeouts.reply_bytes / (1024 * 1024));
}

// One sentence, which must be complete before `deadline` however its bytes
// trickle in; `budget` is what the rest of the reply may still cost.
wire::Sentence ApiPool::Impl::read_sentence(const QDeadlineTimer &deadline, qint64 *budget)
{
    wire::Sentence sentence;
    QString error;
    for (;;) {
        const qint64 words_before = reader.words_decoded();
        const wire::SentenceReader::Status status = reader.next(&sentence, &error);
        *budget -= (reader.words_decoded() - words_before) * word_cost;
        if (*budget < 0)
            fail(too_large_text(), FailureCause::Protocol);
        if (status == wire::SentenceReader::Status::Complete)
            return sentence;
        if (status == wire::SentenceReader::Status::Error)
            fail(error, FailureCause::Protocol);

        if (socket->bytesAvailable() == 0) {
            if (socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
                wait_for(deadline, [this](int ms) { return socket->waitForReadyRead(ms); });
            if (socket->bytesAvailable() == 0)
                fail(read_failure(deadline));
        }
        const QByteArray chunk = socket->read(qMin(socket->bytesAvailable(), read_chunk));
        *budget -= chunk.size() * byte_cost;
        if (*budget < 0)
            fail(too_large_text(), FailureCause::Protocol);
        reader.feed(chunk);
    }
}

// Sends one tagged command and reads its reply up to !done. Every reply
// sentence must carry the command's tag; anything else means the stream is
// not the one we think it is, and the socket is closed. A failure once the
// command is on its way is ReplyLost: the router may have applied it.
ApiPool::Reply ApiPool::Impl::command(const QStringList &words, int sentence_ms,
                                      const QDeadlineTimer &overall)
{
    try {
        return exchange(words, sentence_ms, overall);
    } catch (const RouterError &error) {
        if (error.kind() == RouterError::Kind::Refused)
            throw;
        throw RouterError(error.text(), RouterError::Kind::ReplyLost, error.reason());
    }
}

ApiPool::Reply ApiPool::Impl::exchange(const QStringList &words, int sentence_ms,
                                       const QDeadlineTimer &overall)
{
    const QByteArray tag = QByteArray::number(++last_tag);
    wire::Sentence sentence;
    for (const QString &word : words)
        sentence << word.toUtf8();
    sentence << QByteArrayLiteral(".tag=") + tag;
    sentence_wait_ms = sentence_ms;
    const auto sentence_deadline = [&] { return qMin(QDeadlineTimer(sentence_ms), overall); };
    send(sentence, sentence_deadline());

    Reply reply;
    qint64 budget = data.timeouts.reply_bytes;
    QString trap; // the text of the first !trap, if any
    QString trap_message; // its message as the router sent it
    // Every item of a print repeats the same attribute names: one shared copy
    // of each saves an allocation per attribute and a third of the memory.
    QHash<QByteArray, QString> names;
    for (;;) {
        wire::Sentence received;
        try {
            received = read_sentence(sentence_deadline(), &budget);
        } catch (const RouterError &) {
            // Some routers hang up right after the !trap of a failed login:
            // the trap says more than the close.
            if (!trap.isNull())
                throw RouterError(trap, RouterError::Kind::Refused, refusal(trap, trap_message));
            throw;
        }
        QString error;
        const std::optional<ReplySentence> sentence =
            read_reply_sentence(received, tag, &error, &names);
        if (!sentence)
            fail(FailureReason{FailureCause::Protocol, error, fatal_reason(received)});
        if (sentence->type == "!re") {
            reply.items.append(sentence->attributes);
        } else if (sentence->type == "!empty") {
            // RouterOS 7.18 and later: a print that found nothing.
        } else if (sentence->type == "!trap") {
            if (trap.isNull()) {
                trap = trap_text(sentence->attributes);
                trap_message = sentence->attributes.value(QStringLiteral("message"));
            }
        } else if (sentence->type == "!done") {
            reply.done = sentence->attributes;
            break;
        }
    }
    // The exchange itself went well: the socket stays in step and open.
    if (!trap.isNull())
        throw RouterError(trap, RouterError::Kind::Refused, refusal(trap, trap_message));
    return reply;
}

ApiPool::ApiPool(ConnectionData data) : d(std::make_unique<Impl>())
{
    d->data = std::move(data);
}

ApiPool::~ApiPool() = default;

void ApiPool::open()
{
    d->connect_socket();
    try {
        d->login();
    } catch (const RouterError &error) {
        d->drop();
        // A refused login is the credentials; a first reply that is not the
        // API's is another service on the port.
        FailureReason reason = error.reason();
        if (reason.cause == FailureCause::Refused)
            reason.cause = FailureCause::Credentials;
        else if (reason.cause == FailureCause::Protocol && reason.said.isEmpty())
            reason.cause = FailureCause::NotApi;
        throw RouterError(error.text(), error.kind(), reason);
    } catch (...) {
        d->drop();
        throw;
    }
}

QSslCertificate ApiPool::fetch_certificate(const QString &host, quint16 port,
                                           const Timeouts &timeouts)
{
    ApiPool pool(ConnectionData{host, QString(), QString(), port, true, false, timeouts, QString()});
    pool.d->connect_socket();
    const QSslCertificate certificate = pool.d->socket->peerCertificate();
    pool.d->drop();
    if (certificate.isNull())
        throw RouterError(QStringLiteral("The router presents no certificate (TLS without one)"),
                          RouterError::Kind::Failed, FailureCause::Tls);
    return certificate;
}

std::shared_ptr<RouterApi> ApiPool::get_api()
{
    return std::make_shared<RouterApi>(shared_from_this());
}

// A broken connection is replaced once, before the command is sent; a command
// already sent is never sent again, whatever happened to its reply.
ApiPool::Reply ApiPool::talk(const QStringList &words)
{
    const Action action(this);
    {
        std::unique_lock<std::mutex> lock(d->action_mutex);
        if (!d->action_failure.detail.isNull()) {
            const FailureReason failed = d->action_failure;
            lock.unlock();
            throw RouterError(failed.detail, RouterError::Kind::Failed, failed);
        }
    }
    if (cancel_scope && cancel_scope->cancelled && !std::exchange(cancel_scope->lookup_next, false))
        throw RouterError(QStringLiteral("cancelled"), RouterError::Kind::Failed, FailureCause::Cancelled);
    if (d->action_left_ms <= 0)
        throw RouterError(d->action_spent_text(), RouterError::Kind::Failed, FailureCause::TimedOut);
    // The action's clock runs only while this command does.
    struct Charge {
        Impl &d;
        QElapsedTimer took;
        explicit Charge(Impl &d) : d(d)
        {
            d.action_deadline = QDeadlineTimer(d.action_left_ms.load());
            took.start();
        }
        ~Charge()
        {
            d.action_left_ms -= took.elapsed();
            d.action_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
        }
    } const charge(*d);
    if (!d->usable()) {
        try {
            open();
        } catch (const RouterError &error) {
            // Whatever the login met, this command was never sent.
            const std::lock_guard<std::mutex> lock(d->action_mutex);
            d->action_failure = error.reason();
            d->action_failure.detail = error.text();
            throw RouterError(error.text(), RouterError::Kind::Failed, error.reason());
        }
    }
    const bool cancelled_before = cancel_scope && cancel_scope->cancelled;
    try {
        return d->command(words, d->data.timeouts.reply_ms, d->action_deadline);
    } catch (const RouterError &error) {
        const bool write = !words.value(0).endsWith(QLatin1String("/print"));
        if (cancel_scope && cancel_scope->cancelled && !cancelled_before && write
            && error.kind() == RouterError::Kind::ReplyLost)
            cancel_scope->lookup_next = true;
        throw;
    }
}

ApiPool::Action::Action(ApiPool *pool) : pool(pool)
{
    if (pool && pool->d->action_depth++ == 0) {
        pool->d->action_left_ms = pool->d->data.timeouts.action_ms;
        const std::lock_guard<std::mutex> lock(pool->d->action_mutex);
        pool->d->action_failure = FailureReason();
    }
}

ApiPool::Action::~Action()
{
    if (pool)
        --pool->d->action_depth;
}

ApiPool::CancelScope::CancelScope(std::atomic<bool> *flag) : flag(flag), outer(cancel_scope)
{
    cancel_scope = this;
}

ApiPool::CancelScope::~CancelScope()
{
    cancel_scope = outer;
}

bool ApiPool::peer_names_refused() const
{
    return d->peer_names_refused;
}

void ApiPool::refuse_peer_names()
{
    d->peer_names_refused = true;
}

bool ApiPool::client_fields_refused() const
{
    return d->client_fields_refused;
}

void ApiPool::refuse_client_fields()
{
    d->client_fields_refused = true;
}

RouterApi::RouterApi(std::shared_ptr<ApiPool> pool) : pool(std::move(pool)) {}

QString certificate_fingerprint(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

namespace {

QStringList command_words(const QString &command, const QString &id, const AttributeList &attrs)
{
    QStringList words{command};
    if (!id.isNull())
        words << QStringLiteral("=.id=") + id;
    for (const auto &attr : attrs)
        words << QLatin1Char('=') + attr.first + QLatin1Char('=') + attr.second;
    return words;
}

} // namespace

QList<RouterRecord> RouterApi::read_all(const QString &path)
{
    return pool->talk({path + QStringLiteral("/print")}).items;
}

ApiPool::Reply RouterApi::print(const QString &path, const QStringList &words)
{
    return pool->talk(QStringList{path + QStringLiteral("/print")} + words);
}

QString RouterApi::add(const QString &path, const AttributeList &attrs)
{
    const ApiPool::Reply reply =
        pool->talk(command_words(path + QStringLiteral("/add"), QString(), attrs));
    const QString id = reply.done.value(QStringLiteral("ret"));
    if (id.isEmpty()) // answered, so maybe applied, but with nothing to find it by
        throw RouterError(QStringLiteral("invalid api reply: add returned no .id"),
                          RouterError::Kind::ReplyLost, FailureCause::Protocol);
    return id;
}

void RouterApi::set(const QString &path, const QString &id, const AttributeList &attrs)
{
    pool->talk(command_words(path + QStringLiteral("/set"), id, attrs));
}

void RouterApi::remove(const QString &path, const QString &id)
{
    pool->talk(command_words(path + QStringLiteral("/remove"), id, {}));
}

RouterConnection connect_router(const QString &host, const QString &username,
                                const QString &password, int port, bool use_ssl,
                                bool ssl_verify, const Timeouts &timeouts,
                                const QString &pinned_sha256)
{
    const QString prefix = QStringLiteral("Неуспешна връзка към рутера: ");
    if (port < 1 || port > 65535)
        throw RouterError(prefix + QStringLiteral("invalid port %1").arg(port), RouterError::Kind::Failed,
                          FailureReason{FailureCause::Unreachable, QStringLiteral("invalid port %1").arg(port), QString()});
    try {
        auto pool = std::make_shared<ApiPool>(ConnectionData{
            host, username, password, quint16(port), use_ssl, ssl_verify, timeouts, pinned_sha256});
        pool->open();
        return {pool->get_api(), pool};
    } catch (const RouterError &error) {
        throw RouterError(prefix + error.text(), RouterError::Kind::Failed, error.reason());
    } catch (const std::exception &error) {
        throw RouterError(prefix + QString::fromLocal8Bit(error.what()), RouterError::Kind::Failed,
                          FailureReason{FailureCause::None, QString::fromLocal8Bit(error.what()), QString()});
    }
}

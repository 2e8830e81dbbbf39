#pragma once

// Our RouterOS API client: blocking calls with time-outs on Qt Network.
// Errors are RouterError exceptions: a description (router !trap messages
// quoted as b'...' literals, socket failures in the system's standard
// wording) and a FailureReason, on which every decision is made.

#include "router_failure.h"
#include "router_record.h"
#include "wire.h"

#include <QHash>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The bounds of one connection: its time-outs, and the memory one reply may
// take, which bounds a reply that never ends as the time-outs bound waiting.
struct Timeouts {
    int connect_ms = 10000;   // name resolution and TCP connect
    int handshake_ms = 10000; // TLS handshake and login, each
    int reply_ms = 15000;     // every reply sentence
    qint64 reply_bytes = qint64(256) * 1024 * 1024; // memory of one reply, as the client counts it
    int action_ms = 30000;    // the time spent in the commands and reconnections of one user action
};

struct ConnectionData {
    QString host;
    QString username;
    QString password;
    quint16 port = 8728;
    bool use_ssl = false;
    bool ssl_verify = true;
    Timeouts timeouts;
    // The SHA-256 fingerprint (AA:BB:...) the router's certificate must have,
    // which then needs no other trust; empty: none pinned.
    QString pinned_sha256;
};

// A certificate's SHA-256 fingerprint: upper-case hex pairs joined by ':'.
QString certificate_fingerprint(const QSslCertificate &certificate);

class RouterError : public std::runtime_error {
public:
    enum class Kind {
        Failed,    // the command never reached the router
        Refused,   // the router answered it with !trap: nothing was applied
        ReplyLost, // it was sent and its reply did not arrive whole: it may have been applied
    };

    // `text` is the failure's description; the cause's
    // detail is `text` too unless `said` or a reason says otherwise.
    RouterError(const QString &text, Kind kind, FailureCause cause, const QString &said = QString())
        : RouterError(text, kind, FailureReason{cause, text, said})
    {
    }
    RouterError(const QString &text, Kind kind, FailureReason reason)
        : std::runtime_error(text.toStdString()), error_kind(kind), error_reason(std::move(reason))
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
    Kind kind() const { return error_kind; }
    const FailureReason &reason() const { return error_reason; }

private:
    Kind error_kind;
    FailureReason error_reason;
};

class RouterApi;

// One sentence of a command's reply, read and checked against the command's tag.
struct ReplySentence {
    QByteArray type;         // "!re", "!done", "!trap" or "!empty"
    RouterRecord attributes; // its "=name=value" words
};

// Reads one received sentence of the reply to the command tagged `tag`. No
// value for a sentence that breaks the protocol or for the router's !fatal:
// `error` then says why, and the stream can no longer be trusted. With
// `names`, attribute names are shared with earlier sentences of the reply:
// every item of a print repeats them, and one copy each saves a third of the
// memory of a large read.
std::optional<ReplySentence> read_reply_sentence(const wire::Sentence &received,
                                                const QByteArray &tag, QString *error,
                                                QHash<QByteArray, QString> *names = nullptr);

// Owns the network connection. A broken connection heals once, on the next
// command, with the same connection data; a command whose reply was lost is
// never sent again.
class ApiPool : public std::enable_shared_from_this<ApiPool> {
public:
    explicit ApiPool(ConnectionData data);
    ~ApiPool();
    ApiPool(const ApiPool &) = delete;
    ApiPool &operator=(const ApiPool &) = delete;

    // Connects and logs in; throws RouterError.
    void open();
    // Connects with TLS and hands back the certificate the router presents,
    // unverified, without logging in: for the user to compare and pin.
    // Throws RouterError.
    static QSslCertificate fetch_certificate(const QString &host, quint16 port,
                                             const Timeouts &timeouts);
    // The handle on which resources are read and written.
    std::shared_ptr<RouterApi> get_api();

    struct Reply {
        QList<RouterRecord> items; // the !re sentences, in order
        RouterRecord done;         // the attributes of !done (e.g. "ret")
    };
    // Sends one command sentence and reads its whole reply; throws RouterError
    // on a !trap, !fatal, time-out, protocol error or lost connection. Outside
    // an Action the command is an action of its own.
    Reply talk(const QStringList &words);

    // Whether this router refused a peer's name as an unknown parameter (an
    // earlier RouterOS 7): the connection's later adds and sets leave it out.
    bool peer_names_refused() const;
    void refuse_peer_names();
    // Whether this router refused the client's fields of a peer
    // (client-address, client-dns, ...) as unknown parameters (a RouterOS 7
    // before 7.12): the connection's later adds and sets leave them out.
    bool client_fields_refused() const;
    void refuse_client_fields();

    // While a CancelScope lives, setting its flag (from any thread) ends the
    // wait under way on this thread at once: the command fails with
    // "cancelled", ReplyLost once sent, and so does every later command of
    // the scope, at once and unsent. One exception: a write whose reply was
    // cancelled may have been applied, and the one command after it (the
    // lookup of its outcome, as for any lost reply) is sent and waited for
    // anew, until the flag is set again.
    class CancelScope {
    public:
        explicit CancelScope(std::atomic<bool> *flag);
        ~CancelScope();
        CancelScope(const CancelScope &) = delete;
        CancelScope &operator=(const CancelScope &) = delete;

        std::atomic<bool> *const flag;
        bool cancelled = false;   // a wait of this scope was cancelled
        bool lookup_next = false; // the next command looks up a cancelled write

    private:
        CancelScope *outer;
    };

    // One user action (a button press): while the outermost Action lives, its
    // commands and reconnections share one budget, Timeouts::action_ms, and
    // once a reconnection inside it has failed the rest of its commands fail
    // at once. Only the time inside the commands counts: a question the user
    // takes a minute to answer between two of them costs the budget nothing.
    // An Action inside another joins it. A null pool makes no action.
    class Action {
    public:
        explicit Action(ApiPool *pool);
        ~Action();
        Action(const Action &) = delete;
        Action &operator=(const Action &) = delete;

    private:
        ApiPool *pool;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The four resource operations. Every one throws RouterError on failure.
class RouterApi {
public:
    explicit RouterApi(std::shared_ptr<ApiPool> pool);

    QList<RouterRecord> read_all(const QString &path);
    // A print with more words: RouterOS query words, .proplist, count-only
    // (whose count is the "ret" of `done`).
    ApiPool::Reply print(const QString &path, const QStringList &words);
    // Returns the new item's .id.
    QString add(const QString &path, const AttributeList &attrs);
    void set(const QString &path, const QString &id, const AttributeList &attrs);
    void remove(const QString &path, const QString &id);
    ApiPool &connection() const { return *pool; }

private:
    std::shared_ptr<ApiPool> pool;
};

struct RouterConnection {
    std::shared_ptr<RouterApi> api;
    std::shared_ptr<ApiPool> api_pool;
};

// Throws RouterError "Неуспешна връзка към рутера: " + the underlying text.
RouterConnection connect_router(const QString &host, const QString &username,
                                const QString &password, int port, bool use_ssl,
                                bool ssl_verify, const Timeouts &timeouts = Timeouts(),
                                const QString &pinned_sha256 = QString());

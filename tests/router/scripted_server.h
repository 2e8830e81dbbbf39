#pragma once

// A loopback peer for the API client tests. It plays the script a test gives
// it on each accepted connection, one connection after another, in its own
// thread (the client under test blocks the test's thread). Plain TCP or TLS,
// with a certificate or with anonymous Diffie-Hellman suites only.

#include "tls_material.h"
#include "wire.h"

#include <QList>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

class QSslSocket;
class QTcpServer;
class QThread;

// One accepted connection; used only from the server's thread.
class ScriptPeer {
public:
    ScriptPeer(QSslSocket &socket, const std::atomic_bool &stopping,
               const std::function<void(const wire::Sentence &)> &record);

    // The next sentence from the client; false when it closed the connection,
    // broke the framing, or the server is stopping.
    bool read(wire::Sentence *sentence);
    // Sends bytes as they are and waits until they are out; false when the
    // connection is gone or the server is stopping.
    bool send_raw(const QByteArray &bytes);
    // One byte at a time, `ms_per_byte` apart.
    bool drip(const QByteArray &bytes, int ms_per_byte);
    // A reply sentence to `command`: `words` with the command's tag appended.
    bool reply(const wire::Sentence &command, wire::Sentence words);
    // Waits until the client goes away (or the server stops).
    void wait_closed();

    // Plays RouterOS 7's side of /login for these credentials.
    bool login(const QByteArray &user, const QByteArray &password);

    // The value of attribute `name` in a command sentence; null when absent.
    static QByteArray attribute(const wire::Sentence &sentence, const QByteArray &name);

private:
    QSslSocket &socket;
    const std::atomic_bool &stopping;
    const std::function<void(const wire::Sentence &)> &record;
    wire::SentenceReader reader;
};

class ScriptedServer {
public:
    enum class Transport { Plain, Tls, TlsAnonymous };
    using Script = std::function<void(ScriptPeer &peer, int connection)>;

    // `connection` counts the accepted connections from 1.
    explicit ScriptedServer(Script script, Transport transport = Transport::Plain,
                            SelfSigned identity = SelfSigned());
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    quint16 port() const { return listening_port; }
    int connections() const { return accepted; }
    // Connections whose script has ended and which the server has closed.
    int finished() const { return closed; }
    // Every sentence the scripts read, logins included, in order.
    QList<wire::Sentence> received() const;
    // How many received sentences start with `command`.
    int count(const QByteArray &command) const;

private:
    void serve(QTcpServer &server);

    Script script;
    Transport transport;
    SelfSigned identity;
    quint16 listening_port = 0;
    std::atomic_int accepted{0};
    std::atomic_int closed{0};
    std::atomic_bool stopping{false};
    mutable QMutex mutex;
    QList<wire::Sentence> sentences;
    std::unique_ptr<QThread> thread;
};

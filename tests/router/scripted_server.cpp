#include "scripted_server.h"

#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <openssl/crypto.h>

#include <algorithm>

namespace {

constexpr int poll_ms = 20;

// Keeps the descriptors of accepted connections so each can become a
// QSslSocket, plain or encrypted.
class DescriptorServer : public QTcpServer {
public:
    QList<qintptr> pending;

protected:
    void incomingConnection(qintptr descriptor) override { pending.append(descriptor); }
};

} // namespace

ScriptPeer::ScriptPeer(QSslSocket &socket, const std::atomic_bool &stopping,
                       const std::function<void(const wire::Sentence &)> &record)
    : socket(socket), stopping(stopping), record(record)
{
}

bool ScriptPeer::read(wire::Sentence *sentence)
{
    QString error;
    for (;;) {
        switch (reader.next(sentence, &error)) {
        case wire::SentenceReader::Status::Complete:
            record(*sentence);
            return true;
        case wire::SentenceReader::Status::Error:
            return false;
        case wire::SentenceReader::Status::NeedMore:
            break;
        }
        while (socket.bytesAvailable() == 0) {
            if (stopping || socket.state() != QAbstractSocket::ConnectedState)
                return false;
            socket.waitForReadyRead(poll_ms);
        }
        reader.feed(socket.readAll());
    }
}

bool ScriptPeer::send_raw(const QByteArray &bytes)
{
    if (stopping || socket.state() != QAbstractSocket::ConnectedState)
        return false;
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 || socket.encryptedBytesToWrite() > 0) {
        if (stopping || socket.state() != QAbstractSocket::ConnectedState)
            return false;
        socket.waitForBytesWritten(poll_ms);
    }
    return socket.state() == QAbstractSocket::ConnectedState;
}

bool ScriptPeer::drip(const QByteArray &bytes, int ms_per_byte)
{
    for (const char byte : bytes) {
        if (!send_raw(QByteArray(1, byte)))
            return false;
        QThread::msleep(ulong(ms_per_byte));
    }
    return true;
}

bool ScriptPeer::reply(const wire::Sentence &command, wire::Sentence words)
{
    words << ".tag=" + attribute(command, ".tag");
    return send_raw(wire::encode_sentence(words));
}

void ScriptPeer::wait_closed()
{
    while (!stopping && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(poll_ms);
        socket.readAll();
    }
}

bool ScriptPeer::login(const QByteArray &user, const QByteArray &password)
{
    wire::Sentence command;
    if (!read(&command) || command.value(0) != "/login")
        return false;
    if (attribute(command, "name") == user && attribute(command, "password") == password)
        return reply(command, {"!done"});
    reply(command, {"!trap", "=message=invalid user name or password (6)"});
    reply(command, {"!done"});
    return false;
}

QByteArray ScriptPeer::attribute(const wire::Sentence &sentence, const QByteArray &name)
{
    // .tag is a word of its own ("=.tag=" would be an attribute named .tag).
    if (name.startsWith('.') && name != ".id") {
        for (const QByteArray &word : sentence)
            if (word.startsWith(name + '='))
                return word.mid(name.size() + 1);
        return QByteArray();
    }
    for (const QByteArray &word : sentence) {
        QByteArray key, value;
        if (wire::split_attribute(word, &key, &value) && key == name)
            return value.isNull() ? QByteArray("") : value;
    }
    return QByteArray();
}

ScriptedServer::ScriptedServer(Script script, Transport transport, SelfSigned identity)
    : script(std::move(script)), transport(transport), identity(std::move(identity))
{
    QSemaphore listening;
    thread.reset(QThread::create([this, &listening] {
        {
            DescriptorServer server;
            server.listen(QHostAddress::LocalHost);
            listening_port = server.serverPort();
            listening.release();
            serve(server);
        }
        // OpenSSL frees a thread's own state (its random generators) when the
        // thread ends, but QThread::wait returns before that: a test that
        // ends the program then leaves it unfreed. Freed here, before wait
        // returns.
        OPENSSL_thread_stop();
    }));
    thread->start();
    listening.acquire();
}

ScriptedServer::~ScriptedServer()
{
    stopping = true;
    thread->wait();
}

void ScriptedServer::serve(QTcpServer &server)
{
    const std::function<void(const wire::Sentence &)> record = [this](const wire::Sentence &s) {
        const QMutexLocker lock(&mutex);
        sentences.append(s);
    };
    auto &pending = static_cast<DescriptorServer &>(server).pending;
    while (!stopping) {
        if (pending.isEmpty()) {
            server.waitForNewConnection(poll_ms);
            continue;
        }
        QSslSocket socket;
        socket.setSocketDescriptor(pending.takeFirst());
        const int connection = ++accepted;
        if (transport != Transport::Plain) {
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            if (transport == Transport::Tls) {
                config.setLocalCertificate(identity.certificate);
                config.setPrivateKey(identity.key);
            } else {
                // What a router's api-ssl offers without a certificate.
                config.setProtocol(QSsl::TlsV1_2);
                QSslDiffieHellmanParameters dh;
                QString error;
                if (!make_dh_parameters(&dh, &error))
                    qWarning("%s", qPrintable(error)); // the handshake then fails and says so
                config.setDiffieHellmanParameters(dh);
                config.setBackendConfigurationOption(QByteArrayLiteral("CipherString"),
                                                     QStringLiteral("ADH:@SECLEVEL=0"));
            }
            socket.setSslConfiguration(config);
            socket.startServerEncryption();
            while (!stopping && !socket.isEncrypted()
                   && socket.state() == QAbstractSocket::ConnectedState)
                socket.waitForEncrypted(poll_ms);
            if (!socket.isEncrypted()) {
                ++closed;
                continue;
            }
        }
        ScriptPeer peer(socket, stopping, record);
        script(peer, connection);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(500);
        ++closed;
    }
}

QList<wire::Sentence> ScriptedServer::received() const
{
    const QMutexLocker lock(&mutex);
    return sentences;
}

int ScriptedServer::count(const QByteArray &command) const
{
    const QMutexLocker lock(&mutex);
    return int(std::count_if(sentences.cbegin(), sentences.cend(),
                             [&command](const wire::Sentence &s) { return s.value(0) == command; }));
}

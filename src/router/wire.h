#pragma once

// The RouterOS API wire format: words with a 1- to 5-byte length prefix,
// sentences ended by a zero-length word. Nothing here trusts the peer: every
// length is checked against a cap before anything is allocated for it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace wire {

using Sentence = QList<QByteArray>;

constexpr qint64 max_word_size = 16 * 1024 * 1024;

QByteArray encode_length(quint32 length);
QByteArray encode_word(const QByteArray &word);
// The words followed by the zero-length word that ends a sentence.
QByteArray encode_sentence(const Sentence &words);

// "=name=value" split at the second '=' only; the value may hold '=' or be
// empty. Returns false for a word that is not an attribute word.
bool split_attribute(const QByteArray &word, QByteArray *name, QByteArray *value);

// The answer to the MD5 challenge of the login used before RouterOS 6.43:
// "00" followed by the hex MD5 of a zero byte, the password and the challenge.
QByteArray login_response(const QByteArray &password, const QByteArray &challenge);

// Decodes sentences from bytes as they arrive.
class SentenceReader {
public:
    enum class Status { NeedMore, Complete, Error };
    // Replies: every sentence begins with its type ("!re", "!done", ...), so a
    // first word that cannot be one is an error as soon as its length or its
    // first byte shows it, without waiting for the rest of a word that another
    // service (a web or TLS server) will never send.
    enum class Expect { Any, Replies };

    explicit SentenceReader(Expect expect = Expect::Any) : expect(expect) {}

    void feed(const QByteArray &bytes);
    // Takes the next complete sentence out of what has arrived. On Error,
    // `error` says what broke the framing and the reader must be discarded.
    Status next(Sentence *sentence, QString *error);
    // Bytes received but not yet part of a complete sentence.
    qint64 pending() const { return buffer.size() - offset; }
    // True between the first byte of a sentence and its end.
    bool mid_sentence() const { return pending() > 0 || !partial.isEmpty(); }
    // Words decoded so far, the unfinished sentence's included: a flood of
    // tiny words costs far more memory than its bytes, so callers charge them.
    qint64 words_decoded() const { return words; }

private:
    Expect expect;
    QByteArray buffer;
    int offset = 0;
    Sentence partial;
    qint64 words = 0;
};

} // namespace wire

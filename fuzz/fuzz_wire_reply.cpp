// Bytes from the router: the first input byte picks how the rest is cut into
// chunks, as a socket might deliver it. Fed at once or in chunks, the stream
// must decode to the same sentences; every sentence is then read as a reply.
// A reader that expects replies decodes the same sentences up to the first
// that does not begin with a reply type, and no further. The same bytes,
// taken as words, must also survive encoding and decoding unchanged.

#include "fuzz_check.h"
#include "routeros_client.h"
#include "wire.h"

#include <algorithm>
#include <cstdint>

namespace {

using Status = wire::SentenceReader::Status;

struct Decoded {
    QList<wire::Sentence> sentences;
    Status end = Status::NeedMore;
    QString error;
    qint64 pending = 0;
    qint64 words = 0;
};

// Chunk sizes from 1 to max_chunk, from a small generator seeded by the input.
Decoded decode(const QByteArray &stream, int max_chunk,
               wire::SentenceReader::Expect expect = wire::SentenceReader::Expect::Any)
{
    Decoded out;
    wire::SentenceReader reader(expect);
    quint32 state = quint32(max_chunk) * 2654435761u;
    int at = 0;
    while (out.end != Status::Error && at < stream.size()) {
        state = state * 1103515245u + 12345u;
        const int chunk = 1 + int((state >> 16) % quint32(max_chunk));
        reader.feed(stream.mid(at, chunk));
        at += chunk;
        wire::Sentence sentence;
        while ((out.end = reader.next(&sentence, &out.error)) == Status::Complete)
            out.sentences << sentence;
    }
    out.pending = reader.pending();
    out.words = reader.words_decoded();
    return out;
}

void read_as_reply(const wire::Sentence &sentence)
{
    for (const QByteArray &word : sentence) {
        QByteArray name, value;
        if (wire::split_attribute(word, &name, &value))
            FUZZ_CHECK('=' + name + '=' + value == word && !name.contains('='));
    }
    QString error;
    const std::optional<ReplySentence> reply = read_reply_sentence(sentence, "1", &error);
    if (reply) {
        FUZZ_CHECK(reply->type == "!re" || reply->type == "!done" || reply->type == "!trap"
                   || reply->type == "!empty");
        return;
    }
    FUZZ_CHECK(!error.isEmpty());
}

bool begins_with_reply_type(const wire::Sentence &sentence)
{
    return sentence.isEmpty() || (sentence.first().startsWith('!') && sentence.first().size() <= 6);
}

void check_replies(const QByteArray &stream, int max_chunk, const Decoded &any)
{
    const Decoded replies = decode(stream, max_chunk, wire::SentenceReader::Expect::Replies);
    FUZZ_CHECK(replies.sentences == any.sentences.mid(0, replies.sentences.size()));
    for (const wire::Sentence &sentence : replies.sentences)
        FUZZ_CHECK(begins_with_reply_type(sentence));
    const bool all_replies = std::all_of(any.sentences.begin(), any.sentences.end(), begins_with_reply_type);
    FUZZ_CHECK(replies.end == Status::Error || all_replies);
}

// Words are the non-empty lines of the input; an empty line ends a sentence.
QList<wire::Sentence> sentences_of(const QByteArray &stream)
{
    QList<wire::Sentence> out{{}};
    for (const QByteArray &line : stream.split('\n')) {
        if (!line.isEmpty())
            out.last() << line;
        else if (!out.last().isEmpty())
            out << wire::Sentence();
    }
    if (out.last().isEmpty())
        out.removeLast();
    return out;
}

void check_round_trip(const QByteArray &stream, int max_chunk)
{
    const QList<wire::Sentence> sentences = sentences_of(stream);
    QByteArray encoded;
    qint64 words = 0;
    for (const wire::Sentence &sentence : sentences) {
        encoded += wire::encode_sentence(sentence);
        words += sentence.size() + 1; // the empty word that ends it
    }
    const Decoded back = decode(encoded, max_chunk);
    FUZZ_CHECK(back.sentences == sentences);
    FUZZ_CHECK(back.end == Status::NeedMore && back.error.isEmpty());
    FUZZ_CHECK(back.pending == 0 && back.words == words);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray stream(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const Decoded whole = decode(stream, qMax(1, stream.size()));
    const Decoded chunked = decode(stream, 1 + data[0]);
    FUZZ_CHECK(whole.sentences == chunked.sentences);
    FUZZ_CHECK(whole.end == chunked.end && whole.error == chunked.error);
    FUZZ_CHECK(whole.end == Status::Error || whole.pending == chunked.pending);
    FUZZ_CHECK(whole.words == chunked.words);
    FUZZ_CHECK((whole.end == Status::Error) == !whole.error.isEmpty());
    for (const wire::Sentence &sentence : whole.sentences)
        read_as_reply(sentence);
    check_replies(stream, 1 + data[0], whole);
    check_round_trip(stream, 1 + data[0]);
    return 0;
}

/*
 * Encodes outgoing words and sentences with RouterOS length prefixes, splits attribute words,
 * answers the MD5 login challenge, and decodes received bytes incrementally. SentenceReader keeps
 * a buffer and a read offset: feed appends bytes, and next walks words from the offset, gathering
 * them in partial until a zero-length word completes the sentence. Each word's length, and for
 * replies its first word's form, is checked before next waits for the word's bytes, so a bad
 * prefix fails at once.
 */
#include "wire.h"

#include <QCryptographicHash>

namespace wire {

namespace {

// The longest reply type, "!empty" and "!fatal".
constexpr quint32 max_reply_type_size = 6;

} // namespace

QByteArray encode_length(quint32 length)
{
    QByteArray out;
    auto put = [&out](quint32 value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xFF));
    };
    // The high bits mark the prefix size: 0, 10, 110 or 1110 for 1 to 4 bytes, with the length in
    // the rest; 0xF0 is followed by four full length bytes. For example, 200 becomes 200 | 0x8000
    // = 0x80C8, sent as 0x80 0xC8.
    if (length < 0x80)
        put(length, 1);
    else if (length < 0x4000)
        put(length | 0x8000, 2);
    else if (length < 0x200000)
        put(length | 0xC00000, 3);
    else if (length < 0x10000000)
        put(length | 0xE0000000, 4);
    else {
        out.append(char(0xF0));
        put(length, 4);
    }
    return out;
}

QByteArray encode_word(const QByteArray &word)
{
    return encode_length(quint32(word.size())) + word;
}

QByteArray encode_sentence(const Sentence &words)
{
    QByteArray out;
    for (const QByteArray &word : words)
        out += encode_word(word);
    out.append('\0');
    return out;
}

bool split_attribute(const QByteArray &word, QByteArray *name, QByteArray *value)
{
    if (!word.startsWith('='))
        return false;
    // Searching from index 1 finds the '=' that ends the name, so '==value' gives an empty name
    // and is still accepted.
    const int second = word.indexOf('=', 1);
    if (second < 0)
        return false;
    *name = word.mid(1, second - 1);
    *value = word.mid(second + 1);
    return true;
}

QByteArray login_response(const QByteArray &password, const QByteArray &challenge)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(QByteArray(1, '\0'));
    md5.addData(password);
    md5.addData(challenge);
    return QByteArrayLiteral("00") + md5.result().toHex();
}

void SentenceReader::feed(const QByteArray &bytes)
{
    // Drop what has been consumed before growing, so a long reply does not
    // keep every sentence it ever carried.
    if (offset > 0 && offset >= buffer.size() / 2) {
        buffer.remove(0, offset);
        offset = 0;
    }
    buffer.append(bytes);
}

SentenceReader::Status SentenceReader::next(Sentence *sentence, QString *error)
{
    const auto *data = reinterpret_cast<const unsigned char *>(buffer.constData());
    for (;;) {
        const int available = buffer.size() - offset;
        if (available < 1)
            return Status::NeedMore;
        const unsigned char first = data[offset];
        int prefix = 0;
        quint32 length = 0;
        if (first < 0x80) {
            prefix = 1;
            length = first;
        } else if ((first & 0xC0) == 0x80) {
            prefix = 2;
        } else if ((first & 0xE0) == 0xC0) {
            prefix = 3;
        } else if ((first & 0xF0) == 0xE0) {
            prefix = 4;
        } else if (first == 0xF0) {
            prefix = 5;
        } else {
            *error = QStringLiteral("invalid api reply: control byte 0x%1 in a length prefix")
                         .arg(first, 2, 16, QLatin1Char('0'));
            return Status::Error;
        }
        if (available < prefix)
            return Status::NeedMore;
        if (prefix > 1) {
            // The mask drops the marker bits: 0xFF >> 2 keeps 0x3F for a 2-byte prefix, so 0x80
            // 0xC8 decodes back to 200. The 5-byte form's first byte carries no length bits.
            length = (prefix == 5) ? 0 : first & (0xFF >> prefix);
            for (int i = 1; i < prefix; ++i)
                length = (length << 8) | data[offset + i];
        }
        if (length > max_word_size) {
            *error = QStringLiteral("invalid api reply: word of %1 bytes exceeds the limit")
                         .arg(length);
            return Status::Error;
        }
        // Only a sentence's first word is tested. If only its prefix has arrived, the '!' test
        // waits for the next byte, while the length test applies already.
        if (expect == Expect::Replies && partial.isEmpty() && length > 0
            && (length > max_reply_type_size || (available > prefix && data[offset + prefix] != '!'))) {
            *error = QStringLiteral("invalid api reply: a sentence that does not begin with a reply type");
            return Status::Error;
        }
        if (available - prefix < qint64(length))
            return Status::NeedMore;
        const int start = offset + prefix;
        offset = start + int(length);
        // The zero-length word that ends a sentence is counted too.
        ++words;
        if (length == 0) {
            *sentence = std::move(partial);
            partial.clear();
            return Status::Complete;
        }
        partial.append(buffer.mid(start, int(length)));
    }
}

} // namespace wire

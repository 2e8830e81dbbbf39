/*
 * Checks the router API's wire format in isolation: the variable-length word prefix, whole
 * sentences, and the incremental SentenceReader that returns Complete, NeedMore or Error as bytes
 * are fed to it. Encoding is checked against fixed hex, then read back to show the reader agrees
 * with the encoder, including a word size cap. A reader built to expect replies must reject
 * foreign traffic from its first bytes, while a default reader accepts any framed word. Splitting
 * of attribute words and the challenge login response are checked against fixed values.
 */
#include "wire.h"

#include <QtTest>

// Needed so the Status enum can be a QTest column.
Q_DECLARE_METATYPE(wire::SentenceReader::Status)

class TstWire : public QObject {
    Q_OBJECT

private slots:
    void encode_length_data();
    void encode_length();
    void encode_sentence_data();
    void encode_sentence();
    void decode_byte_by_byte();
    void decode_rejects_data();
    void decode_rejects();
    void replies_begin_with_their_type_data();
    void replies_begin_with_their_type();
    void split_attribute_data();
    void split_attribute();
    void login_response_data();
    void login_response();
};

void TstWire::encode_length_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QByteArray>("hex");
    // Worked examples: 300 is 0x12C, written as 0x80|0x01 then 0x2C, giving "812c"; 17000 is
    // 0x4268, written as 0xC0|0x00 then 0x42 0x68, giving "c04268".
    QTest::newRow("one byte below 0x80") << quint32(0x7F) << QByteArray("7f");
    QTest::newRow("0x87 takes the 0x80 form") << quint32(0x87) << QByteArray("8087");
    QTest::newRow("300") << quint32(300) << QByteArray("812c");
    QTest::newRow("0x4321 takes the 0xC0 form") << quint32(0x4321) << QByteArray("c04321");
    QTest::newRow("17000") << quint32(17000) << QByteArray("c04268");
    QTest::newRow("0x2ACDEF takes the 0xE0 form") << quint32(0x2ACDEF) << QByteArray("e02acdef");
    // In the five-byte form the 0xF0 marker byte is followed by all four bytes of the length.
    QTest::newRow("0x10000080 takes the 0xF0 form") << quint32(0x10000080) << QByteArray("f010000080");
    // Each form's last length and the next form's first.
    QTest::newRow("0x80, the first of two bytes") << quint32(0x80) << QByteArray("8080");
    QTest::newRow("0x3FFF, the last of two bytes") << quint32(0x3FFF) << QByteArray("bfff");
    QTest::newRow("0x4000, the first of three bytes") << quint32(0x4000) << QByteArray("c04000");
    QTest::newRow("0x1FFFFF, the last of three bytes") << quint32(0x1FFFFF) << QByteArray("dfffff");
    QTest::newRow("0x200000, the first of four bytes") << quint32(0x200000) << QByteArray("e0200000");
    QTest::newRow("0xFFFFFFF, the last of four bytes") << quint32(0xFFFFFFF) << QByteArray("efffffff");
    QTest::newRow("0x10000000, the first of five bytes") << quint32(0x10000000) << QByteArray("f010000000");
}

// Encoded, then read back: a word up to the reader's cap decodes whole; a
// longer one is refused with the length the prefix carried.
void TstWire::encode_length()
{
    QFETCH(quint32, length);
    QFETCH(QByteArray, hex);
    QCOMPARE(wire::encode_length(length).toHex(), hex);

    // A length within the cap is followed by that many bytes and a zero byte ending the sentence;
    // a longer one is fed as the prefix alone, so the reader must refuse it before any body
    // arrives.
    const bool fits = length <= wire::max_word_size;
    wire::SentenceReader reader;
    reader.feed(QByteArray::fromHex(hex) + (fits ? QByteArray(int(length), 'w') + '\0' : QByteArray()));
    wire::Sentence sentence;
    QString error;
    if (fits) {
        QCOMPARE(reader.next(&sentence, &error), wire::SentenceReader::Status::Complete);
        QCOMPARE(sentence.size(), 1);
        QCOMPARE(quint32(sentence.first().size()), length);
        // No byte is left unread once the sentence is complete.
        QCOMPARE(reader.pending(), 0);
    } else {
        QCOMPARE(reader.next(&sentence, &error), wire::SentenceReader::Status::Error);
        QVERIFY2(error.contains(QStringLiteral("word of %1 bytes").arg(length)), qPrintable(error));
    }
}

void TstWire::encode_sentence_data()
{
    QTest::addColumn<wire::Sentence>("words");
    QTest::addColumn<QByteArray>("hex");
    // The hex ends in 00, the zero-length word that closes the sentence; an empty password is
    // still sent as its own word.
    QTest::newRow("login with an empty password")
        << wire::Sentence{"/login", "=name=admin", "=password="}
        << QByteArray("062f6c6f67696e0b3d6e616d653d61646d696e0a3d70617373776f72643d00");
    QTest::newRow("done with ret") << wire::Sentence{"!done", "=ret=*1"}
                                   << QByteArray("0521646f6e65073d7265743d2a3100");
}

void TstWire::encode_sentence()
{
    QFETCH(wire::Sentence, words);
    QFETCH(QByteArray, hex);
    QCOMPARE(wire::encode_sentence(words).toHex(), hex);
}

// Bytes that arrive one at a time decode to the same sentences as bytes that
// arrive at once, across every length form.
void TstWire::decode_byte_by_byte()
{
    // Word sizes here are 3, 306 (two-byte form), 17009 and 16390 (both three-byte form), so
    // prefixes and bodies get split across single-byte feeds.
    const QList<wire::Sentence> sentences{
        {"!re", "=name=" + QByteArray(300, 'a'), "=comment=" + QByteArray(17000, 'b')},
        {"!re", "=data=" + QByteArray(0x4000, 'c')},
        {"!empty"},
        {"!done", "=ret=*1"},
    };
    QByteArray bytes;
    for (const wire::Sentence &sentence : sentences)
        bytes += wire::encode_sentence(sentence);

    wire::SentenceReader at_once;
    at_once.feed(bytes);
    wire::SentenceReader trickle;
    QList<wire::Sentence> whole, dripped;
    wire::Sentence sentence;
    QString error;
    while (at_once.next(&sentence, &error) == wire::SentenceReader::Status::Complete)
        whole << sentence;
    // After every single byte the reader is drained, so a sentence is taken as soon as its last
    // byte arrives.
    for (const char byte : bytes) {
        trickle.feed(QByteArray(1, byte));
        while (trickle.next(&sentence, &error) == wire::SentenceReader::Status::Complete)
            dripped << sentence;
    }
    QCOMPARE(whole, sentences);
    QCOMPARE(dripped, sentences);
    QCOMPARE(trickle.pending(), 0);
}

void TstWire::decode_rejects_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("control byte 0xF8") << QByteArray("f8");
    QTest::newRow("control byte 0xFF") << QByteArray("ff00");
    // Each row must fail from the prefix alone, so no word body is supplied.
    QTest::newRow("about 4 GiB in the five-byte form") << QByteArray("f0ffffffff");
    QTest::newRow("one byte over 16 MiB") << QByteArray("e1000001");
    // The first word is well framed; the rejection comes from the byte that follows it.
    QTest::newRow("after a good word") << QByteArray("0321726ef9");
}

void TstWire::decode_rejects()
{
    QFETCH(QByteArray, hex);
    wire::SentenceReader reader;
    reader.feed(QByteArray::fromHex(hex));
    wire::Sentence sentence;
    QString error;
    QCOMPARE(reader.next(&sentence, &error), wire::SentenceReader::Status::Error);
    // Every rejection reports an error text containing "invalid api".
    QVERIFY2(error.contains(QLatin1String("invalid api")), qPrintable(error));
}

void TstWire::replies_begin_with_their_type_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<wire::SentenceReader::Status>("status"); // of a reader that expects replies
    using S = wire::SentenceReader::Status;
    QTest::newRow("!done") << QByteArray("\x05!done\x00", 7) << S::Complete;
    // !empty at 6 bytes is the longest reply type, which is why the 7-byte first word below is
    // refused.
    QTest::newRow("!empty, the longest type") << QByteArray("\x06!empty\x00", 8) << S::Complete;
    QTest::newRow("a type not whole yet") << QByteArray("\x05!do", 4) << S::NeedMore;
    QTest::newRow("a length prefix alone") << QByteArray("\x03", 1) << S::NeedMore;
    // A zero-length first word is a complete, empty sentence and not an error.
    QTest::newRow("an empty sentence") << QByteArray("\x00", 1) << S::Complete;
    // Another service: known at its first bytes, not after a wait for the rest.
    QTest::newRow("an HTTP answer") << QByteArray("HTTP/1.1 400") << S::Error;
    QTest::newRow("a TLS alert") << QByteArray("\x15\x03\x03", 3) << S::Error;
    QTest::newRow("a first word of 7 bytes") << QByteArray("\x07!abcdef") << S::Error;
    // Split after "\x03" so the hex escape does not swallow the letters a, b and c.
    QTest::newRow("a short first word without '!'") << QByteArray("\x03" "abc") << S::Error;
    QTest::newRow("a command's first word") << QByteArray("\x06/login") << S::Error;
    // The explicit length 16 keeps the closing zero byte; only the first word is checked against
    // the reply types.
    QTest::newRow("an attribute after the type is any length")
        << QByteArray("\x03!re\x0a=name=wg0x\x00", 16) << S::Complete;
}

// A reader of replies refuses what cannot begin one; any other reader takes
// every well-framed word.
void TstWire::replies_begin_with_their_type()
{
    QFETCH(QByteArray, bytes);
    QFETCH(wire::SentenceReader::Status, status);
    wire::SentenceReader replies(wire::SentenceReader::Expect::Replies);
    replies.feed(bytes);
    wire::Sentence sentence;
    QString error;
    QCOMPARE(replies.next(&sentence, &error), status);
    // The error text is set exactly when the status is Error and left empty otherwise.
    QCOMPARE(error.isEmpty(), status != wire::SentenceReader::Status::Error);
    wire::SentenceReader any;
    any.feed(bytes);
    // The default reader never returns Error for these bytes.
    QVERIFY(any.next(&sentence, &error) != wire::SentenceReader::Status::Error);
}

void TstWire::split_attribute_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("attribute");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain") << QByteArray("=name=wg0") << true << QByteArray("name") << QByteArray("wg0");
    // Only the first '=' after the name ends it, so the value keeps every later '='.
    QTest::newRow("value holding '='") << QByteArray("=public-key=YWJj=") << true
                                       << QByteArray("public-key") << QByteArray("YWJj=");
    QTest::newRow("empty value") << QByteArray("=comment=") << true << QByteArray("comment")
                                 << QByteArray();
    QTest::newRow("reply word") << QByteArray("!done") << false << QByteArray() << QByteArray();
    QTest::newRow("no second '='") << QByteArray("=name") << false << QByteArray() << QByteArray();
}

void TstWire::split_attribute()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, attribute);
    QByteArray name, value;
    QCOMPARE(wire::split_attribute(word, &name, &value), attribute);
    // name and value are only compared when the word is an attribute.
    if (attribute) {
        QTEST(name, "name");
        QTEST(value, "value");
    }
}

void TstWire::login_response_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArray>("response");
    // The challenge is turned from hex into bytes before the call, while the response is compared
    // as the hex text login_response returns.
    QTest::newRow("empty password") << QByteArray() << QByteArray("858991dc3d8bb85bb43fce234594a0e3")
                                    << QByteArray("005062f7a5ef124d34675bf3e81f56c556");
    QTest::newRow("password tset") << QByteArray("tset")
                                   << QByteArray("098f6bcd4621d373cade4e832627b4f6")
                                   << QByteArray("00119ce7e093e33497053e73f37a5d3e15");
}

void TstWire::login_response()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArray, response);
    QCOMPARE(wire::login_response(password, QByteArray::fromHex(challenge)), response);
}

// The wire functions need no application object or event loop.
QTEST_APPLESS_MAIN(TstWire)
#include "tst_wire.moc"

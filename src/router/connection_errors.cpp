#include "connection_errors.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace {

bool is_octal(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('7'); }

int hex_value(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The bytes of the single-quoted byte-string literal whose body is `body`,
// decoded with the escape rules of such literals, or no value where such a
// literal would not be valid: a non-ASCII character, a NUL, a raw line break,
// a quote that is not escaped, a trailing backslash, a short \x escape.
std::optional<QByteArray> decode_bytes_literal(const QString &body)
{
    QByteArray out;
    out.reserve(body.size());
    const int n = body.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = body.at(i);
        const ushort u = c.unicode();
        if (u == 0 || u > 0x7f || u == '\n' || u == '\r' || u == '\'')
            return std::nullopt;
        if (u != '\\') {
            out.append(char(u));
            continue;
        }
        if (i + 1 >= n)
            return std::nullopt; // the backslash would escape the closing quote
        const QChar e = body.at(++i);
        switch (e.unicode()) {
        case '\n':
            break; // line continuation
        case '\r':
            if (i + 1 < n && body.at(i + 1) == QLatin1Char('\n'))
                ++i;
            break;
        case '\\': out.append('\\'); break;
        case '\'': out.append('\''); break;
        case '"': out.append('"'); break;
        case 'a': out.append('\a'); break;
        case 'b': out.append('\b'); break;
        case 'f': out.append('\f'); break;
        case 'n': out.append('\n'); break;
        case 'r': out.append('\r'); break;
        case 't': out.append('\t'); break;
        case 'v': out.append('\v'); break;
        case 'x': {
            const int hi = i + 1 < n ? hex_value(body.at(i + 1)) : -1;
            const int lo = i + 2 < n ? hex_value(body.at(i + 2)) : -1;
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.append(char(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            if (is_octal(e)) {
                int value = e.unicode() - '0';
                for (int k = 0; k < 2 && i + 1 < n && is_octal(body.at(i + 1)); ++k)
                    value = value * 8 + (body.at(++i).unicode() - '0');
                out.append(char(value & 0xff)); // \400-\777 wrap to one byte
            } else {
                // An unknown escape stands for itself, backslash included.
                if (e.unicode() == 0 || e.unicode() > 0x7f)
                    return std::nullopt;
                out.append('\\');
                out.append(char(e.unicode()));
            }
        }
    }
    return out;
}

// UTF-8 with one replacement character per maximal invalid subsequence (the
// Unicode recommendation; QString::fromUtf8 replaces a truncated sequence byte
// by byte, which changes the length that the classification tests).
QString decode_utf8_replacing(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    const int n = bytes.size();
    int i = 0;
    while (i < n) {
        const uchar b0 = uchar(bytes.at(i));
        if (b0 < 0x80) {
            out.append(QChar(b0));
            ++i;
            continue;
        }
        int need = 0;
        uint cp = 0;
        uchar lo = 0x80, hi = 0xbf; // allowed range of the second byte
        if (b0 >= 0xc2 && b0 <= 0xdf) {
            need = 1;
            cp = b0 & 0x1f;
        } else if (b0 >= 0xe0 && b0 <= 0xef) {
            need = 2;
            cp = b0 & 0x0f;
            if (b0 == 0xe0)
                lo = 0xa0; // no overlong forms
            if (b0 == 0xed)
                hi = 0x9f; // no surrogates
        } else if (b0 >= 0xf0 && b0 <= 0xf4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xf0)
                lo = 0x90;
            if (b0 == 0xf4)
                hi = 0x8f; // nothing above U+10FFFF
        } else {
            out.append(QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        int j = i + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k, ++j) {
            const uchar b = j < n ? uchar(bytes.at(j)) : 0;
            const uchar min = k == 0 ? lo : 0x80;
            const uchar max = k == 0 ? hi : 0xbf;
            if (j >= n || b < min || b > max) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3f);
        }
        if (complete) {
            const char32_t ch = cp;
            out.append(QString::fromUcs4(&ch, 1));
        } else {
            out.append(QChar::ReplacementCharacter);
        }
        i = j;
    }
    return out;
}

// The decodable byte-string literals of `text`, left to right.
QStringList byte_string_literals(const QString &text)
{
    static const QRegularExpression literal(QStringLiteral(R"(b(['"])(.*?)\1)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QStringList found;
    auto it = literal.globalMatch(text);
    while (it.hasNext()) {
        QString body = it.next().captured(2);
        body.replace(QLatin1Char('\''), QLatin1String("\\'"));
        if (const auto bytes = decode_bytes_literal(body))
            found.append(decode_utf8_replacing(*bytes));
    }
    return found;
}

// Length in characters (code points), not UTF-16 units.
int character_count(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

bool contains_any(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles)
        if (text.contains(QLatin1String(needle)))
            return true;
    return false;
}

// The first four rows of the table; `no_route` is the third row's middle
// test, which is looser when a literal was found.
bool classify_known(const QString &lowered, const char *no_route, ErrorClassification *result)
{
    if (contains_any(lowered, {"invalid user", "invalid username"})) {
        result->user_text = QCoreApplication::translate(
            "ConnectionError",
            "Невалидно потребителско име или парола. Моля, провери ги и опитай отново.");
        result->title =
            QCoreApplication::translate("ConnectionError", "Грешни идентификационни данни");
    } else if (contains_any(lowered, {"timeout", "timed out"})) {
        result->user_text = QCoreApplication::translate(
            "ConnectionError",
            "Връзката изтече (timeout). Проверете мрежовата свързаност и reachability на хоста.");
        result->title =
            QCoreApplication::translate("ConnectionError", "Мрежова временна грешка");
    } else if (contains_any(lowered, {"connection refused", no_route, "network is unreachable"})) {
        result->user_text = QCoreApplication::translate(
            "ConnectionError",
            "Няма достъп до рутера (connection refused / unreachable). Уверете се, че IP/порт "
            "са правилни и RouterOS API е включен.");
        result->title =
            QCoreApplication::translate("ConnectionError", "Достъп отказан / недостъпен хост");
    } else if (lowered.contains(QLatin1String("api"))
               && lowered.contains(QLatin1String("invalid"))) {
        result->user_text = QCoreApplication::translate(
            "ConnectionError",
            "Целевият хост отговаря, но не изглежда да поддържа RouterOS API. Проверете "
            "IP/порт и че API е активен на устройството.");
        result->title =
            QCoreApplication::translate("ConnectionError", "API неоткрит");
    } else {
        return false;
    }
    return true;
}

} // namespace

// The titles and texts are in the window's language; without a translator
// (the command line) they stay as written.
ErrorClassification format_exception_message(const QString &exc)
{
    ErrorClassification result;
    result.details = exc;
    result.user_text =
        QCoreApplication::translate("ConnectionError", "Неуспешна връзка към рутера.");
    result.title = QCoreApplication::translate("ConnectionError", "Грешка при свързване");
    try {
        const QStringList literals = byte_string_literals(exc);
        if (!literals.isEmpty()) {
            const QString &msg = literals.first();
            if (!classify_known(msg.toLower(), "no route", &result) && character_count(msg) < 200)
                result.user_text = msg;
        } else {
            classify_known(exc.toLower(), "no route to host", &result);
        }
    } catch (...) {
        // A classifier must not turn one failure into two: keep what is known.
        result.details = exc;
    }
    return result;
}

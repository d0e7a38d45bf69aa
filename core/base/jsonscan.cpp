/*
 * Checks JSON text in one pass, then reads values lazily by byte spans. top() runs skip() over the
 * whole text, which picks the string, number, literal or container scanner by the first byte; each
 * returns the offset just past its value, or -1 after fail() records an error. members(),
 * elements() and the readers run skip() again over spans that were already checked, and value()
 * gives QJsonDocument only the bytes of a container span. top() clears the error, which fail()
 * otherwise keeps from its first call.
 */
#include "core/base/jsonscan.h"

#include "core/base/hexdigit.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the UTF-8 sequence at p (at most n bytes there), or 0 when it
// is none: Qt's reader refuses such strings, overlong forms and surrogates.
int utf8Length(const char *p, int n)
{
    const uchar c = uchar(p[0]);
    int length;
    uint code;
    // Only lead bytes 0xc2..0xf4 are taken: 0x80..0xc1 are continuation bytes or overlong two-byte
    // leads, and 0xf5 and above would pass U+10FFFF.
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (length > n)
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar d = uchar(p[i]);
        if ((d & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (d & 0x3f);
    }
    // least[] is the smallest code point each length may encode: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong; ED A0 80 decodes to 0xD800, a surrogate, and is refused
    // too.
    const uint least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000))
        return 0;
    return length;
}

// Encodes one code point of at most 0x10FFFF; stringBytes turns surrogates into U+FFFD before
// calling it.
void appendUtf8(QByteArray &out, uint code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}
} // namespace

// A negative length takes all of text and a larger one is clamped to its size, so length 100 on 40
// bytes scans 40.
JsonScan::JsonScan(const QByteArray &text, int length)
    : m_data(text.constData()), m_size(length < 0 ? text.size() : qMin(length, text.size())),
      m_text(text)
{
}

int JsonScan::blanks(int pos) const
{
    while (pos < m_size) {
        const char c = m_data[pos];
        // Only these four bytes count as blanks; a form feed ends them and then fails as a value.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++pos;
    }
    return pos;
}

int JsonScan::fail(int pos, const char *what) const
{
    // Only the first failure is kept; enclosing scanners just pass the -1 up, so the innermost
    // message is the one that survives.
    if (m_errorAt < 0) {
        m_errorAt = pos;
        m_error = QStringLiteral("%1 at byte %2").arg(QLatin1String(what)).arg(pos);
    }
    return -1;
}

JsonScan::Span JsonScan::top() const
{
    m_error.clear();
    m_errorAt = -1;
    const int begin = blanks(0);
    const int end = skip(begin);
    if (end < 0)
        return Span();
    // Trailing blanks are allowed, but anything else after the value fails at its first byte: "1
    // 2" fails at byte 2.
    if (blanks(end) != m_size) {
        fail(blanks(end), "garbage after the value");
        return Span();
    }
    return Span{begin, end};
}

int JsonScan::skip(int pos, int depth) const
{
    pos = blanks(pos);
    if (pos >= m_size)
        return fail(pos, "value missing");
    switch (m_data[pos]) {
    case '{':
    case '[':
        return skipContainer(pos, depth);
    case '"':
        return skipString(pos);
    case 't':
        return skipLiteral(pos, "true");
    case 'f':
        return skipLiteral(pos, "false");
    case 'n':
        return skipLiteral(pos, "null");
    // Any other first byte is tried as a number, so a stray character is reported as an illegal
    // number.
    default:
        return skipNumber(pos);
    }
}

int JsonScan::skipString(int pos) const
{
    ++pos; // the opening quote
    while (pos < m_size) {
        // As lenient as Qt's reader: control characters pass, and an unknown
        // escape stands for its character.
        const char c = m_data[pos];
        if (c == '"')
            return pos + 1;
        if (uchar(c) >= 0x80) {
            const int n = utf8Length(m_data + pos, m_size - pos);
            if (n == 0)
                return fail(pos, "invalid UTF-8 in a string");
            pos += n;
            continue;
        }
        if (c != '\\') {
            ++pos;
            continue;
        }
        if (pos + 1 >= m_size)
            break;
        const char e = m_data[pos + 1];
        if (e == 'u') {
            if (pos + 6 > m_size)
                break;
            for (int i = 2; i < 6; ++i) {
                if (hexDigitValue(m_data[pos + i]) < 0)
                    return fail(pos, "bad escape");
            }
            pos += 6;
        } else {
            pos += 2;
        }
    }
    return fail(pos, "unterminated string");
}

int JsonScan::skipNumber(int pos) const
{
    // Scanned as Qt's reader scans numbers ("1." and ".5" pass), then taken
    // only when the text reads as a number.
    const int begin = pos;
    if (pos < m_size && m_data[pos] == '-')
        ++pos;
    // A leading zero takes no more digits: in "01" the scan stops after the 0, and the 1 then
    // fails as garbage after the value or as a missing comma.
    if (pos < m_size && m_data[pos] == '0') {
        ++pos;
    } else {
        while (pos < m_size && isDigit(m_data[pos]))
            ++pos;
    }
    if (pos < m_size && m_data[pos] == '.') {
        ++pos;
        while (pos < m_size && isDigit(m_data[pos]))
            ++pos;
    }
    if (pos < m_size && (m_data[pos] == 'e' || m_data[pos] == 'E')) {
        ++pos;
        if (pos < m_size && (m_data[pos] == '+' || m_data[pos] == '-'))
            ++pos;
        while (pos < m_size && isDigit(m_data[pos]))
            ++pos;
    }
    bool ok = pos > begin;
    if (ok)
        QByteArray(m_data + begin, pos - begin).toDouble(&ok);
    return ok ? pos : fail(begin, "illegal number");
}

int JsonScan::skipLiteral(int pos, const char *word) const
{
    const int n = int(std::strlen(word));
    if (pos + n > m_size || std::memcmp(m_data + pos, word, size_t(n)) != 0)
        return fail(pos, "illegal value");
    return pos + n;
}

int JsonScan::skipContainer(int pos, int depth) const
{
    // The top container is at depth 0, so a MaxDepth of 256 allows 256 nested levels and the 257th
    // opening bracket fails.
    if (depth >= MaxDepth)
        return fail(pos, "nested too deep");
    const bool object = m_data[pos] == '{';
    const char close = object ? '}' : ']';
    pos = blanks(pos + 1);
    // An empty container closes right after its bracket; after a comma a value is required, so
    // [1,] fails at the ']'.
    if (pos < m_size && m_data[pos] == close)
        return pos + 1;
    for (;;) {
        if (object) {
            pos = blanks(pos);
            if (pos >= m_size || m_data[pos] != '"')
                return fail(pos, "member name missing");
            pos = skipString(pos);
            if (pos < 0)
                return -1;
            pos = blanks(pos);
            if (pos >= m_size || m_data[pos] != ':')
                return fail(pos, "colon missing");
            ++pos;
        }
        pos = skip(pos, depth + 1);
        if (pos < 0)
            return -1;
        pos = blanks(pos);
        if (pos >= m_size)
            return fail(pos, "unterminated container");
        if (m_data[pos] == close)
            return pos + 1;
        if (m_data[pos] != ',')
            return fail(pos, "comma missing");
        ++pos;
    }
}

bool JsonScan::members(Span object, const std::function<bool(const QString &, Span)> &fn) const
{
    if (!isObject(object))
        return false;
    // The span was checked by top() or skip(): only its ends need looking at.
    int pos = blanks(object.begin + 1);
    if (pos >= object.end || m_data[pos] == '}')
        return true;
    for (;;) {
        pos = blanks(pos);
        if (pos >= object.end || m_data[pos] != '"')
            return false;
        const Span key{pos, skipString(pos)};
        if (key.end < 0)
            return false;
        pos = blanks(key.end) + 1; // past the colon
        // The value's span starts after its leading blanks, while skip() from the same pos finds
        // where it ends.
        const Span value{blanks(pos), skip(pos)};
        // An end past object.end means the span handed in was not one the scan produced.
        if (value.end < 0 || value.end > object.end)
            return false;
        // When fn returns false the walk stops early, but it still counts as success.
        if (!fn(string(key), value))
            return true;
        pos = blanks(value.end);
        if (pos >= object.end || m_data[pos] == '}')
            return true;
        ++pos; // past the comma
    }
}

JsonScan::Span JsonScan::member(Span object, const QString &key) const
{
    Span found;
    // Scanning goes on after a match, so a repeated key yields its last value: {"a":1,"a":2} gives
    // the span of 2.
    members(object, [&](const QString &name, Span value) {
        if (name == key)
            found = value;
        return true;
    });
    return found;
}

bool JsonScan::elements(Span array, const std::function<bool(Span)> &fn) const
{
    if (!isArray(array))
        return false;
    int pos = blanks(array.begin + 1);
    if (pos >= array.end || m_data[pos] == ']')
        return true;
    for (;;) {
        const Span value{blanks(pos), skip(pos)};
        if (value.end < 0 || value.end > array.end)
            return false;
        if (!fn(value))
            return true;
        pos = blanks(value.end);
        if (pos >= array.end || m_data[pos] == ']')
            return true;
        ++pos; // past the comma
    }
}

char JsonScan::kind(Span span) const
{
    // An invalid span, or one that reaches past the text, gives '\0', which value() turns into
    // Undefined and the is* tests reject.
    return span.isValid() && span.end <= m_size ? m_data[span.begin] : '\0';
}

bool JsonScan::isNumber(Span span) const
{
    const char c = kind(span);
    return c == '-' || c == '.' || isDigit(c);
}

QByteArray JsonScan::stringBytes(Span span) const
{
    if (!isString(span) || span.size() < 2)
        return QByteArray();
    const char *from = m_data + span.begin + 1;
    const int n = span.size() - 2;
    // Without a backslash, the bytes between the quotes are returned as they are and the decoding
    // loop is skipped.
    if (!std::memchr(from, '\\', size_t(n)))
        return QByteArray(from, n);
    QByteArray out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (from[i] != '\\' || i + 1 >= n) {
            out += from[i];
            continue;
        }
        const char e = from[++i];
        switch (e) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            if (i + 4 >= n)
                break;
            uint code = 0;
            for (int k = 1; k <= 4; ++k)
                code = code * 16 + uint(hexDigitValue(from[i + k]));
            i += 4;
            // A pair of surrogates is one character; a lone one is none.
            if (code >= 0xd800 && code < 0xdc00 && i + 6 < n && from[i + 1] == '\\' &&
                from[i + 2] == 'u') {
                uint low = 0;
                for (int k = 3; k <= 6; ++k)
                    low = low * 16 + uint(hexDigitValue(from[i + k]));
                if (low >= 0xdc00 && low < 0xe000) {
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    i += 6;
                }
            }
            // A lone surrogate, or a high one with no low one after it, becomes U+FFFD.
            appendUtf8(out, code >= 0xd800 && code < 0xe000 ? 0xfffd : code);
            break;
        }
        default: // '"', '\\', '/' and unknown ones stand for themselves
            out += e;
            break;
        }
    }
    return out;
}

double JsonScan::number(Span span) const
{
    if (!isNumber(span))
        return 0;
    return QByteArray(m_data + span.begin, span.size()).toDouble();
}

QJsonValue JsonScan::value(Span span) const
{
    switch (kind(span)) {
    case '{':
    case '[': {
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray::fromRawData(m_data + span.begin, span.size()));
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    case '"':
        return string(span);
    case 't':
        return true;
    case 'f':
        return false;
    case 'n':
        return QJsonValue::Null;
    case '\0':
        return QJsonValue::Undefined;
    default:
        return number(span);
    }
}

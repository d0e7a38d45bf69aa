#include "core/base/filenamecodec.h"

namespace {
constexpr ushort EscapeBase = 0xdc00;

bool isEscape(uint code)
{
    return code >= EscapeBase + 0x80 && code <= EscapeBase + 0xff;
}

// The length of the valid UTF-8 sequence at in (at most 4 bytes, left in
// available); 0 when the bytes there are not one, -1 when they are the valid
// beginning of one that goes on past available.
int sequence(const uchar *in, int available, uint *code)
{
    const uchar b = in[0];
    int length = 0;
    uint value = 0;
    uint least = 0;
    if (b < 0x80) {
        *code = b;
        return 1;
    } else if (b >= 0xc2 && b <= 0xdf) {
        length = 2;
        value = b & 0x1f;
        least = 0x80;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        value = b & 0x0f;
        least = 0x800;
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        value = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (i >= available)
            return -1;
        if ((in[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (in[i] & 0x3f);
        // Overlong forms, surrogates and code points past U+10FFFF are
        // refused as early as their second byte tells.
        if (i == 1) {
            if ((b == 0xe0 && in[1] < 0xa0) || (b == 0xed && in[1] > 0x9f) ||
                (b == 0xf0 && in[1] < 0x90) || (b == 0xf4 && in[1] > 0x8f))
                return 0;
        }
    }
    if (value < least)
        return 0;
    *code = value;
    return length;
}
} // namespace

void FileNameCodec::install()
{
    // Qt keeps the codecs it is given; this one lives as long as the program.
    static FileNameCodec *codec = new FileNameCodec;
    QTextCodec::setCodecForLocale(codec);
}

QByteArray FileNameCodec::name() const
{
    return QByteArrayLiteral("UTF-8 file names");
}

int FileNameCodec::mibEnum() const
{
    // Private to this program: no IANA character set has this number.
    return -106;
}

QString FileNameCodec::convertToUnicode(const char *in, int length, ConverterState *state) const
{
    // The bytes of a sequence that the last piece ended in the middle of.
    QByteArray bytes;
    if (state && state->remainingChars > 0) {
        for (int i = 0; i < state->remainingChars; ++i)
            bytes.append(char(state->state_data[i]));
        state->remainingChars = 0;
    }
    bytes.append(in, length);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const int size = bytes.size();
    QString out;
    out.reserve(size);
    for (int i = 0; i < size;) {
        uint code = 0;
        const int n = sequence(data + i, size - i, &code);
        if (n == -1 && state) {
            // Kept for the next piece of a stream.
            state->remainingChars = size - i;
            for (int k = 0; k < size - i; ++k)
                state->state_data[k] = data[i + k];
            break;
        }
        if (n <= 0) {
            out.append(QChar(ushort(EscapeBase + data[i])));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(code)));
            out.append(QChar(QChar::lowSurrogate(code)));
        } else {
            out.append(QChar(ushort(code)));
        }
        i += n;
    }
    return out;
}

QByteArray FileNameCodec::convertFromUnicode(const QChar *in, int length,
                                             ConverterState *state) const
{
    QByteArray out;
    out.reserve(length * 3);
    int i = 0;
    ushort pendingHigh = 0;
    if (state && state->remainingChars > 0) {
        pendingHigh = ushort(state->state_data[0]);
        state->remainingChars = 0;
    }
    auto put = [&out](uint code) {
        if (code < 0x80) {
            out.append(char(code));
        } else if (code < 0x800) {
            out.append(char(0xc0 | (code >> 6)));
            out.append(char(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out.append(char(0xe0 | (code >> 12)));
            out.append(char(0x80 | ((code >> 6) & 0x3f)));
            out.append(char(0x80 | (code & 0x3f)));
        } else {
            out.append(char(0xf0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3f)));
            out.append(char(0x80 | ((code >> 6) & 0x3f)));
            out.append(char(0x80 | (code & 0x3f)));
        }
    };
    for (; i < length || pendingHigh; ++i) {
        if (pendingHigh) {
            if (i < length && in[i].isLowSurrogate()) {
                put(QChar::surrogateToUcs4(pendingHigh, in[i].unicode()));
                pendingHigh = 0;
                continue;
            }
            if (i >= length && state) {
                // The low half may come with the next piece.
                state->remainingChars = 1;
                state->state_data[0] = pendingHigh;
                break;
            }
            out.append('?');
            pendingHigh = 0;
            if (i >= length)
                break;
        }
        const ushort u = in[i].unicode();
        if (QChar::isHighSurrogate(u)) {
            pendingHigh = u;
        } else if (isEscape(u)) {
            out.append(char(u - EscapeBase));
        } else if (QChar::isLowSurrogate(u)) {
            out.append('?');
        } else {
            put(u);
        }
    }
    return out;
}

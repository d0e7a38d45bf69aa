/*
 * Encodes and decodes the single-instance wire format. The factories build a message from paths or
 * text lines, and fits checks the limits that encode will not exceed. parse checks a buffer in
 * header order: it answers NeedMore for a correct but short beginning and refuses as soon as a
 * byte is wrong. sendReply trims a refusal list so the answer to any accepted Send still encodes.
 */
#include "core/launch/instancemessage.h"

#include <QFile>
#include <QtEndian>

// The definition of the member array, which encode and parse use by address.
constexpr char InstanceMessage::magic[];

namespace {

// Only the four letters count; the array's terminating zero is never sent.
constexpr int magicSize = 4;

quint32 readU32(const char *at)
{
    return qFromBigEndian<quint32>(at);
}

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

bool knownKind(quint8 kind)
{
    return kind == InstanceMessage::Show || kind == InstanceMessage::Send ||
           kind == InstanceMessage::Reply;
}

} // namespace

InstanceMessage InstanceMessage::make(Kind kind, quint8 status, const QList<QByteArray> &items)
{
    InstanceMessage m;
    m.m_kind = kind;
    m.m_status = status;
    m.m_items = items;
    return m;
}

InstanceMessage InstanceMessage::show()
{
    return make(Show, 0, {});
}

InstanceMessage InstanceMessage::send(const QStringList &paths)
{
    QList<QByteArray> items;
    for (const QString &p : paths)
        items << QFile::encodeName(p);
    return make(Send, 0, items);
}

InstanceMessage InstanceMessage::reply(quint8 status, const QStringList &lines)
{
    QList<QByteArray> items;
    for (const QString &l : lines)
        items << l.toUtf8();
    return make(Reply, status, items);
}

InstanceMessage InstanceMessage::sendReply(const QStringList &refusals, const QStringList &closing)
{
    QStringList lines;
    // With 25 refusals, 20 lines are kept, and any longer than 1024 characters is cut to 1021 plus
    // "..."; then "... and 5 more files that cannot be sent" is added.
    for (const QString &line : refusals.mid(0, maxReplyRefusals))
        lines << (line.size() > maxReplyLineChars
                      ? line.left(maxReplyLineChars - 3) + QStringLiteral("...")
                      : line);
    if (refusals.size() > maxReplyRefusals)
        lines << QStringLiteral("... and %1 more files that cannot be sent")
                     .arg(refusals.size() - maxReplyRefusals);
    // With at most 25 lines of at most 1024 characters, and at most 3 UTF-8 bytes per character,
    // the body stays under 25 × (4 + 3072) + 4 = 76 904 bytes, far inside maxBodySize.
    for (const QString &line : closing.mid(0, 4))
        lines << line.left(maxReplyLineChars);
    return reply(refusals.isEmpty() ? 0 : 1, lines);
}

QStringList InstanceMessage::paths() const
{
    QStringList out;
    for (const QByteArray &item : m_items)
        out << QFile::decodeName(item);
    return out;
}

QStringList InstanceMessage::lines() const
{
    QStringList out;
    for (const QByteArray &item : m_items)
        out << QString::fromUtf8(item);
    return out;
}

bool InstanceMessage::fits() const
{
    if (quint32(m_items.size()) > maxItems)
        return false;
    // The body starts with its 4-byte item count, and each item adds a 4-byte length. The sum is
    // kept in 64 bits so that many large items cannot wrap around below maxBodySize.
    quint64 body = 4;
    for (const QByteArray &item : m_items)
        body += 4 + quint64(item.size());
    return body <= maxBodySize;
}

QByteArray InstanceMessage::encode() const
{
    if (!fits())
        return QByteArray();
    QByteArray body;
    appendU32(body, quint32(m_items.size()));
    for (const QByteArray &item : m_items) {
        appendU32(body, quint32(item.size()));
        body += item;
    }
    // The header is 4 magic bytes, then version, kind, status and a zero byte, then the 4-byte
    // body length, which makes headerSize, 12 bytes.
    QByteArray out(magic, magicSize);
    out += char(currentVersion);
    out += char(m_kind);
    out += char(m_status);
    out += char(0);
    appendU32(out, quint32(body.size()));
    return out + body;
}

InstanceMessage::Parse InstanceMessage::parse(const QByteArray &buffer, InstanceMessage *message,
                                              int *used)
{
    // Garbage is refused as soon as its first bytes show it, not once it has
    // filled a header.
    const int seen = qMin(buffer.size(), magicSize);
    // With only "LM" received, seen is 2 and just those two bytes are compared.
    if (buffer.left(seen) != QByteArray(magic, seen))
        return Parse::Malformed;
    if (buffer.size() <= magicSize)
        return Parse::NeedMore;
    // The version sits at offset 4 and is judged before the rest of the header has arrived.
    if (quint8(buffer.at(4)) != currentVersion)
        return Parse::UnknownVersion;
    if (buffer.size() < headerSize)
        return Parse::NeedMore;

    const char *data = buffer.constData();
    const quint8 kind = quint8(data[5]);
    const quint8 status = quint8(data[6]);
    // The fourth header byte must be zero, and only a Reply may carry a status.
    if (!knownKind(kind) || data[7] != 0 || (kind != Reply && status != 0))
        return Parse::Malformed;
    const quint32 length = readU32(data + 8);
    if (length > maxBodySize)
        return Parse::Oversize;
    // A body shorter than 4 bytes cannot hold its item count.
    if (length < 4)
        return Parse::Malformed;
    // The buffer is at least headerSize long here, so the subtraction cannot go negative.
    if (quint32(buffer.size() - headerSize) < length)
        return Parse::NeedMore;

    const char *at = data + headerSize;
    const char *const end = at + length;
    const quint32 count = readU32(at);
    at += 4;
    if (count > maxItems)
        return Parse::Oversize;
    // Every item needs at least its length field: a count that cannot fit is
    // refused before anything is allocated for it.
    if (quint64(count) * 4 > quint64(end - at))
        return Parse::Malformed;
    QList<QByteArray> items;
    items.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        if (end - at < 4)
            return Parse::Malformed;
        const quint32 size = readU32(at);
        at += 4;
        if (size > quint32(end - at))
            return Parse::Malformed;
        items << QByteArray(at, int(size));
        at += size;
    }
    // Bytes left inside the declared body after the last item make the message Malformed.
    if (at != end)
        return Parse::Malformed;
    // A Show must carry no items and a Send at least one; a Reply may carry any number.
    if ((kind == Show && count != 0) || (kind == Send && count == 0))
        return Parse::Malformed;

    *message = make(Kind(kind), status, items);
    *used = headerSize + int(length);
    return Parse::Complete;
}

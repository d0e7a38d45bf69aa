#include "core/link/packetreassembler.h"

#include "core/link/linklog.h"

PacketReassembler::PacketReassembler(Packet::ByteOrder lengthOrder) : m_order(lengthOrder) {}

QList<QByteArray> PacketReassembler::feed(const QByteArray &bytes)
{
    static const QByteArray magic("PKG/");
    QList<QByteArray> bodies;
    m_buffer.append(bytes);
    int pos = 0;
    for (;;) {
        const int start = m_buffer.indexOf(magic, pos);
        if (start < 0) {
            // Nothing but junk left. Keep a tail that may be the start of the
            // next magic split across reads ("P", "PK", "PKG").
            int keep = 0;
            for (int n = 3; n > 0; --n) {
                if (m_buffer.size() - pos >= n && m_buffer.endsWith(magic.left(n))) {
                    keep = n;
                    break;
                }
            }
            m_buffer = m_buffer.right(keep);
            return bodies;
        }
        pos = start;
        if (m_buffer.size() - pos < Packet::headerSize)
            break;
        const quint32 length = Packet::readLength(m_buffer.constData() + pos, m_order);
        if (length > Packet::maxBodySize) {
            qCWarning(lcLink, "packet length %u too large, buffer dropped", length);
            m_buffer.clear();
            return bodies;
        }
        if (qint64(m_buffer.size()) - pos < qint64(Packet::headerSize) + length)
            break;
        if (qint64(m_buffer.size()) - pos == qint64(Packet::headerSize) + length) {
            // The packet ends the buffer (the usual case, and always for a
            // large one): the buffer becomes the body, without a copy.
            m_buffer.remove(0, pos + Packet::headerSize);
            bodies.append(std::move(m_buffer));
            m_buffer = QByteArray();
            return bodies;
        }
        const int end = pos + Packet::headerSize + int(length);
        if (int(length) > shrinkAbove) {
            // A large packet with the start of the next behind it: what
            // follows (at most the last read) is copied, not the packet.
            QByteArray rest = m_buffer.mid(end);
            m_buffer.truncate(end);
            m_buffer.remove(0, pos + Packet::headerSize);
            bodies.append(std::move(m_buffer));
            m_buffer = std::move(rest);
            pos = 0;
            continue;
        }
        bodies.append(m_buffer.mid(pos + Packet::headerSize, int(length)));
        pos = end;
    }
    m_buffer.remove(0, pos);
    // A large packet leaves a large allocation behind; what is left of it is small.
    if (m_buffer.capacity() > shrinkAbove && m_buffer.size() < m_buffer.capacity() / 4)
        m_buffer.squeeze();
    return bodies;
}

#pragma once

#include "core/link/packet.h"

#include <QByteArray>
#include <QList>

// Cuts packet bodies out of a byte stream. Bytes before "PKG/" are skipped;
// a length field above Packet::maxBodySize drops everything buffered. The
// buffer shrinks again after a large packet.
class PacketReassembler
{
public:
    static constexpr int shrinkAbove = 1024 * 1024;

    explicit PacketReassembler(Packet::ByteOrder lengthOrder);

    // Appends bytes and returns the bodies of every packet now complete, in order.
    QList<QByteArray> feed(const QByteArray &bytes);
    int bufferedBytes() const { return m_buffer.size(); }
    // Lets go of the buffer and its memory.
    void clear() { m_buffer.clear(); }

private:
    Packet::ByteOrder m_order;
    QByteArray m_buffer;
};

#pragma once

#include <QByteArray>

// One packet of the command channel: "PKG/", four zero bytes, the body length
// as an unsigned 32-bit number, then the body. The PC writes the length
// little-endian and reads it big-endian; the TV does the opposite.
class Packet
{
public:
    enum ByteOrder
    {
        LittleEndian,
        BigEndian
    };

    static constexpr int headerSize = 12;
    // Largest length field accepted, the cap of one message: a header that
    // announces more is refused before any of its body is buffered.
    static constexpr quint32 maxBodySize = 64 * 1024 * 1024;

    static QByteArray frame(const QByteArray &body, ByteOrder order);
    static QByteArray header(quint32 bodyLength, ByteOrder order);
    static quint32 readLength(const char *header, ByteOrder order);
};

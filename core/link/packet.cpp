/*
 * Builds packet headers and whole frames and reads a header's length field; the caller always
 * names the byte order, so writing and reading share one code.
 */
#include "core/link/packet.h"

#include <QtEndian>

QByteArray Packet::header(quint32 bodyLength, ByteOrder order)
{
    // The explicit size keeps the four zero bytes that a bare literal would stop at.
    QByteArray h("PKG/\0\0\0\0", 8);
    char len[4];
    if (order == LittleEndian)
        qToLittleEndian(bodyLength, len);
    else
        qToBigEndian(bodyLength, len);
    h.append(len, 4);
    return h;
}

QByteArray Packet::frame(const QByteArray &body, ByteOrder order)
{
    return header(quint32(body.size()), order) + body;
}

quint32 Packet::readLength(const char *header, ByteOrder order)
{
    // Reads bytes 8 to 11, so header must point at all twelve header bytes.
    return order == LittleEndian ? qFromLittleEndian<quint32>(header + 8)
                                 : qFromBigEndian<quint32>(header + 8);
}

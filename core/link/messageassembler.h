#pragma once

#include "core/link/packet.h"

#include <QByteArray>

// Joins packet bodies until the end mark "/end". The text before the first
// mark is one message; the mark and everything after it are dropped. A buffer
// that grows past the cap without a mark is dropped, so a peer that never
// ends its message cannot exhaust memory.
class MessageAssembler
{
public:
    static constexpr int defaultCap = int(Packet::maxBodySize);

    explicit MessageAssembler(int cap = defaultCap);

    // Returns true and sets *message when body completed a message. A body
    // handed over with std::move that holds a whole message is not copied.
    bool feed(QByteArray body, QByteArray *message);
    int bufferedBytes() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }

private:
    int m_cap;
    QByteArray m_buffer;
};

#include "core/link/messageassembler.h"

#include "core/link/linklog.h"

MessageAssembler::MessageAssembler(int cap) : m_cap(cap) {}

bool MessageAssembler::feed(QByteArray body, QByteArray *message)
{
    // Only the new bytes and the three before them can complete a mark.
    const int from = qMax(0, m_buffer.size() - 3);
    if (qint64(m_buffer.size()) + body.size() > 0x7fffff00) {
        // Joining would not even fit one array; neither part can be a message.
        qCWarning(lcLink, "message over %d bytes without /end, dropped", m_cap);
        m_buffer.clear();
        return false;
    }
    // A message that comes in one body is taken over, not copied.
    if (m_buffer.isEmpty())
        m_buffer = std::move(body);
    else
        m_buffer.append(body);
    const int end = m_buffer.indexOf("/end", from);
    if (end < 0) {
        if (m_buffer.size() > m_cap) {
            qCWarning(lcLink, "message over %d bytes without /end, dropped", m_cap);
            m_buffer.clear();
        }
        return false;
    }
    // Usually the mark ends the buffer: cut in place rather than copy.
    if (end + 4 == m_buffer.size()) {
        m_buffer.truncate(end);
        *message = std::move(m_buffer);
    } else {
        *message = m_buffer.left(end);
    }
    m_buffer.clear();
    return true;
}

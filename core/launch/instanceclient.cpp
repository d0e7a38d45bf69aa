/*
 * Blocking client side of the single-instance socket, used in the order connectTo, then deliver.
 * deliver encodes the message and writes it all within one deadline. For a Send it then keeps
 * reading until InstanceMessage::parse yields a whole message, the time runs out, or the bytes
 * cannot be parsed.
 */
#include "core/launch/instanceclient.h"

#include <QDeadlineTimer>

bool InstanceClient::connectTo(const QString &name, int timeoutMs)
{
    m_socket.connectToServer(name, QIODevice::ReadWrite);
    return m_socket.waitForConnected(timeoutMs);
}

bool InstanceClient::deliver(const InstanceMessage &message, InstanceMessage *reply, int timeoutMs)
{
    const QByteArray bytes = message.encode();
    if (bytes.isEmpty() || m_socket.state() != QLocalSocket::ConnectedState)
        return false;
    // One deadline covers both writing and waiting for the answer, so each wait gets only what is
    // left of timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    m_socket.write(bytes);
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    if (message.kind() != InstanceMessage::Send) {
        m_socket.disconnectFromServer();
        return true;
    }
    // The running program answers and closes; what it wrote stays readable
    // after the close.
    QByteArray buffer;
    for (;;) {
        // A false result here (timeout or close) is not acted on yet: readAll still collects bytes
        // buffered before the close, and only when those fail to complete a message does the call
        // return false.
        const bool more = m_socket.waitForReadyRead(int(deadline.remainingTime()));
        buffer += m_socket.readAll();
        int used = 0;
        const InstanceMessage::Parse parsed = InstanceMessage::parse(buffer, reply, &used);
        if (parsed == InstanceMessage::Parse::Complete) {
            m_socket.disconnectFromServer();
            return reply->kind() == InstanceMessage::Reply;
        }
        if (parsed != InstanceMessage::Parse::NeedMore || !more)
            return false;
    }
}

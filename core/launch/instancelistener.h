#pragma once

#include "core/launch/instancemessage.h"

#include <QHash>
#include <QObject>
#include <functional>

class QLocalServer;
class QLocalSocket;

// The running program's end of the single-instance socket: a local socket
// named after the executable in the user's temporary folder, readable and
// writable by the user only. Each connection carries one InstanceMessage:
// Show brings the window up, Send hands over files and is answered with a
// Reply. A connection that sends nothing (how older versions asked) counts as
// Show once it closes or its deadline passes.
//
// The socket is the user's own; still its input is read as untrusted: peers of
// another user are refused, a message is at most InstanceMessage's limits,
// unfinished ones are dropped at the deadline, at most maxConnections are
// served at once, and garbage is answered with status 2 and dropped.
class InstanceListener : public QObject
{
    Q_OBJECT

public:
    // Answers a Send with the Reply that goes back to the second start.
    using SendHandler = std::function<InstanceMessage(const QStringList &paths)>;

    static constexpr int defaultDeadlineMs = 5000;
    static constexpr int maxConnections = 16;
    // The status of the Reply to a message that was not understood.
    static constexpr quint8 notUnderstood = 2;

    explicit InstanceListener(QObject *parent = nullptr);
    ~InstanceListener() override;

    // Listens under name, taking the name over from a crashed instance.
    bool listen(const QString &name);
    QString fullServerName() const;
    // How long a connection may take to deliver its message.
    void setDeadline(int ms) { m_deadlineMs = ms; }
    // Without a handler a Send is answered with status 1.
    void setSendHandler(SendHandler handler) { m_sendHandler = std::move(handler); }
    // Connections still being read.
    int openConnections() const { return m_buffers.size(); }

signals:
    void showRequested();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void onClosed(QLocalSocket *socket);
    void onDeadline(QLocalSocket *socket);
    // Ends a connection that closed or ran out of time before a whole message.
    void end(QLocalSocket *socket, const char *unfinished);
    void handle(QLocalSocket *socket, const InstanceMessage &message);
    // Stops reading socket; writes reply first when it is not empty.
    void finish(QLocalSocket *socket, const QByteArray &reply = QByteArray());

    QLocalServer *m_server;
    SendHandler m_sendHandler;
    QHash<QLocalSocket *, QByteArray> m_buffers;
    int m_deadlineMs = defaultDeadlineMs;
};

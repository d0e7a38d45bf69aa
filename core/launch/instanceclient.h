#pragma once

#include "core/launch/instancemessage.h"

#include <QLocalSocket>

// A second start's end of the single-instance socket: finds the running
// program and hands it a message. Blocking; it runs before any event loop.
class InstanceClient
{
public:
    // True when a program listens under name; waits up to timeoutMs.
    bool connectTo(const QString &name, int timeoutMs);
    // Hands message over. A Show is only written; a Send waits up to
    // timeoutMs for the answer and leaves it in *reply. False when the
    // message could not be written, or no Reply came in time.
    bool deliver(const InstanceMessage &message, InstanceMessage *reply, int timeoutMs);

private:
    QLocalSocket m_socket;
};

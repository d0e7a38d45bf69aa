#pragma once

#include "mirrorconnection.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QSocketNotifier;

// The TV's mirror port: accepts senders of MPEG-TS over TCP and decodes their streams. One
// sender is shown at a time: a second one takes over, and the first is told so ("preempted")
// and let go. With the fault "refuse" nothing listens, so connections are refused.
class MirrorSink : public QObject
{
    Q_OBJECT

public:
    MirrorSink(quint16 port, const MirrorBehaviour &behaviour, QObject *parent = nullptr);
    ~MirrorSink() override;

    bool start();
    void stop();

signals:
    void image(const QImage &picture);

private:
    void accept();
    void forget(MirrorConnection *connection);

    const quint16 m_port;
    const MirrorBehaviour m_behaviour;
    int m_listener = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<MirrorConnection *> m_connections;
    QPointer<MirrorConnection> m_current;
    int m_nextId = 1;
};

#pragma once

#include "core/mirror/mirrorstatus.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class MirrorLibrary;
class QTimer;

// One mirroring session at a time through the mirroring library, without
// the page: starting and stopping it, what its status codes mean (the status
// line, stopping, restarting after an encoder failure, holding the network
// alarm), and the pause a TV needs to leave mirroring before it is told to
// play something else. The library's codes may come on its own threads; they
// are applied on this object's thread.
class MirrorControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int alarmHoldMs = 3000;
    static constexpr int stopPauseMs = 1000;
    // The program always asks for sound, high quality and the software encoder.
    static constexpr int audio = 1;
    static constexpr int quality = 0;
    static constexpr int encoder = 1;

    // library stays the caller's and must outlive this object.
    explicit MirrorControl(MirrorLibrary *library, QObject *parent = nullptr);

    bool isRunning() const { return m_handle != 0; }
    quintptr sessionHandle() const { return m_handle; }
    // The library said the transmission succeeded.
    bool isConnected() const { return m_connected; }
    // The red network message is within its hold.
    bool networkAlarm() const { return m_networkAlarm; }
    // Mirroring was stopped for a push and the TV is given its moment.
    bool isLeaving() const;

    // Runs then at once, or when the pause after stopForPush() has passed.
    void whenSettled(std::function<void()> then);

public slots:
    // Mirrors to the TV at address (dotted IPv4).
    void start(const QString &address);
    void stop();
    // Stops a running session before a push; the push then waits a second
    // (see whenSettled()). Nothing waits when nothing was mirroring.
    void stopForPush();

signals:
    void statusChanged(const QString &text, MirrorStatusEffect::Colour colour);
    void runningChanged(bool running);

private:
    void onStatus(int code, int kind, int value);
    void setStatus(const QString &text, MirrorStatusEffect::Colour colour);
    void settle();

    MirrorLibrary *m_library;
    QTimer *m_alarm;
    QTimer *m_leaving;
    QList<std::function<void()>> m_waiting;
    quintptr m_handle = 0;
    QString m_address;
    bool m_connected = false;
    bool m_networkAlarm = false;
};

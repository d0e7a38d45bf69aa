#pragma once

#include "core/base/settings.h"
#include "core/mirror/mirrorlibrary.h"
#include "core/mirror/mirrorrestart.h"
#include "core/mirror/mirrorstatus.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// One mirroring session at a time through the mirroring library, without
// the page: starting and stopping it with the user's mirroring settings,
// what its status codes mean (the status line, stopping, starting again
// after a failure with a growing wait and giving up after a few, holding the
// network alarm), and the pause a TV needs to leave mirroring before it is
// told to play something else. The library's codes may come on its own
// threads; they are applied on this object's thread.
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

    // library stays the caller's and must outlive this object; settings are
    // the program's (60 pictures a second, the stream offered to players).
    MirrorControl(MirrorLibrary *library, const Settings &settings, QObject *parent = nullptr);

    // A session runs, or waits to be started again after a failure.
    bool isRunning() const;
    // The library's session, 0 while none runs.
    quintptr sessionHandle() const { return m_handle; }
    // The library said the transmission succeeded.
    bool isConnected() const { return m_connected; }
    // The red network message is within its hold.
    bool networkAlarm() const { return m_networkAlarm; }
    // Mirroring was stopped for a push and the TV is given its moment.
    bool isLeaving() const;

    // The settings that go with the next start; each change is saved.
    bool sixtyPictures() const;
    void setSixtyPictures(bool on);
    bool offersStream() const;
    void setOfferStream(bool on);
    MirrorStartOptions startOptions() const;

    // Runs then at once, or when the pause after stopForPush() has passed.
    void whenSettled(std::function<void()> then);

    // The session has no TV: its stream goes over HTTP alone (to a DLNA TV).
    bool isLive() const { return m_live; }

public slots:
    // Mirrors to the TV at address (dotted IPv4).
    void start(const QString &address);
    // Mirrors without a TV: the live stream (/mirror.ts) is the session's only reader, served to
    // reader alone unless the user offers the stream to players; H.264 main profile, as DLNA
    // TVs want it. Failures start the session again as start() does.
    void startLive(const QString &reader);
    // Ends the session, or the wait before it is started again.
    void stop();
    // Stops a running session before a push; the push then waits a second
    // (see whenSettled()). Nothing waits when nothing was mirroring.
    void stopForPush();

signals:
    void statusChanged(const QString &text, MirrorStatusEffect::Colour colour);
    void runningChanged(bool running);
    // A session (also one started again after a failure) sends its first pictures.
    void sessionConnected();

private:
    void startSession();
    void endSession();
    void restartLater(const QString &message);
    void onStatus(int code, int kind, int value);
    void setStatus(const QString &text, MirrorStatusEffect::Colour colour);
    void setRunning(bool running);
    void settle();

    MirrorLibrary *m_library;
    Settings m_settings;
    QTimer *m_alarm;
    QTimer *m_leaving;
    QTimer *m_restart; // "restartTimer"
    MirrorRestart m_restarts;
    QElapsedTimer m_clock;
    qint64 m_startedMs = 0;
    QList<std::function<void()>> m_waiting;
    quintptr m_handle = 0;
    QString m_address;
    QString m_reader;    // startLive()'s
    bool m_live = false; // startLive(): no TV, the stream alone
    bool m_running = false;
    bool m_connected = false;
    bool m_networkAlarm = false;
};

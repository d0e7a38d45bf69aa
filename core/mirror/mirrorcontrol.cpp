#include "core/mirror/mirrorcontrol.h"

#include "core/mirror/mirrorlibrary.h"
#include "core/mirror/mirrorlog.h"

#include <QTimer>

MirrorControl::MirrorControl(MirrorLibrary *library, QObject *parent)
    : QObject(parent), m_library(library), m_alarm(new QTimer(this)), m_leaving(new QTimer(this))
{
    m_alarm->setSingleShot(true);
    m_alarm->setInterval(alarmHoldMs);
    connect(m_alarm, &QTimer::timeout, this, [this] { m_networkAlarm = false; });
    m_leaving->setSingleShot(true);
    m_leaving->setInterval(stopPauseMs);
    connect(m_leaving, &QTimer::timeout, this, &MirrorControl::settle);
    // The library reports on its own threads: every effect is applied here, on ours.
    connect(m_library, &MirrorLibrary::status, this, &MirrorControl::onStatus,
            Qt::QueuedConnection);
}

bool MirrorControl::isLeaving() const
{
    return m_leaving->isActive();
}

void MirrorControl::setStatus(const QString &text, MirrorStatusEffect::Colour colour)
{
    emit statusChanged(text, colour);
}

void MirrorControl::start(const QString &address)
{
    m_address = address;
    m_connected = false;
    if (address.isEmpty()) {
        setStatus(QObject::tr("IP address is empty!Please select TV first!"),
                  MirrorStatusEffect::Black);
        qCWarning(lcMirror) << "error!IP address is empty!";
        return;
    }
    setStatus(QObject::tr("Starting screen transmission now!"), MirrorStatusEffect::Black);
    m_handle = m_library->startMirror(address.toLatin1(), audio, quality, encoder);
    if (m_handle == 0) {
        setStatus(QObject::tr("Failed to start the screen transmission!"),
                  MirrorStatusEffect::Black);
        qCWarning(lcMirror) << "Failed to start the screen transmission!";
        return;
    }
    emit runningChanged(true);
}

void MirrorControl::stop()
{
    if (m_handle != 0) {
        m_library->stopMirror(m_handle);
        m_handle = 0;
        emit runningChanged(false);
    }
    m_connected = false;
}

void MirrorControl::stopForPush()
{
    if (!isRunning())
        return;
    stop();
    // Gives the TV a moment to leave mirroring before it is told to play something else.
    m_leaving->start();
}

void MirrorControl::whenSettled(std::function<void()> then)
{
    if (isLeaving())
        m_waiting.append(std::move(then));
    else
        then();
}

void MirrorControl::settle()
{
    const QList<std::function<void()>> waiting = m_waiting;
    m_waiting.clear();
    for (const std::function<void()> &then : waiting)
        then();
}

void MirrorControl::onStatus(int code, int kind, int value)
{
    const MirrorStatusEffect e =
        MirrorStatusEffect::of(code, kind, quint32(value), m_connected, m_networkAlarm);
    if (e.setConnected)
        m_connected = true;
    if (e.log)
        qCInfo(lcMirror) << e.message;
    if (e.startAlarm) {
        m_networkAlarm = true;
        m_alarm->start();
    }
    if (e.action == MirrorStatusEffect::Stop || e.action == MirrorStatusEffect::StopThenStart)
        stop();
    if (e.action == MirrorStatusEffect::StopThenStart)
        start(m_address);
    if (e.changesLine)
        setStatus(e.message, e.colour);
}

/*
 * Runs one mirroring session through MirrorLibrary and turns its status codes into effects.
 * start() and startLive() reset the failure count and call startSession(), which starts a library
 * session with the options from the settings. onStatus(), queued onto this thread, applies what
 * MirrorStatusEffect decides: marking the session connected, raising the network alarm for 3 s,
 * stopping, or ending it and starting again after a wait from MirrorRestart. stopForPush() stops
 * the session and opens a one-second pause; callbacks given to whenSettled() during it run in
 * settle().
 */
#include "core/mirror/mirrorcontrol.h"

#include "core/mirror/mirrorlog.h"

#include <QTimer>

MirrorControl::MirrorControl(MirrorLibrary *library, const Settings &settings, QObject *parent)
    : QObject(parent), m_library(library), m_settings(settings), m_alarm(new QTimer(this)),
      m_leaving(new QTimer(this)), m_restart(new QTimer(this))
{
    m_alarm->setSingleShot(true);
    m_alarm->setInterval(alarmHoldMs);
    // Each new alarm restarts the hold, and the alarm is cleared when it runs out.
    connect(m_alarm, &QTimer::timeout, this, [this] { m_networkAlarm = false; });
    m_leaving->setSingleShot(true);
    m_leaving->setInterval(stopPauseMs);
    connect(m_leaving, &QTimer::timeout, this, &MirrorControl::settle);
    m_restart->setObjectName(QStringLiteral("restartTimer"));
    m_restart->setSingleShot(true);
    // Starting again keeps the address, the live mode and the failure count.
    connect(m_restart, &QTimer::timeout, this, &MirrorControl::startSession);
    m_clock.start();
    // The library reports on its own threads: every effect is applied here, on ours.
    connect(m_library, &MirrorLibrary::status, this, &MirrorControl::onStatus,
            Qt::QueuedConnection);
}

bool MirrorControl::isRunning() const
{
    return m_running;
}

bool MirrorControl::isLeaving() const
{
    return m_leaving->isActive();
}

bool MirrorControl::sixtyPictures() const
{
    return m_settings.flag(Settings::Flag::Mirror60Fps);
}

void MirrorControl::setSixtyPictures(bool on)
{
    m_settings.setFlag(Settings::Flag::Mirror60Fps, on);
}

bool MirrorControl::offersStream() const
{
    return m_settings.flag(Settings::Flag::MirrorOfferStream);
}

void MirrorControl::setOfferStream(bool on)
{
    m_settings.setFlag(Settings::Flag::MirrorOfferStream, on);
}

MirrorStartOptions MirrorControl::startOptions() const
{
    MirrorStartOptions options;
    options.frameRate = sixtyPictures() ? 60 : 30;
    options.offerStream = offersStream();
    return options;
}

void MirrorControl::setStatus(const QString &text, MirrorStatusEffect::Colour colour)
{
    emit statusChanged(text, colour);
}

void MirrorControl::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

void MirrorControl::start(const QString &address)
{
    // The user's start: a new count of failures.
    m_restart->stop();
    m_restarts.reset();
    m_address = address;
    m_live = false;
    startSession();
}

void MirrorControl::startLive(const QString &reader)
{
    m_restart->stop();
    m_restarts.reset();
    // An empty address is what makes the library session run without a TV.
    m_address.clear();
    m_reader = reader;
    m_live = true;
    startSession();
}

void MirrorControl::startSession()
{
    m_connected = false;
    // Only start() with an empty address gets here; a live session needs no address.
    if (m_address.isEmpty() && !m_live) {
        setStatus(QObject::tr("IP address is empty!Please select TV first!"),
                  MirrorStatusEffect::Black);
        qCWarning(lcMirror) << "error!IP address is empty!";
        setRunning(false);
        return;
    }
    setStatus(QObject::tr("Starting screen transmission now!"), MirrorStatusEffect::Black);
    // Kept so that MirrorRestart can judge how long the session lasted before it failed.
    m_startedMs = m_clock.elapsed();
    MirrorStartOptions options = startOptions();
    if (m_live) {
        options.mainProfile = true;
        if (!options.offerStream)
            options.streamReader = m_reader;
    }
    m_handle = m_library->startMirror(m_address.toLatin1(), audio, quality, encoder, options);
    if (m_handle == 0) {
        setStatus(QObject::tr("Failed to start the screen transmission!"),
                  MirrorStatusEffect::Black);
        qCWarning(lcMirror) << "Failed to start the screen transmission!";
        setRunning(false);
        return;
    }
    // runningChanged is emitted only when the state actually changes.
    setRunning(true);
}

void MirrorControl::endSession()
{
    if (m_handle != 0) {
        m_library->stopMirror(m_handle);
        m_handle = 0;
    }
    m_connected = false;
}

void MirrorControl::stop()
{
    m_restart->stop();
    endSession();
    setRunning(false);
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
    // Callbacks given during the pause run in order when it ends; outside the pause they run at
    // once.
    if (isLeaving())
        m_waiting.append(std::move(then));
    else
        then();
}

void MirrorControl::settle()
{
    // The list is copied first, so a callback that calls stopForPush() and queues more keeps those
    // for the next settle.
    const QList<std::function<void()>> waiting = m_waiting;
    m_waiting.clear();
    for (const std::function<void()> &then : waiting)
        then();
}

void MirrorControl::restartLater(const QString &message)
{
    // A failure that comes back is not retried at once and without end.
    const qint64 wait = m_restarts.failed(m_startedMs, m_clock.elapsed());
    // A negative wait means the tries are used up. The message counts MaxTries + 1 failures, e.g.
    // 4 when MaxTries is 3.
    if (wait < 0) {
        setStatus(message + QLatin1Char(' ') +
                      QObject::tr("Mirroring failed %1 times in a row and was stopped.")
                          .arg(MirrorRestart::MaxTries + 1),
                  MirrorStatusEffect::Black);
        qCWarning(lcMirror) << "mirroring failed" << MirrorRestart::MaxTries + 1
                            << "times in a row; not started again";
        setRunning(false);
        return;
    }
    qCInfo(lcMirror) << "starting mirroring again in" << wait << "ms";
    m_restart->start(int(wait));
}

void MirrorControl::onStatus(int code, int kind, int value)
{
    // The same code can mean different things depending on whether the session is already
    // connected and whether the alarm is held.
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
    if (e.action == MirrorStatusEffect::Stop)
        stop();
    // Started again later: the session counts as running meanwhile, so that
    // stop (or a push) ends the wait too.
    if (e.action == MirrorStatusEffect::StopThenStart)
        endSession();
    // Without a TV there is no network to judge and nobody has been shown anything yet: the
    // line is whoever plays the stream's (DlnaMirror's).
    const bool liveQuiet = m_live && (code == 1302 || code == 1332 || code == 5377);
    // A live session keeps quiet about codes 1302, 1332 and 5377 and shows every other line.
    if (e.changesLine && !liveQuiet)
        setStatus(e.message, e.colour);
    // Emitted after this object's line is set, so a receiver that pushes, such as DlnaMirror,
    // finds the session already marked connected.
    if (e.setConnected)
        emit sessionConnected();
    // Runs last, so a give-up message replaces the line just set.
    if (e.action == MirrorStatusEffect::StopThenStart)
        restartLater(e.message);
}

#include "moc_mirrorcontrol.cpp"

/*
 * Drives a TV's playback from the PC. It maps keys to transport actions and forwards play, seek,
 * volume and previous/next requests to the attached Tv. It keeps its own copy of the state,
 * position, duration and volume, which the Tv's signals update and changed() announces. setTv
 * resets that copy and wires the signals, while setActive and the link state decide whether
 * position is polled every pollMs. Previous and next walk a naturally sorted list of same-kind
 * files beside the file last pushed, and an error stays shown until errorShowMs pass or a new
 * request starts.
 */
#include "core/remote/transportcontroller.h"

#include "core/link/pushrule.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace {
// File names as file managers order them: runs of digits by their value
// ("2" before "10"), the rest without regard to letter case. Done here rather
// than with QCollator, whose numeric mode depends on the locale's backend.
int naturalCompare(const QString &a, const QString &b)
{
    // i and j move apart in a and b because digit runs of different lengths are consumed whole.
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        // E.g. "file2" against "file10": the letters match, then runs "2" and "10" differ in
        // length, so -1.
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            int ei = i;
            int ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Leading zeros do not count; then the longer run is the larger number.
            QStringRef x = a.midRef(i, ei - i);
            QStringRef y = b.midRef(j, ej - j);
            // At least one digit stays, so "000" compares as "0"; "007" and "7" compare equal
            // here.
            while (x.size() > 1 && x.at(0) == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.at(0) == QLatin1Char('0'))
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            const int digits = x.compare(y);
            if (digits != 0)
                return digits;
            i = ei;
            j = ej;
            continue;
        }
        // Other characters are compared one at a time, ignoring case.
        const int c = QString::compare(a.mid(i, 1), b.mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    // When one name runs out, the one with more left after it comes later; e.g. "a" against "ab"
    // gives 0 - 1 = -1.
    return (a.size() - i) - (b.size() - j);
}
} // namespace

TransportController::TransportController(QObject *parent)
    : QObject(parent), m_poll(new QTimer(this)), m_errorTimer(new QTimer(this))
{
    // Polling repeats for as long as updatePolling keeps the timer running.
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, &TransportController::poll);
    // Each error restarts this single-shot timer, which clears the message after errorShowMs.
    m_errorTimer->setSingleShot(true);
    m_errorTimer->setInterval(errorShowMs);
    connect(m_errorTimer, &QTimer::timeout, this, [this] { setError(QString()); });
}

TransportController::Action TransportController::actionForKey(int qtKey,
                                                              Qt::KeyboardModifiers modifiers)
{
    // Shortcuts with Ctrl or Alt are the window's, not the TV's.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return Action::None;
    // Shift is not in the mask, so a + typed with Shift still reaches this switch.
    switch (qtKey) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        return Action::PlayPause;
    case Qt::Key_S:
    case Qt::Key_MediaStop:
        return Action::Stop;
    case Qt::Key_Left:
        return Action::SeekBack;
    case Qt::Key_Right:
        return Action::SeekForward;
    case Qt::Key_PageUp:
    case Qt::Key_MediaPrevious:
        return Action::Previous;
    case Qt::Key_PageDown:
    case Qt::Key_MediaNext:
        return Action::Next;
    case Qt::Key_Up:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_VolumeUp:
        return Action::VolumeUp;
    case Qt::Key_Down:
    case Qt::Key_Minus:
    case Qt::Key_VolumeDown:
        return Action::VolumeDown;
    case Qt::Key_M:
    case Qt::Key_VolumeMute:
        return Action::Mute;
    default:
        return Action::None;
    }
}

// Only the seek and volume steps return true; the other actions return false.
bool TransportController::repeats(Action action)
{
    return action == Action::SeekBack || action == Action::SeekForward ||
           action == Action::VolumeUp || action == Action::VolumeDown;
}

// Negative means unknown; e.g. 3725000 ms gives "1:02:05" and 65000 ms gives "1:05".
QString TransportController::timeText(qint64 ms)
{
    if (ms < 0)
        return QStringLiteral("--:--");
    const qint64 s = ms / 1000;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString TransportController::stateText(Tv::TransportState state)
{
    switch (state) {
    case Tv::TransportState::Playing:
        return QObject::tr("Playing");
    case Tv::TransportState::Paused:
        return QObject::tr("Paused");
    case Tv::TransportState::Stopped:
        return QObject::tr("Stopped");
    case Tv::TransportState::Transitioning:
        return QObject::tr("Loading…");
    case Tv::TransportState::NoMedia:
        break;
    }
    // NoMedia and any value the switch does not list both read as nothing to play.
    return QObject::tr("Nothing to play");
}

QStringList TransportController::folderFiles(const QString &path)
{
    // Only movie, music and image files have a folder to step through; any other kind gets an
    // empty list.
    const PushRule::Kind kind = PushRule::kindOf(path);
    if (kind != PushRule::Kind::Movie && kind != PushRule::Kind::Music &&
        kind != PushRule::Kind::Image)
        return {};
    QStringList files;
    QDirIterator it(QFileInfo(path).absolutePath(), QDir::Files | QDir::NoDotAndDotDot);
    // The cap counts every file seen, including files of other kinds, so a large folder is listed
    // only in part.
    for (int seen = 0; it.hasNext() && seen < maxFolderEntries; ++seen) {
        const QString file = it.next();
        if (PushRule::kindOf(file) == kind)
            files.append(file);
    }
    // Ties of the natural order, such as names that differ only in case or leading zeros, fall
    // back to comparing the full paths, so the order is total.
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        const int byName = naturalCompare(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        // Names equal but for letter case still have one order.
        return byName != 0 ? byName < 0 : a < b;
    });
    return files;
}

void TransportController::setTv(Tv *tv)
{
    // Setting the same Tv again keeps its state and connections.
    if (m_tv == tv)
        return;
    if (m_tv)
        m_tv->disconnect(this);
    m_tv = tv;
    // Every value returns to unknown, so nothing from the previous TV is shown.
    m_state = Tv::TransportState::NoMedia;
    m_position = m_duration = -1;
    m_volume = -1;
    m_muted = false;
    m_path.clear();
    m_folderFiles.clear();
    setError(QString());
    if (tv) {
        connect(tv, &Tv::transportStateChanged, this, [this](Tv::TransportState state) {
            // Repeated reports of the same state emit nothing.
            if (state == m_state)
                return;
            m_state = state;
            // A stopped file shows position 0, because playback restarts from its beginning.
            if (state == Tv::TransportState::Stopped || state == Tv::TransportState::NoMedia)
                m_position = 0;
            emit changed();
        });
        connect(tv, &Tv::positionChanged, this, [this](qint64 position, qint64 duration) {
            // Some renderers keep reporting where they stopped; a stopped file
            // starts again from its beginning.
            const bool stopped =
                m_state == Tv::TransportState::Stopped || m_state == Tv::TransportState::NoMedia;
            m_position = stopped ? 0 : position;
            m_duration = duration;
            emit changed();
        });
        connect(tv, &Tv::volumeChanged, this, [this](int volume, bool muted) {
            m_volume = volume;
            m_muted = muted;
            emit changed();
        });
        connect(tv, &Tv::pushFinished, this, &TransportController::onPushed);
        connect(tv, &Tv::actionFailed, this, &TransportController::setError);
        // Linking or unlinking decides whether polling may run.
        connect(tv, &Tv::linkChanged, this, [this] {
            updatePolling();
            emit changed();
        });
    }
    updatePolling();
    emit changed();
}

bool TransportController::isAvailable() const
{
    return m_tv && m_tv->isLinked() && m_tv->can(Tv::Transport);
}

bool TransportController::hasVolume() const
{
    return isAvailable() && m_tv->can(Tv::Volume);
}

void TransportController::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updatePolling();
}

void TransportController::updatePolling()
{
    // Polling runs only while the page is active and the TV is linked and supports transport; the
    // early return leaves a running timer alone.
    const bool poll = m_active && isAvailable();
    if (poll == m_poll->isActive())
        return;
    if (!poll) {
        m_poll->stop();
        return;
    }
    // Shown: what the TV does now, at once, then once a second.
    m_poll->start();
    // These first requests are sent at once, so the display does not wait a whole interval.
    m_tv->requestPosition();
    if (m_tv->can(Tv::Volume))
        m_tv->requestVolume();
}

void TransportController::poll()
{
    if (isAvailable())
        m_tv->requestPosition();
}

void TransportController::beginRequest()
{
    // A new request of the user's: the last failure is history.
    setError(QString());
}

void TransportController::setError(const QString &text)
{
    // A non-empty text restarts the timer even when it repeats the shown error, so the message
    // stays errorShowMs after the latest failure.
    if (text.isEmpty())
        m_errorTimer->stop();
    else
        m_errorTimer->start();
    // errorChanged fires only when the text differs.
    if (text == m_error)
        return;
    m_error = text;
    emit errorChanged(text);
}

bool TransportController::trigger(Action action)
{
    // A false return tells the caller that the action had no effect, e.g. a seek while the
    // duration is unknown, or Next at the last file.
    if (!isAvailable())
        return false;
    switch (action) {
    case Action::PlayPause:
        playPause();
        return true;
    case Action::Stop:
        stop();
        return true;
    case Action::SeekBack:
    case Action::SeekForward:
        if (m_duration <= 0)
            return false;
        seekBy(action == Action::SeekBack ? -seekStepMs : seekStepMs);
        return true;
    case Action::Previous:
    case Action::Next: {
        const bool back = action == Action::Previous;
        if (back ? !hasPrevious() : !hasNext())
            return false;
        back ? previous() : next();
        return true;
    }
    case Action::VolumeUp:
    case Action::VolumeDown:
        // A relative step needs a known volume to start from.
        if (!hasVolume() || m_volume < 0)
            return false;
        changeVolume(action == Action::VolumeUp ? volumeStep : -volumeStep);
        return true;
    case Action::Mute:
        if (!hasVolume())
            return false;
        toggleMute();
        return true;
    case Action::None:
        break;
    }
    return false;
}

void TransportController::playPause()
{
    if (!isAvailable())
        return;
    beginRequest();
    // A loading file counts as playing, so the press pauses it.
    if (m_state == Tv::TransportState::Playing || m_state == Tv::TransportState::Transitioning)
        m_tv->pause();
    else
        m_tv->play();
}

void TransportController::stop()
{
    if (!isAvailable())
        return;
    beginRequest();
    m_tv->stop();
}

void TransportController::seekTo(qint64 ms)
{
    if (!isAvailable())
        return;
    beginRequest();
    // E.g. with a 60000 ms duration, 75000 becomes 60000 and -5 becomes 0; with the duration
    // unknown, only the lower bound applies.
    ms = qMax<qint64>(0, ms);
    if (m_duration > 0)
        ms = qMin(ms, m_duration);
    // Shown where it goes until the TV says where it is.
    m_position = ms;
    emit changed();
    m_tv->seek(ms);
}

void TransportController::seekBy(qint64 deltaMs)
{
    // An unknown position (-1) counts as 0, so a step forward from it seeks to the step itself.
    seekTo(qMax<qint64>(0, m_position) + deltaMs);
}

QString TransportController::neighbour(int step) const
{
    // The current file is not in the list when nothing was pushed or the list could not be built;
    // then there is no neighbour.
    const int at = m_folderFiles.indexOf(m_path);
    if (at < 0)
        return QString();
    // value() gives an empty string past either end, so the first file has no previous and the
    // last no next.
    return m_folderFiles.value(at + step);
}

void TransportController::previous()
{
    const QString path = neighbour(-1);
    if (!isAvailable() || path.isEmpty())
        return;
    beginRequest();
    // The next step goes on from here even while the TV still loads this one.
    m_path = path;
    emit changed();
    m_tv->pushMedia(path);
}

void TransportController::next()
{
    const QString path = neighbour(1);
    if (!isAvailable() || path.isEmpty())
        return;
    beginRequest();
    m_path = path;
    emit changed();
    m_tv->pushMedia(path);
}

void TransportController::setVolume(int volume)
{
    if (!hasVolume())
        return;
    beginRequest();
    // The clamped value shows at once and is replaced by the TV's next volume report.
    m_volume = qBound(0, volume, 100);
    emit changed();
    m_tv->setVolume(m_volume);
}

void TransportController::changeVolume(int delta)
{
    // With the volume unknown, a step does nothing.
    if (m_volume >= 0)
        setVolume(m_volume + delta);
}

void TransportController::toggleMute()
{
    if (!hasVolume())
        return;
    beginRequest();
    // m_muted stays as it is until the TV reports the new mute state through volumeChanged.
    m_tv->setMuted(!m_muted);
}

void TransportController::onPushed(const QString &path, const QString &error)
{
    if (!error.isEmpty())
        setError(error);
    // A path that previous or next already recorded returns here, so the folder list and position
    // stay as they are.
    if (path == m_path)
        return;
    // A path pushed from elsewhere rescans the folder only when the folder changed or the file is
    // not in the list.
    const bool sameFolder = QFileInfo(path).absolutePath() == QFileInfo(m_path).absolutePath();
    m_path = path;
    if (!sameFolder || !m_folderFiles.contains(path))
        m_folderFiles = folderFiles(path);
    // A newly pushed file starts at 0 with an unknown duration until the TV reports one.
    m_position = 0;
    m_duration = -1;
    emit changed();
}

#include "moc_transportcontroller.cpp"

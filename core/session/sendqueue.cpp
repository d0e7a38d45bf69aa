/*
 * Sends files handed in from outside to the bound TV one at a time. add checks each path and
 * queues its cleaned form. pushNext runs on add, on linking and when a push settles; it pushes the
 * first file only while linked with nothing in flight, after checking it again. A push settles
 * when the file server reports a request for that exact path, or when the fetch wait runs out;
 * losing the link also settles it, without pushing on. While unlinked, the notice timer announces
 * the waiting files once; from then on, each add announces at once until the queue empties or is
 * cancelled.
 */
#include "core/session/sendqueue.h"

#include "core/http/httpdownserver.h"
#include "core/link/pushrule.h"
#include "core/session/sessionlog.h"
#include "core/tv/tv.h"

#include <QDir>
#include <QTimer>

SendQueue::SendQueue(HttpDownServer *fileServer, QObject *parent)
    : QObject(parent), m_noticeTimer(new QTimer(this)), m_fetchTimer(new QTimer(this))
{
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(defaultNoticeMs);
    m_fetchTimer->setSingleShot(true);
    m_fetchTimer->setInterval(defaultFetchWaitMs);
    // Checked again on timeout: since the timer started, the files may have been sent or dropped,
    // or a TV may have linked.
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        if (m_waiting.isEmpty() || isLinked())
            return;
        m_announced = true;
        emit waitingForTv(m_waiting);
    });
    // A TV that never fetches would stall the queue, so the file is taken as settled and the next
    // goes.
    connect(m_fetchTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcSession, "the TV did not fetch %s in time; going on.", qPrintable(m_inFlight));
        m_inFlight.clear();
        pushNext();
    });
    connect(fileServer, &HttpDownServer::pathRequested, this, &SendQueue::onPathRequested);
}

void SendQueue::setTv(Tv *tv)
{
    m_tv = tv;
}

bool SendQueue::isLinked() const
{
    return m_tv && m_tv->isLinked();
}

void SendQueue::setNoticeDelay(int ms)
{
    m_noticeTimer->setInterval(ms);
}

void SendQueue::setFetchWait(int ms)
{
    m_fetchTimer->setInterval(ms);
}

QStringList SendQueue::add(const QStringList &paths)
{
    QStringList refused;
    int added = 0;
    for (const QString &path : paths) {
        QString reason;
        if (!QDir::isAbsolutePath(path))
            reason = QStringLiteral("is not an absolute path");
        else
            reason = PushRule::refusal(path);
        if (!reason.isEmpty()) {
            refused << QStringLiteral("%1: %2").arg(path, reason);
            continue;
        }
        // The cleaned form is what the in-flight check compares, as "/a/./b//c.mp4" becoming
        // "/a/b/c.mp4".
        m_waiting << QDir::cleanPath(path);
        ++added;
    }
    // When every file is refused, no signal goes and no timer starts.
    if (added == 0)
        return refused;
    qCDebug(lcSession, "%d file(s) to send to the TV.", added);
    emit waitingChanged(m_waiting);
    if (isLinked()) {
        pushNext();
    } else if (m_announced) {
        // The window already says that files wait; it learns of these at once.
        emit waitingForTv(m_waiting);
    } else if (!m_noticeTimer->isActive()) {
        // Started only once: later adds before it fires do not restart it.
        m_noticeTimer->start();
    }
    return refused;
}

QString SendQueue::stateText(int count) const
{
    if (isLinked()) {
        return count == 1 ? QStringLiteral("Sending 1 file to %1.").arg(m_tv->name())
                          : QStringLiteral("Sending %1 files to %2.").arg(count).arg(m_tv->name());
    }
    return count == 1 ? QStringLiteral("1 file waits for a TV; it is sent once one is bound.")
                      : QStringLiteral("%1 files wait for a TV; they are sent once one is bound.")
                            .arg(count);
}

void SendQueue::cancel()
{
    if (m_waiting.isEmpty())
        return;
    qCDebug(lcSession, "%d file(s) waiting for the TV dropped.", m_waiting.size());
    m_waiting.clear();
    m_noticeTimer->stop();
    m_announced = false;
    emit waitingChanged(m_waiting);
}

void SendQueue::onLinkChanged(bool linked)
{
    if (!linked) {
        // What was pushed went to that TV; the rest waits for the next link.
        m_inFlight.clear();
        m_fetchTimer->stop();
        return;
    }
    m_noticeTimer->stop();
    pushNext();
}

void SendQueue::onPathRequested(const QString &path)
{
    // Requests for other paths, or any request while nothing is in flight, leave the queue as it
    // is.
    if (m_inFlight.isEmpty() || path != m_inFlight)
        return;
    m_inFlight.clear();
    m_fetchTimer->stop();
    pushNext();
}

void SendQueue::pushNext()
{
    // One file at a time, and only while linked.
    if (!m_inFlight.isEmpty() || m_waiting.isEmpty() || !isLinked())
        return;
    const QString path = m_waiting.takeFirst();
    if (m_waiting.isEmpty())
        m_announced = false;
    emit waitingChanged(m_waiting);
    // A file may wait for a TV for long; what went meanwhile is not pushed.
    QString reason = PushRule::refusal(path);
    // whyNot gives the TV's own reason for the kind: PushApp for apps, PushMedia for every other
    // kind.
    if (reason.isEmpty() && !PushRule::push(m_tv, path)) {
        reason = m_tv->whyNot(PushRule::kindOf(path) == PushRule::Kind::App ? Tv::PushApp
                                                                            : Tv::PushMedia);
        if (reason.isEmpty())
            reason = QStringLiteral("the TV did not take it");
    }
    if (!reason.isEmpty()) {
        qCWarning(lcSession, "not sent: %s: %s", qPrintable(path), qPrintable(reason));
        // A refused file is dropped and the next is tried at once, one call deeper for each
        // refused file in a row.
        pushNext();
        return;
    }
    qCDebug(lcSession, "sent %s to the TV.", qPrintable(path));
    m_inFlight = path;
    m_fetchTimer->start();
    emit sent(path, m_tv->name());
}

#include "moc_sendqueue.cpp"

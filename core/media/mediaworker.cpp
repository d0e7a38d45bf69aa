/*
 * Feeds queued requests to one child worker process, one at a time, and hands each answer line to
 * its job's callback. submit() queues a job and schedules dispatch(), which starts the process
 * when none runs, writes the head request and arms the job timer. readAnswers() cuts the output
 * into lines for finishJob(), which dequeues the head and then either dispatches the next job or
 * arms the idle timer. giveUp() and dropProcess() throw away a worker that failed and fail its job
 * through a queued call.
 */
#include "core/media/mediaworker.h"

#include "core/base/peertext.h"
#include "core/media/medialog.h"
#include "core/media/mediaworkerwire.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

MediaWorker::MediaWorker(QObject *parent)
    : QObject(parent), m_jobTimer(new QTimer(this)), m_idleTimer(new QTimer(this))
{
    m_jobTimer->setSingleShot(true);
    // A job that outlasts its own timeoutMs makes giveUp() kill the worker and fail that job.
    connect(m_jobTimer, &QTimer::timeout, this, [this]() { giveUp("gave no answer in time"); });
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleExitMs);
    // Closing its input ends the worker once it has nothing left to do.
    connect(m_idleTimer, &QTimer::timeout, this, [this]() { dropProcess(false); });
}

MediaWorker::~MediaWorker()
{
    // Disconnecting first stops the finished signal from this kill from reaching giveUp() on an
    // object being destroyed. The wait is capped at one second.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

QString MediaWorker::program()
{
    const QString set = qEnvironmentVariable("LUMAVANE_MEDIAWORKER");
    if (!set.isEmpty())
        return set;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/lumavane-mediaworker");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return dir + QStringLiteral("/../libexec/lumavane/lumavane-mediaworker");
}

void MediaWorker::submit(const QByteArray &request, int timeoutMs, Answer answer)
{
    m_queue.enqueue({request, timeoutMs, std::move(answer)});
    m_idleTimer->stop();
    // Queued, so that an answer never arrives within submit().
    QMetaObject::invokeMethod(this, &MediaWorker::dispatch, Qt::QueuedConnection);
}

void MediaWorker::dispatch()
{
    if (m_busy || m_queue.isEmpty())
        return;
    if (!m_process) {
        auto *p = new QProcess(this);
        p->setProgram(program());
        // Its log lines (and libavformat's) join the program's.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(p, &QProcess::readyReadStandardOutput, this, &MediaWorker::readAnswers);
        connect(p, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                [this]() { giveUp("stopped"); });
        connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            if (!m_startFailureLogged)
                qCWarning(lcMedia, "the media worker %s cannot start: %s",
                          qPrintable(p->program()), qPrintable(p->errorString()));
            m_startFailureLogged = true;
            giveUp(nullptr);
        });
        m_process = p;
        // Bytes left over from a dropped worker must not be read as the start of the new worker's
        // first answer.
        m_buffer.clear();
        p->start(QIODevice::ReadWrite);
        if (m_process != p) // failed to start; the request has had its answer
            return;
    }
    m_busy = true;
    m_process->write(m_queue.head().request);
    m_jobTimer->start(m_queue.head().timeoutMs);
}

void MediaWorker::readAnswers()
{
    if (!m_process)
        return;
    m_buffer += m_process->readAllStandardOutput();
    for (;;) {
        QByteArray line;
        const MediaWorkerWire::Take took = MediaWorkerWire::takeLine(&m_buffer, &line);
        if (took == MediaWorkerWire::Take::Nothing)
            return;
        // A line that arrives when no job is at the worker, or one longer than maxLineBytes, means
        // answers no longer line up with requests, so the worker is killed.
        if (took == MediaWorkerWire::Take::TooLong || !m_busy) {
            giveUp("said more than it was asked");
            return;
        }
        finishJob(Outcome::Answered, line);
    }
}

void MediaWorker::finishJob(Outcome outcome, const QByteArray &line)
{
    m_jobTimer->stop();
    m_busy = false;
    const Job job = m_queue.dequeue();
    // The answer runs before the queue is checked, so a request it submits is dispatched right
    // away instead of the worker being sent toward idle exit.
    job.answer(outcome, line);
    if (m_queue.isEmpty())
        m_idleTimer->start();
    else
        dispatch();
}

void MediaWorker::giveUp(const char *why)
{
    // A worker that cannot start fails the request it was started for.
    const bool failed = m_busy || !why;
    if (m_busy && why) {
        const auto request = MediaWorkerWire::parseRequest(m_queue.head().request);
        qCWarning(lcMedia, "the media worker %s on %s", why,
                  qPrintable(PeerText::forLog(request.path)));
    }
    dropProcess(true);
    m_jobTimer->stop();
    if (!failed || m_queue.isEmpty())
        return;
    m_busy = true; // until finishJob() takes the request out
    // A timeout gives Failed, and a program that cannot be started gives NotStarted. Each failed
    // start fails just one job, and finishJob() then dispatches the next, which tries to start the
    // process again.
    const Outcome outcome = why ? Outcome::Failed : Outcome::NotStarted;
    QMetaObject::invokeMethod(
        this, [this, outcome]() { finishJob(outcome); }, Qt::QueuedConnection);
}

void MediaWorker::dropProcess(bool kill)
{
    if (!m_process)
        return;
    // The member is cleared first, so isRunning() and dispatch() see no worker at once. The old
    // process deletes itself when it finishes, or right away if it is not running, since no
    // finished signal will come then.
    QProcess *p = m_process;
    m_process = nullptr;
    p->disconnect(this);
    connect(p, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), p,
            &QObject::deleteLater);
    if (p->state() == QProcess::NotRunning) {
        p->deleteLater();
        return;
    }
    if (kill)
        p->kill();
    else
        p->closeWriteChannel();
}

#include "moc_mediaworker.cpp"

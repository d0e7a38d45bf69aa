/*
 * Wraps a QProcess that runs a peer. Stdout is split into lines and each line that is a JSON
 * object is kept in m_events; stderr is kept raw. start waits for the peer's started event, and
 * waitFor polls the event loop until enough matching events arrive. stop terminates the peer and
 * then drains its last output. Events persist across start calls until clearEvents.
 */
#include "peerprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

PeerProcess::PeerProcess(const QString &program, QObject *parent)
    : QObject(parent), m_program(program)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PeerProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_process.readAllStandardError(); });
}

PeerProcess::~PeerProcess()
{
    if (isRunning()) {
        m_process.kill();
        // Waits after the kill so the child has exited before the QProcess is destroyed.
        m_process.waitForFinished(10000);
    }
}

bool PeerProcess::start(const QStringList &args, const QString &netns, int timeoutMs)
{
    if (netns.isEmpty()) {
        m_process.start(m_program, args);
    } else {
        // "ip netns exec" execs the peer in place, so the process id stays the peer's.
        m_process.start(QStringLiteral("ip"),
                        QStringList{"netns", "exec", netns, m_program} + args);
    }
    // Cleared first so started() is empty if this run fails.
    m_started = QJsonObject();
    if (!m_process.waitForStarted(timeoutMs) ||
        !waitFor(QStringLiteral("started"), Match(), 1, timeoutMs))
        return false;
    // Events from earlier runs may still be listed, so the last started event is this run's.
    m_started = events(QStringLiteral("started")).constLast();
    return true;
}

void PeerProcess::stop(int timeoutMs)
{
    if (!isRunning())
        return;
    m_process.terminate();
    QDeadlineTimer deadline(timeoutMs);
    // Waits in 50 ms steps so the deadline is checked between them.
    while (isRunning() && !deadline.hasExpired())
        m_process.waitForFinished(50);
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // Picks up lines the peer printed just before exiting that no signal has delivered yet.
    readOutput();
}

bool PeerProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void PeerProcess::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    // An incomplete last line stays in m_partial until its newline arrives; lines that are not
    // JSON objects are dropped.
    int nl;
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(nl);
        m_partial.remove(0, nl + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            m_events.append(doc.object());
    }
}

QList<QJsonObject> PeerProcess::events(const QString &name, const Match &match) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : m_events) {
        if (e.value(QStringLiteral("event")).toString() == name && (!match || match(e)))
            out.append(e);
    }
    return out;
}

int PeerProcess::count(const QString &name, const Match &match) const
{
    return events(name, match).size();
}

bool PeerProcess::waitFor(const QString &name, const Match &match, int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (count(name, match) < n) {
        if (deadline.hasExpired())
            return false;
        // Once the peer has exited, its remaining output is drained and the count checked one last
        // time, rather than waiting out the deadline.
        if (!isRunning()) {
            readOutput();
            return count(name, match) >= n;
        }
        // Runs the event loop so readyRead can deliver output to readOutput during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void PeerProcess::writeLine(const QByteArray &line)
{
    m_process.write(line + '\n');
    // Blocks up to 10 s so the line has been written before the caller goes on.
    m_process.waitForBytesWritten(10000);
}

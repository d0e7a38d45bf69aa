#include "tvsimprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

TvSimProcess::TvSimProcess(QObject *parent) : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &TvSimProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_process.readAllStandardError(); });
}

TvSimProcess::~TvSimProcess()
{
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString TvSimProcess::program()
{
    const QString env = qEnvironmentVariable("LUMAVANE_TVSIM");
    return env.isEmpty() ? QStringLiteral(TVSIM_PROGRAM) : env;
}

bool TvSimProcess::start(const QStringList &args, const QString &netns, int timeoutMs)
{
    if (netns.isEmpty()) {
        m_process.start(program(), args);
    } else {
        // "ip netns exec" execs tvsim in place, so the process id stays tvsim's.
        m_process.start(QStringLiteral("ip"),
                        QStringList{"netns", "exec", netns, program()} + args);
    }
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    return waitFor(QStringLiteral("started"), Match(), 1, timeoutMs);
}

void TvSimProcess::stop(int timeoutMs)
{
    if (!isRunning())
        return;
    m_process.terminate();
    QDeadlineTimer deadline(timeoutMs);
    while (isRunning() && !deadline.hasExpired())
        m_process.waitForFinished(50);
    readOutput();
}

bool TvSimProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void TvSimProcess::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    int nl;
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(nl);
        m_partial.remove(0, nl + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            m_events.append(doc.object());
    }
}

QList<QJsonObject> TvSimProcess::events(const QString &name, const Match &match) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : m_events) {
        if (e.value(QStringLiteral("event")).toString() == name && (!match || match(e)))
            out.append(e);
    }
    return out;
}

int TvSimProcess::count(const QString &name, const Match &match) const
{
    return events(name, match).size();
}

bool TvSimProcess::waitFor(const QString &name, const Match &match, int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (count(name, match) < n) {
        if (deadline.hasExpired())
            return false;
        if (!isRunning()) {
            readOutput();
            return count(name, match) >= n;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void TvSimProcess::release()
{
    m_process.write("next\n");
    m_process.waitForBytesWritten(10000);
}

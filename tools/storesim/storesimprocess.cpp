#include "storesimprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

StoreSimProcess::StoreSimProcess(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &StoreSimProcess::readOutput);
}

StoreSimProcess::~StoreSimProcess()
{
    stop();
}

QString StoreSimProcess::program()
{
    const QString env = qEnvironmentVariable("LUMAVANE_STORESIM");
    return env.isEmpty() ? QStringLiteral(STORESIM_PROGRAM) : env;
}

bool StoreSimProcess::start(const QStringList &args, const QString &netns, int timeoutMs)
{
    if (netns.isEmpty())
        m_process.start(program(), args);
    else
        m_process.start(QStringLiteral("ip"),
                        QStringList{"netns", "exec", netns, program()} + args);
    if (!m_process.waitForStarted(timeoutMs) ||
        !waitFor(QStringLiteral("started"), {}, 1, timeoutMs))
        return false;
    m_port = quint16(events(QStringLiteral("started")).first().value("port").toInt());
    return true;
}

void StoreSimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString StoreSimProcess::url(const QString &host) const
{
    return QStringLiteral("http://%1:%2").arg(host).arg(m_port);
}

void StoreSimProcess::readOutput()
{
    m_partial += m_process.readAllStandardOutput();
    int nl;
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        const QJsonDocument doc = QJsonDocument::fromJson(m_partial.left(nl));
        m_partial.remove(0, nl + 1);
        if (doc.isObject())
            m_events.append(doc.object());
    }
}

QList<QJsonObject> StoreSimProcess::events(const QString &name, const Match &match) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &e : m_events) {
        if (e.value(QStringLiteral("event")).toString() == name && (!match || match(e)))
            out.append(e);
    }
    return out;
}

int StoreSimProcess::count(const QString &name, const Match &match) const
{
    return events(name, match).size();
}

bool StoreSimProcess::waitFor(const QString &name, const Match &match, int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (count(name, match) < n) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            readOutput();
            return count(name, match) >= n;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

#include "updatesimprocess.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

UpdateSimProcess::UpdateSimProcess(QObject *parent) : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &UpdateSimProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_process.readAllStandardError(); });
}

UpdateSimProcess::~UpdateSimProcess()
{
    stop();
}

QString UpdateSimProcess::program()
{
    return QStringLiteral(UPDATESIM_PROGRAM);
}

bool UpdateSimProcess::start(const QStringList &args, int timeoutMs)
{
    m_process.start(program(), args);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const QJsonObject &e : qAsConst(m_events)) {
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("started"))
                return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(100);
        readOutput();
    }
    return false;
}

void UpdateSimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QList<QJsonObject> UpdateSimProcess::requests()
{
    readOutput();
    QList<QJsonObject> out;
    for (const QJsonObject &e : qAsConst(m_events)) {
        if (e.value(QStringLiteral("event")).toString() == QLatin1String("request"))
            out.append(e);
    }
    return out;
}

void UpdateSimProcess::readOutput()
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

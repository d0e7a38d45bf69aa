/*
 * Installs itself as Qt's message handler for its lifetime: each line is kept under a mutex and
 * then passed on to whatever handler was installed before. The destructor puts that handler back.
 */
#include "logcapture.h"

LogCapture *LogCapture::s_current = nullptr;

LogCapture::LogCapture()
{
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (LogCapture *self = s_current) {
        {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(msg);
        }
        if (self->m_previous)
            self->m_previous(type, context, msg);
    }
}

bool LogCapture::contains(const QString &text) const
{
    return count(text) > 0;
}

int LogCapture::count(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString &line : m_lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

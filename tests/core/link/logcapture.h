#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects the program's log lines during a test, passing them on as well.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    bool contains(const QString &text) const;
    int count(const QString &text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    static LogCapture *s_current;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

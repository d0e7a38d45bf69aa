#pragma once

#include <QJsonObject>
#include <QString>

// Prints one compact JSON line per event on standard output, flushed at once,
// so a test reading the pipe sees every event as it happens. Any thread may write.
class EventLog
{
public:
    static void write(const QString &event, QJsonObject fields = QJsonObject());
};

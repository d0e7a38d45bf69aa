#include "eventlog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMutex>

#include <cstdio>

void EventLog::write(const QString &event, QJsonObject fields)
{
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    // The mirror sink's threads print too: one line at a time.
    static QMutex lock;
    QMutexLocker locker(&lock);
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

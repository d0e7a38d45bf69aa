#include "eventlog.h"

#include <QDateTime>
#include <QJsonDocument>

#include <cstdio>

void EventLog::write(const QString &event, QJsonObject fields)
{
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

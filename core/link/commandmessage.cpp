#include "core/link/commandmessage.h"

#include <QJsonDocument>

CommandMessage CommandMessage::command(int cmd, const QString &data)
{
    CommandMessage m;
    m.type = 1;
    m.cmd = cmd;
    m.data = data;
    m.index = 1;
    m.total = 1;
    return m;
}

QByteArray CommandMessage::toJson() const
{
    // QJsonObject keeps its keys sorted, which is exactly the wire order.
    QJsonObject o;
    o.insert(QStringLiteral("cmd"), QString::number(cmd));
    o.insert(QStringLiteral("data"), data);
    o.insert(QStringLiteral("index"), QString::number(index));
    o.insert(QStringLiteral("total"), QString::number(total));
    o.insert(QStringLiteral("type"), QString::number(type));
    QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // A "/end" inside a value would end the message early on the TV; with
    // the "e" escaped it reads back as the same text.
    json.replace("/end", "/\\u0065nd");
    return json;
}

int CommandMessage::readCode(const QJsonValue &value)
{
    const int n = value.toInt(0);
    if (n != 0)
        return n;
    bool ok = false;
    const int parsed = value.toString().toInt(&ok, 10);
    return ok ? parsed : 0;
}

CommandMessage CommandMessage::fromJson(const QJsonObject &object)
{
    CommandMessage m;
    m.type = readCode(object.value(QStringLiteral("type")));
    m.cmd = readCode(object.value(QStringLiteral("cmd")));
    m.data = object.value(QStringLiteral("data")).toString();
    m.index = readCode(object.value(QStringLiteral("index")));
    m.total = readCode(object.value(QStringLiteral("total")));
    return m;
}

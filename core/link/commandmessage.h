#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One JSON message of the command channel.
struct CommandMessage
{
    int type = 0; // 1 command or reply, 2 data, 3 notice
    int cmd = 0;
    QString data;
    int index = 0;
    int total = 0;

    // A PC command: type 1, part 1 of 1.
    static CommandMessage command(int cmd, const QString &data);

    // Compact JSON with the keys "cmd", "data", "index", "total", "type" in
    // this order, every value a string.
    QByteArray toJson() const;

    // Reads "type" or "cmd": a JSON number, or a string holding a decimal number.
    static int readCode(const QJsonValue &value);
    // Reads type, cmd and (when it is a string) data of a received message.
    static CommandMessage fromJson(const QJsonObject &object);
};

#pragma once

#include <QString>
#include <QtGlobal>

// One directory record of an ISO 9660 image as handed to callers. An entry
// with an empty name stands for "not found".
struct IsoEntry
{
    QString name;
    quint32 size = 0;   // data length in bytes
    QString date;       // recording time as "year/month/day hour:minute"
    quint8 flags = 0;   // file flags as recorded
    quint32 extent = 0; // first sector

    bool isDirectory() const { return flags & 0x02; }
    bool isEmpty() const { return name.isEmpty(); }
};

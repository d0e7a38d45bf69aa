#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// ECMA-167 timestamp as recorded (the first ten of its twelve bytes).
struct UdfTime
{
    quint16 typeAndZone = 0;
    quint16 year = 0;
    quint8 month = 0;
    quint8 day = 0;
    quint8 hour = 0;
    quint8 minute = 0;
    quint8 second = 0;
    quint8 centiseconds = 0;
};

// One extent of a file's or folder's data.
struct UdfExtent
{
    enum Type
    {
        Recorded = 0,
        AllocatedNotRecorded = 1,
        NotAllocated = 2,
        Continuation = 3
    };

    quint32 length = 0;    // bytes (low 30 bits of the recorded length)
    quint8 type = 0;       // top two bits of the recorded length
    quint32 block = 0;     // logical block within its partition
    quint16 partition = 0; // partition reference number
    quint64 position = 0;  // byte position of the first block in the image, 0 if unmapped
};

// One file or folder of a UDF volume. position 0 marks the empty entry
// ("not found").
struct UdfEntry
{
    enum FileType : quint8
    {
        Directory = 4,
        File = 5,
        RealTimeFile = 249
    };

    quint64 size = 0;     // 2048 for a folder, the information length for a file
    quint64 position = 0; // byte position of the data (or of the entry when it has none)
    quint8 fileType = File;
    UdfTime modificationTime;
    QString name;
    QList<UdfExtent> extents;

    quint64 dataLength = 0; // information length, also for folders
    bool embedded = false;  // data recorded inside the entry itself
    QByteArray embeddedData;
    quint32 icbBlock = 0;
    quint16 icbPartition = 0;

    bool isDirectory() const { return fileType == Directory; }
    bool isEmpty() const { return position == 0; }
    // "%1/%2/%3 %4:%5": year, month, day, hour, minute without leading zeros.
    QString timeText() const;
};

#pragma once

#include "core/http/qhttpresponse.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <memory>

class UdfParser;

// One file body on its way to one response. Each transfer is paced by its own
// connection's write confirmations and holds at most one block in memory.
struct HttpTransfer
{
    // Where the bytes come from.
    enum SourceMode
    {
        PlainFile = 0, // the file itself
        IsoImage = 1,  // a byte range of an ISO 9660 image, starting at fileOffset
        UdfImage = 2   // the extents of a file inside a UDF image, read by innerPath
    };

    QPointer<QHttpResponse> response;
    QFile file; // the plain file, or the image file
    int sourceMode = PlainFile;
    qint64 fileOffset = 0; // where the served body starts inside file (IsoImage)
    QString innerPath;     // the path inside the disc image (UdfImage)
    // The reader of a UdfImage transfer, on file; it keeps the mounted volume
    // and the file's extents from block to block. Declared after file, so it
    // goes first.
    std::shared_ptr<UdfParser> udf;
    qint64 rangeStart = 0; // logical position of the first byte sent
    qint64 sent = 0;       // bytes read and queued so far
    qint64 remainingBytes = 0;
};

#pragma once

#include "core/disc/discreader.h"
#include "core/http/qhttpresponse.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <memory>

// One file body on its way to one response. Each transfer is paced by its own
// connection's write confirmations and holds at most one block in memory.
// The bytes come from a plain file, or from a file inside a disc image when
// disc is set.
struct HttpTransfer
{
    QPointer<QHttpResponse> response;
    QFile file;                       // the plain file
    std::unique_ptr<DiscReader> disc; // the image's reader, for a file inside an image
    QString innerPath;                // the path inside the image
    qint64 rangeStart = 0;            // logical position of the first byte sent
    qint64 sent = 0;                  // bytes read and queued so far
    qint64 remainingBytes = 0;

    QString sourceName() const { return disc ? innerPath : file.fileName(); }
};

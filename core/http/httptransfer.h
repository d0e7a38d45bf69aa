#pragma once

#include "core/disc/discreader.h"
#include "core/http/qhttpresponse.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <memory>

// One file body on its way to one response, paced by its own connection.
// The bytes come from a plain file, or from a file inside a disc image when
// disc is set; they go out with sendfile straight from file (the plain file or
// the image) where they lie there as they are, else through one small block.
struct HttpTransfer
{
    QPointer<QHttpResponse> response;
    QFile file;                       // the plain file, or the image file
    std::unique_ptr<DiscReader> disc; // the image's reader, for a file inside an image
    QString innerPath;                // the path inside the image
    qint64 rangeStart = 0;            // logical position of the first byte sent
    qint64 sent = 0;                  // bytes read and queued so far
    qint64 remainingBytes = 0;
    bool useSendfile = true; // cleared when the file cannot be sent that way
    bool pumping = false;    // a pump is running (a signal must not start another)

    QString sourceName() const { return disc ? innerPath : file.fileName(); }
};

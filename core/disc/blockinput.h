#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>

// Random-access source of image bytes. The readers only ever go through this
// interface, so the same code reads an image file on disk, the file server's
// already open image, or an image built in memory.
class BlockInput
{
public:
    virtual ~BlockInput() = default;

    // Makes the source readable; true when it is (already open counts).
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Up to length bytes from offset; fewer at the end of the source, empty
    // on a failed read or an offset outside it.
    virtual QByteArray readAt(qint64 offset, qint64 length) = 0;

    // Reads up to length bytes from offset straight into into; the count read,
    // or -1 on failure.
    virtual qint64 readInto(qint64 offset, char *into, qint64 length)
    {
        const QByteArray data = readAt(offset, length);
        memcpy(into, data.constData(), size_t(data.size()));
        return data.size();
    }

    // Size of the source in bytes; -1 when unknown.
    virtual qint64 size() const = 0;

    // Local path of the image, empty for sources that have none.
    virtual QString path() const = 0;
};

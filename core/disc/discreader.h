#pragma once

#include "core/disc/discentry.h"

#include <QList>
#include <QString>
#include <memory>

// What the file server needs of a disc image, whichever file system it holds
// (UDF or ISO 9660): an entry by path, a folder's entries and a byte range of
// a file. Paths inside the image use "/" and start with it; "" is the root.
class DiscReader
{
public:
    virtual ~DiscReader() = default;

    // True for a UDF volume, false for ISO 9660.
    virtual bool isUdf() const = 0;
    virtual DiscEntry entryInfo(const QString &path) = 0;
    // A folder's entries, at most the first 10,000; *total (when given) is
    // how many it holds, as far as the reader looked.
    virtual QList<DiscEntry> listFolder(const QString &path, qint64 *total = nullptr) = 0;
    // Up to length bytes of the file at path from offset into into; the count
    // read (0 at the end), or -1 when the file cannot be read.
    virtual qint64 read(const QString &path, qint64 offset, qint64 length, char *into) = 0;
    // Where the file's bytes from offset lie in the image: *run contiguous
    // bytes (at most length) from image byte *imagePosition, so a server can
    // send them straight from the image file. False where they are not a plain
    // run of the image (sparse or metadata-mapped data, embedded files): read()
    // gives those.
    virtual bool locate(const QString &path, qint64 offset, qint64 length, qint64 *imagePosition,
                        qint64 *run) = 0;

    // A reader for the image file: UDF when the image carries a UDF volume,
    // else ISO 9660. Null when the image cannot be opened for reading.
    static std::unique_ptr<DiscReader> open(const QString &imagePath);

    // True for a file name that names a disc image (".iso" in any letter case).
    static bool isImageName(const QString &name);
    // Splits a path at the first path segment that names a disc image:
    // "/m/Film.ISO/BDMV/STREAM" gives "/m/Film.ISO" and "/BDMV/STREAM". False
    // when no segment names an image.
    static bool splitImagePath(const QString &path, QString *imagePath, QString *inner);
};

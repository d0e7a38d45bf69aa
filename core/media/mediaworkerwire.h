#pragma once

#include "core/media/mediainfo.h"

#include <QByteArray>
#include <QString>

// The lines between the program and its media worker process: one request
// per line on the worker's standard input, one answer per line on its
// output, each a compact JSON object (which never holds a raw newline).
//
//   {"op":"probe","path":P}             -> {"size":N,"mtime":M,"info":{...}}
//   {"op":"thumbnail","path":P,"out":F} -> {"ok":true|false}
//
// A thumbnail is written to F, a file the program chose in its own cache.
class MediaWorkerWire
{
public:
    // No line is longer: a request's path is bounded by the file system, an
    // answer by the probe's bounded texts. A longer answer means a broken
    // worker.
    static constexpr int maxLineBytes = 64 * 1024;

    struct Request
    {
        enum Kind { Invalid, Probe, Thumbnail };
        Kind kind = Invalid;
        QString path;
        QString out;
    };

    static QByteArray probeRequest(const QString &path);
    static QByteArray thumbnailRequest(const QString &path, const QString &outFile);
    static Request parseRequest(const QByteArray &line);

    // The parse functions leave their outputs alone unless the line is a
    // whole answer of its kind.
    static QByteArray probeAnswer(qint64 size, qint64 mtimeMs, const MediaInfo &info);
    static bool parseProbeAnswer(const QByteArray &line, qint64 *size, qint64 *mtimeMs,
                                 MediaInfo *info);
    static QByteArray thumbnailAnswer(bool ok);
    static bool parseThumbnailAnswer(const QByteArray &line, bool *ok);

    enum class Take { Nothing, Line, TooLong };
    // Takes the first whole line (without its newline) out of buffer.
    // TooLong: no newline within maxLineBytes; the buffer is of no more use.
    static Take takeLine(QByteArray *buffer, QByteArray *line);
};

#pragma once

#include "core/media/mediainfo.h"

#include <QString>

struct AVFormatContext;
struct AVInputFormat;

// Reads what a media file holds (duration, picture size, bit rate, codecs,
// DLNA profile, MIME type) with libavformat. Blocking: the media worker
// process runs it (MediaProbe asks it there), so a file that makes a demuxer
// crash or hang costs that process, never the program.
class MediaFileProbe
{
public:
    // A file that libavformat has not read within this time is given up.
    static constexpr int timeoutMs = 10000;

    // path may also name a file inside a disc image
    // ("<image>/BDMV/STREAM/00001.m2ts", or a whole DVD title
    // "<image>/VIDEO_TS/VTS_01.VOB"), read through the image's reader; such a
    // file is stamped with its size and the image's modification time.
    // size and mtimeMs (ms since the epoch) receive the stamp the result
    // belongs to (-1 and 0 when the file is not there).
    static MediaInfo probe(const QString &path, qint64 *size, qint64 *mtimeMs);
    static MediaInfo probe(const QString &path);
    // libavformat's demuxer for the suffix (MediaTypes' table), or null. A
    // file opened with it skips every other demuxer's probe (which pages in
    // their code and their libraries'); one that is not what its name says
    // is then opened the usual way.
    static const AVInputFormat *demuxerFor(const QString &path);

private:
    static void describe(const AVFormatContext *ctx, const QString &path, MediaInfo *out);
};

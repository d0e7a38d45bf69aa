#pragma once

#include <QByteArray>
#include <QString>

// A JPEG_TN thumbnail (JPEG, at most maxSide pixels each way, aspect kept) of
// a video (the frame at a tenth of its length) or a picture, decoded with
// libavcodec, scaled with libswscale and encoded with libavcodec's MJPEG
// encoder. Blocking: run it on a worker. Pictures larger than maxSourcePixels
// are refused before anything is decoded, and the whole work is given up
// after timeoutMs.
class Thumbnailer
{
public:
    static constexpr int maxSide = 160;
    static constexpr qint64 maxSourcePixels = 64LL * 1024 * 1024;
    static constexpr int timeoutMs = 10000;

    // The JPEG bytes; empty when the file has no picture to take.
    static QByteArray make(const QString &path, int side = maxSide);
};

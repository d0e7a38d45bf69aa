#pragma once

#include <QByteArray>

// One byte range of a Range header ("bytes=first-last", "bytes=first-",
// "bytes=-suffix") for a body of size bytes, as tvsim's file server reads it.
// A header that is not a single byte range is passed over: the whole body.
struct PeerByteRange
{
    enum Kind
    {
        Whole,         // no usable range: answer 200 with the whole body
        Part,          // answer 206 with bytes first to last (inclusive)
        Unsatisfiable, // answer 416
    };

    Kind kind = Whole;
    qint64 first = 0;
    qint64 last = -1;

    qint64 length() const { return last - first + 1; }

    static PeerByteRange parse(const QByteArray &header, qint64 size);
};

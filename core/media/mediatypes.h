#pragma once

#include <QString>

// What a local file is by its suffix (letter case ignored): its kind, its MIME
// type as renderers expect it, and the DLNA transfer mode it is fetched with.
// One table for the file server's headers, the probe and the DIDL-Lite
// metadata, so they never disagree.
class MediaTypes
{
public:
    enum Kind
    {
        Other,
        Video,
        Audio,
        Picture,
        Subtitle
    };

    static Kind kind(const QString &path);
    // "application/octet-stream" for suffixes outside the table.
    static QString mimeType(const QString &path);
    // "Streaming" for audio and video, "Interactive" for pictures and
    // subtitles, empty for anything else.
    static QString transferMode(const QString &path);
    // The suffix as the table reads it: lower case, without the dot.
    static QString suffix(const QString &path);
};

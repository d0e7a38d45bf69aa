#pragma once

#include "core/media/mediatypes.h"

#include <QString>

// The DIDL-Lite metadata of one pushed file (CurrentURIMetaData), written
// with gupnp-av: title, upnp:class by kind, one res with size, duration and
// protocolInfo, and for a video with a subtitle file a second res (text/srt)
// and sec:CaptionInfoEx.
class DidlLite
{
public:
    struct Item
    {
        QString title;
        MediaTypes::Kind kind = MediaTypes::Video;
        QString url;
        QString protocolInfo; // "http-get:*:<mime>:<DLNA fields>"
        qint64 size = -1;
        qint64 durationMs = -1;
        int width = 0;
        int height = 0;
        QString subtitleUrl;  // empty: none
        QString subtitleType; // "srt", "ass", "ssa", "vtt"
    };

    static QString upnpClass(MediaTypes::Kind kind);
    static QString item(const Item &item);
};

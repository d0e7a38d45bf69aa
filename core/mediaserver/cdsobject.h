#pragma once

#include "core/media/mediainfo.h"
#include "core/media/mediatypes.h"

#include <QDateTime>
#include <QString>

// One ContentDirectory object as the DIDL-Lite writer needs it: a container
// (share, folder, disc image, "Titles") or an item with one resource on the
// file server.
struct CdsObject
{
    QString id;
    QString parentId;
    QString title;
    bool container = false;
    QString upnpClass;
    int childCount = -1; // -1: not counted
    QDateTime date;      // invalid: none
    qint64 size = -1;    // -1: unknown
    QString resPath;     // the file server's URL path (decoded); empty: no resource
    MediaTypes::Kind kind = MediaTypes::Other;
    QString localFile; // the plain file behind the item, for probe and thumbnail
    // Inside a disc image: the file as the probe names it ("<local image><path
    // inside>") and the image's time (ms since the epoch), its result's stamp.
    QString imageFile;
    qint64 imageMtimeMs = 0;
    bool hasInfo = false;
    MediaInfo info;
    bool hasThumbnail = false;
};

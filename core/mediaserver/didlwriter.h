#pragma once

#include "core/mediaserver/cdsobject.h"

#include <QList>
#include <QSet>
#include <QString>

// DIDL-Lite for Browse and Search results: id, parentID, restricted,
// dc:title and upnp:class always; the rest as the client's Filter asks
// ("*" for everything): dc:date, res with size, duration, resolution,
// bitrate and protocolInfo, upnp:albumArtURI with dlna:profileID, childCount.
// URLs: resources on the file server (the item's local path), thumbnails on
// the media server, both with the address the client reached us on.
class DidlWriter
{
public:
    struct Bases
    {
        QString files;  // "http://10.0.0.2:11008"
        QString server; // "http://10.0.0.2:49152"
    };

    class Filter
    {
    public:
        explicit Filter(const QString &text = QStringLiteral("*"));
        bool has(const QString &property) const;

    private:
        bool m_all = false;
        QSet<QString> m_names;
    };

    static QString write(const QList<CdsObject> &objects, const Filter &filter, const Bases &bases);
    // The thumbnail's path on the media server for an object ID.
    static QString thumbnailPath(const QString &id);
};

#pragma once

#include "core/upnp/rendererinfo.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// Reads a UPnP device description (the XML behind an SSDP LOCATION) and finds
// the media renderer in it: the root device or one embedded in it, with its
// AVTransport and (optional) RenderingControl services.
//
// A description is a peer's bytes: one with a document type (entities,
// "billion laughs"), nested deeper than maxDepth, with more than maxElements
// elements, or whose control URLs lead to another host or port than the
// description's own is refused; texts are cut to 256 characters.
class DeviceDescription
{
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxElements = 20000;

    // The renderer, or an invalid one with *why set (for the log).
    static RendererInfo parse(const QByteArray &xml, const QUrl &location, QString *why);
    // True when url is http on the same host and port as location.
    static bool sameOrigin(const QUrl &url, const QUrl &location);
};

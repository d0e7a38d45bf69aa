/*
 * Describes the live stream to DLNA renderers. contentFeatures() always holds the operation,
 * conversion and flags fields, and names the HD AAC profile only when fitsHdProfile() holds.
 * protocolInfo() puts http-get and video/mpeg before it, and metadata() wraps it in a DIDL-Lite
 * video item.
 */
#include "core/mirror/mirrorliveformat.h"

#include "core/upnp/didllite.h"

bool MirrorLiveFormat::fitsHdProfile() const
{
    // For example, 1920x1080 with sound in main profile fits, while 2560x1440 or a stream without
    // sound gets no profile name.
    return mainProfile && audio && width > 0 && height > 0 && width <= 1920 && height <= 1080;
}

QString MirrorLiveFormat::contentFeatures() const
{
    QString features =
        QStringLiteral("DLNA.ORG_OP=00;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=") + QLatin1String(flags);
    if (fitsHdProfile())
        features.prepend(QStringLiteral("DLNA.ORG_PN=AVC_TS_MP_HD_AAC_MULT5_ISO;"));
    return features;
}

QString MirrorLiveFormat::protocolInfo() const
{
    return QStringLiteral("http-get:*:video/mpeg:") + contentFeatures();
}

QString MirrorLiveFormat::metadata(const QString &title, const QString &url) const
{
    DidlLite::Item item;
    item.title = title;
    item.kind = MediaTypes::Video;
    item.url = url;
    item.protocolInfo = protocolInfo();
    return DidlLite::item(item);
}

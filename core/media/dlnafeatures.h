#pragma once

#include <QString>

// The DLNA fourth field of a protocolInfo, also sent as the file server's
// contentFeatures.dlna.org: the profile where one is known, byte ranges
// (OP=01), no conversion, and the flags of a streamed, connection-stalling,
// DLNA 1.5 resource.
class DlnaFeatures
{
public:
    static QString contentFeatures(const QString &profile);
    // "http-get:*:<mime>:<contentFeatures>"
    static QString protocolInfo(const QString &mime, const QString &profile);
};

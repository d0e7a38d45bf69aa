/*
 * Builds the DLNA fourth field from the fixed OP, CI and FLAGS part, prefixed by
 * "DLNA.ORG_PN=<profile>;" only when a profile is given; protocolInfo wraps that as
 * "http-get:*:<mime>:<features>".
 */
#include "core/media/dlnafeatures.h"

QString DlnaFeatures::contentFeatures(const QString &profile)
{
    const QString rest = QStringLiteral(
        "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000");
    return profile.isEmpty() ? rest
                             : QStringLiteral("DLNA.ORG_PN=") + profile + QLatin1Char(';') + rest;
}

QString DlnaFeatures::protocolInfo(const QString &mime, const QString &profile)
{
    return QStringLiteral("http-get:*:") + mime + QLatin1Char(':') + contentFeatures(profile);
}

/*
 * Turns compile-time definitions into the hex-decoded release key and the default host.
 */
#include "core/update/releasekey.h"

QByteArray releasePublicKey()
{
    return QByteArray::fromHex(LUMAVANE_UPDATE_PUBKEY);
}

QString defaultUpdateHost()
{
    return QStringLiteral(LUMAVANE_UPDATE_HOST);
}

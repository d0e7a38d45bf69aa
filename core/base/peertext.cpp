/*
 * Both overloads return the input whole when it fits; otherwise they append its full length, in
 * bytes or in QString characters.
 */
#include "core/base/peertext.h"

namespace PeerText {

QString forLog(const QByteArray &bytes, int limit)
{
    if (bytes.size() <= limit)
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(bytes.constData(), limit) +
           QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
}

QString forLog(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral(" ... (%1 characters)").arg(text.size());
}

} // namespace PeerText

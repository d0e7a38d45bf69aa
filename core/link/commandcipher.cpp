/*
 * Wraps DesCipher for the command channel. A body loses its trailing "/end", is enciphered with
 * encryptEcb under the fixed key, and is Base64-encoded; then "/end" is appended. decipherText
 * reverses only the Base64 and cipher steps. Base64 that does not decode sets ok to false and
 * yields empty bytes.
 */
#include "core/link/commandcipher.h"

#include "core/base/peertext.h"
#include "core/link/descipher.h"
#include "core/link/linklog.h"

const char *const CommandCipher::key = "vexa9Lorbtinka";

QByteArray CommandCipher::encipherBody(const QByteArray &body)
{
    qCDebug(lcLink).noquote()
        << QStringLiteral("in str(%1)=[%2]").arg(body.size()).arg(PeerText::forLog(body));
    QByteArray text = body;
    if (text.endsWith("/end"))
        text.chop(4);
    return DesCipher::encryptEcb(text, QByteArray(key)).toBase64() + "/end";
}

QByteArray CommandCipher::decipherText(const QByteArray &base64, bool *ok)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        *ok = false;
        return QByteArray();
    }
    return DesCipher::decryptEcb(*decoded, QByteArray(key), ok);
}

#pragma once

#include <QByteArray>

// The body transformation of the command channel: for newer TVs the JSON text
// of a message is DES-enciphered and Base64-encoded, then "/end" is put back.
class CommandCipher
{
public:
    // The fixed key text; only its first 8 bytes are the DES key.
    static const char *const key;

    // body is JSON text followed by "/end"; returns Base64 cipher text + "/end".
    static QByteArray encipherBody(const QByteArray &body);
    // The TV side's inverse, for Base64 cipher text without "/end". ok is false
    // when the text is not a valid cipher text.
    static QByteArray decipherText(const QByteArray &base64, bool *ok);
};

#pragma once

#include <QTextCodec>

// File names are bytes: on Linux a name need not be valid UTF-8 (a file
// called "\xff\xfe\x80bad.mp4" is as real as any). Qt turns names into text
// with the locale's codec, which for UTF-8 replaces such bytes and so loses
// the file. This codec is UTF-8 that keeps every byte: a byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF and turns
// back into the same byte (what Python calls "surrogateescape"). Installed
// as the locale's codec, QFile::decodeName and QFile::encodeName, and with
// them every path of the program, carry names byte for byte; valid UTF-8
// reads as it always did.
class FileNameCodec : public QTextCodec
{
public:
    // Makes it the codec for the locale (once, before the first name is read).
    static void install();

    QByteArray name() const override;
    int mibEnum() const override;

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length,
                                  ConverterState *state) const override;
};

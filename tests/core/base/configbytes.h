#pragma once

// The configuration file's format built by hand, for the tests of what reads
// and writes it: a big-endian count, then key/value strings as a big-endian
// byte length and UTF-16BE, 0xFFFFFFFF for a null string.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace ConfigBytes {

inline QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray str(const QString &s)
{
    if (s.isNull())
        return u32(0xFFFFFFFFu);
    QByteArray b = u32(quint32(s.size() * 2));
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

inline QByteArray entry(const QString &k, const QString &v)
{
    return str(k) + str(v);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace ConfigBytes

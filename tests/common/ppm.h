#pragma once

// The pictures that tvsim's mirror sink dumps (--mirror-dump): binary PPM, 8-bit RGB.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

struct PpmPicture
{
    int width = 0, height = 0; // 0 when the file could not be read whole
    QByteArray rgb;
    const uchar *at(int x, int y) const
    {
        return reinterpret_cast<const uchar *>(rgb.constData()) + (qsizetype(y) * width + x) * 3;
    }
};

inline PpmPicture readPpm(const QString &path)
{
    PpmPicture p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return p;
    const QByteArray data = f.readAll();
    const QList<QByteArray> head = data.left(64).split('\n');
    if (head.size() < 4 || head[0] != "P6")
        return p;
    const QList<QByteArray> size = head[1].split(' ');
    p.width = size.value(0).toInt();
    p.height = size.value(1).toInt();
    p.rgb = data.mid(head[0].size() + head[1].size() + head[2].size() + 3);
    if (p.rgb.size() != p.width * p.height * 3)
        p.width = p.height = 0;
    return p;
}

/*
 * Fills an RGB32 image pixel by pixel, with vertical bars above and the frame number in binary
 * along the bottom quarter, then encodes it through QImageWriter into a byte array.
 */
#include "screenshotmaker.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

QByteArray ScreenshotMaker::make(int frame, const QString &format, int width, int height)
{
    static const QRgb bars[] = {0xffc0c0c0, 0xffc0c000, 0xff00c0c0, 0xff00c000,
                                0xffc000c0, 0xffc00000, 0xff0000c0};
    QImage image(width, height, QImage::Format_RGB32);
    // Rounds up so seven bars span the width: at 320 pixels each bar is 46 wide, and qMin holds
    // the last columns, such as x 319, at bar 6.
    const int barWidth = (width + 6) / 7;
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c = bars[qMin(6, x / barWidth)];
            // The bottom strip shows the frame number as 16 black or white cells.
            if (y >= height * 3 / 4) {
                // The leftmost cell holds bit 15: at width 320 each cell is 20 pixels wide, so x 0
                // to 19 shows the top bit and x 300 onwards shows bit 0.
                const int bit = 15 - qMin(15, x * 16 / width);
                c = (frame >> bit) & 1 ? 0xffffffff : 0xff000000;
            }
            line[x] = c;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    writer.write(image);
    return bytes;
}

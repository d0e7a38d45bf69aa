/*
 * Holds one scale, set by setCanvasScale, that multiplies the pixel size of every later canvas.
 */
#include "canvas.h"

namespace {
int canvasScale = 1;
} // namespace

void setCanvasScale(int scale)
{
    canvasScale = scale;
}

QImage canvas(int w, int h, const QColor &fill)
{
    QImage img(w * canvasScale, h * canvasScale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(canvasScale);
    img.fill(fill);
    return img;
}

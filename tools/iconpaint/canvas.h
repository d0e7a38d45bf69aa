#pragma once

#include <QColor>
#include <QImage>

// The image every picture is drawn on, w × h units. Pictures are drawn in
// units; at a scale of 2 (the "@2x" files that high-density screens load) an
// image has twice the pixels each way and the painter scales by itself.
QImage canvas(int w, int h, const QColor &fill = Qt::transparent);
void setCanvasScale(int scale);

#pragma once

#include <QByteArray>
#include <QString>

// Draws a test picture of the TV screen (colour bars and a frame counter in
// binary) and encodes it as PNG or JPEG. Needs no display.
class ScreenshotMaker
{
public:
    static QByteArray make(int frame, const QString &format, int width = 320, int height = 180);
};

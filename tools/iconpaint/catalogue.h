#pragma once

#include <QImage>
#include <QString>

// Paints the resource file `file` (a path like "images/connect/close.png",
// relative to the resource root). Returns a null image for a name it does not
// know, so a resource list that asks for a picture nobody drew fails the build.
QImage paintResource(const QString &file);

// Draws the vector file `file` (a path like "hicolor/scalable/apps/lumavane.svg")
// into path. False for a name it does not know or when writing fails.
bool paintScalable(const QString &file, const QString &path);

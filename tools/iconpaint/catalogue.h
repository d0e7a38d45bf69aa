#pragma once

#include <QImage>
#include <QString>

// Paints the resource file `file` (a path like "images/connect/close.png",
// relative to the resource root). Returns a null image for a name it does not
// know, so a resource list that asks for a picture nobody drew fails the build.
QImage paintResource(const QString &file);

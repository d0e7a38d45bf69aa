#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// A picture of the program's resources for the screens at hand: where the
// build painted it at twice the pixels ("<name>@2x", see resources/) and a
// screen is denser than 1, that one, marked as such so that it is laid out
// and drawn at the picture's own size, only sharper. Qt does this by itself
// for icons and style sheets; widgets that draw or show pictures themselves
// load them here.
QPixmap hiDpiPixmap(const QString &path);
// The same, scaled to size (in the units widgets are laid out in) with as
// many pixels as the densest screen shows there.
QPixmap hiDpiPixmap(const QString &path, const QSize &size);

// Paints the program's pictures. Usage: iconpaint <output dir> <file>...
// where each file is a resource path such as images/connect/close.png; with
// "@2x" before the suffix (images/connect/close@2x.png) the same picture comes
// at twice the pixels, for high-density screens.
#include "canvas.h"
#include "catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: iconpaint <output dir> <file>...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        const QString path = out.filePath(file);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            std::fprintf(stderr, "iconpaint: cannot make the folder of %s\n", qPrintable(path));
            return 1;
        }
        if (file.endsWith(QLatin1String(".svg"))) {
            if (!paintScalable(file, path)) {
                std::fprintf(stderr, "iconpaint: cannot draw %s\n", argv[i]);
                return 1;
            }
            continue;
        }
        QString name = file;
        const bool doubled = name.contains(QLatin1String("@2x."));
        name.remove(QLatin1String("@2x"));
        setCanvasScale(doubled ? 2 : 1);
        const QImage img = paintResource(name);
        if (img.isNull()) {
            std::fprintf(stderr, "iconpaint: nothing is drawn for %s\n", argv[i]);
            return 1;
        }
        if (!img.save(path, "PNG")) {
            std::fprintf(stderr, "iconpaint: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

#include "gui/widgets/hidpipixmap.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>

namespace {
// The "@2x" file of path, or path when there is none (looked up once each).
QString doubled(const QString &path)
{
    static QHash<QString, QString> known;
    const auto it = known.constFind(path);
    if (it != known.constEnd())
        return *it;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < slash)
        dot = path.size();
    QString candidate = path;
    candidate.insert(dot, QLatin1String("@2x"));
    const QString found = QFile::exists(candidate) ? candidate : path;
    known.insert(path, found);
    return found;
}
} // namespace

QPixmap hiDpiPixmap(const QString &path)
{
    if (qApp->devicePixelRatio() <= 1.0)
        return QPixmap(path);
    const QString file = doubled(path);
    // QPixmap keeps what it loaded by file name in QPixmapCache.
    QPixmap pixmap(file);
    if (file != path)
        pixmap.setDevicePixelRatio(2);
    return pixmap;
}

QPixmap hiDpiPixmap(const QString &path, const QSize &size)
{
    const qreal ratio = qMax<qreal>(1.0, qApp->devicePixelRatio());
    QPixmap pixmap =
        hiDpiPixmap(path).scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

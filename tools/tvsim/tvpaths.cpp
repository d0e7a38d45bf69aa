/*
 * Joins a TV path onto the cleaned absolute root after cleaning the path itself, refusing any path
 * that climbs above the root.
 */
#include "tvpaths.h"

#include <QDir>

QString TvPaths::localPath(const QString &root, const QString &tvPath)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString relative = QDir::cleanPath(QLatin1Char('/') + tvPath);
    if (relative.startsWith(QLatin1String("/..")))
        return QString();
    return relative == QLatin1String("/") ? cleanRoot : cleanRoot + relative;
}

/*
 * Builds the icon folder's path under the cache location and creates it before returning it.
 */
#include "core/base/icondir.h"

#include <QDir>
#include <QStandardPaths>

QString IconDir()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/icons");
    QDir().mkpath(dir);
    return dir;
}

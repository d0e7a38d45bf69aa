/*
 * Resolves the per-user writable data directory through QStandardPaths' app-data location.
 */
#include "core/base/datadir.h"

#include <QStandardPaths>

QString DataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

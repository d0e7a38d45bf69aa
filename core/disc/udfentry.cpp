/*
 * Formats the modification time as year/month/day hour:minute, with each number written without
 * leading zeros.
 */
#include "core/disc/udfentry.h"

QString UdfEntry::timeText() const
{
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(modificationTime.year)
        .arg(modificationTime.month)
        .arg(modificationTime.day)
        .arg(modificationTime.hour)
        .arg(modificationTime.minute);
}

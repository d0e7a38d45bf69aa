/*
 * Turns record i of the TV's app list into an AppItemInfo, reading each field by key.
 */
#include "core/tvapps/appiteminfo.h"

#include "core/link/recordlist.h"

AppItemInfo AppItemInfo::fromRecord(const RecordList &records, int i)
{
    const auto text = [&](const char *key) { return records.value(i, QLatin1String(key)); };
    AppItemInfo info;
    info.name = text("name");
    // A decimal number, a fraction allowed, truncated to whole bytes.
    const double size = text("size").toDouble();
    // "12.7" gives 12 bytes; text that is no number, zero, negative or beyond the qint64 range
    // gives 0.
    info.size = size > 0 && size < 9.2e18 ? qint64(size) : 0;
    info.version = text("version");
    info.package = text("package");
    info.removable = text("remove").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    info.updatable = text("update").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return info;
}

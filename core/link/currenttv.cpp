/*
 * Defines the shared bound-TV record and its capability test.
 */
#include "core/link/currenttv.h"

CurrentTvInfo CurrentTv;

bool CurrentTvInfo::isNewerCapability(const QString &capability)
{
    bool ok = false;
    const qlonglong value = capability.toLongLong(&ok);
    // Example: "20012" leaves 12, so newer; "10005" leaves 5, so older; text that does not parse
    // counts as older.
    return ok && value % 10000 > 9;
}

void CurrentTvInfo::clear()
{
    ip.clear();
    mac.clear();
    name.clear();
    capability.clear();
}

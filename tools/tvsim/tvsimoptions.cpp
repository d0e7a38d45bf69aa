/*
 * Derives the newer-TV flag and the announced scan fields from the options.
 */
#include "tvsimoptions.h"

#include "core/link/tventry.h"

bool TvSimOptions::isNewerTv() const
{
    return TvEntry::isNewerCapability(capability);
}

QStringList TvSimOptions::announcedFields() const
{
    QStringList all{mac, name};
    if (!capability.isEmpty())
        all.append(capability);
    // With fields 1 only mac is announced; -1 announces all.
    return fields < 0 ? all : all.mid(0, fields);
}

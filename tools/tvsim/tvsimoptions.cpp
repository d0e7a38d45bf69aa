#include "tvsimoptions.h"

#include "core/link/currenttv.h"

bool TvSimOptions::isNewerTv() const
{
    return CurrentTvInfo::isNewerCapability(capability);
}

QStringList TvSimOptions::announcedFields() const
{
    QStringList all{mac, name};
    if (!capability.isEmpty())
        all.append(capability);
    return fields < 0 ? all : all.mid(0, fields);
}

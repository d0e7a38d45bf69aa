#include "tvsimoptions.h"

bool TvSimOptions::isNewerTv() const
{
    bool ok = false;
    const qlonglong value = capability.toLongLong(&ok);
    return ok && value % 10000 > 9;
}

QStringList TvSimOptions::announcedFields() const
{
    QStringList all{mac, name};
    if (!capability.isEmpty())
        all.append(capability);
    return fields < 0 ? all : all.mid(0, fields);
}

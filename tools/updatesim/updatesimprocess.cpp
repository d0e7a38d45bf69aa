/*
 * Starts the updatesim executable whose path this build compiled in.
 */
#include "updatesimprocess.h"

UpdateSimProcess::UpdateSimProcess(QObject *parent) : PeerProcess(program(), parent) {}

QString UpdateSimProcess::program()
{
    return QStringLiteral(UPDATESIM_PROGRAM);
}

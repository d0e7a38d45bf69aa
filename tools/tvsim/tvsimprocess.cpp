/*
 * Starts tvsim as a peer process, taking its path from the environment or the build.
 */
#include "tvsimprocess.h"

TvSimProcess::TvSimProcess(QObject *parent) : PeerProcess(program(), parent) {}

QString TvSimProcess::program()
{
    const QString env = qEnvironmentVariable("LUMAVANE_TVSIM");
    return env.isEmpty() ? QStringLiteral(TVSIM_PROGRAM) : env;
}

void TvSimProcess::release()
{
    writeLine("next");
}

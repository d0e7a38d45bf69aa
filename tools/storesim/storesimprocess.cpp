/*
 * Runs the storesim program as a PeerProcess, picking the executable from an environment variable
 * or the build's path, and derives its port and base URL from its "started" line.
 */
#include "storesimprocess.h"

StoreSimProcess::StoreSimProcess(QObject *parent) : PeerProcess(program(), parent) {}

QString StoreSimProcess::program()
{
    const QString env = qEnvironmentVariable("LUMAVANE_STORESIM");
    return env.isEmpty() ? QStringLiteral(STORESIM_PROGRAM) : env;
}

quint16 StoreSimProcess::port() const
{
    return quint16(started().value(QStringLiteral("port")).toInt());
}

QString StoreSimProcess::url(const QString &host) const
{
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

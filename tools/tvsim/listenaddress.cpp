#include "listenaddress.h"

#include <QDir>

#include <sys/stat.h>

namespace {
// True when this process runs in a named network namespace (one that
// "ip netns add" made, as netns-run does): its namespace file is one of those
// under /run/netns.
bool inNamedNetworkNamespace()
{
    struct stat own;
    if (::stat("/proc/self/ns/net", &own) != 0)
        return false;
    const QDir named(QStringLiteral("/run/netns"));
    for (const QString &name : named.entryList(QDir::Files | QDir::System)) {
        struct stat other;
        if (::stat(QFile::encodeName(named.filePath(name)).constData(), &other) == 0 &&
            other.st_dev == own.st_dev && other.st_ino == own.st_ino)
            return true;
    }
    return false;
}
} // namespace

QHostAddress tvListenAddress()
{
    static const QHostAddress address = inNamedNetworkNamespace()
                                            ? QHostAddress(QHostAddress::AnyIPv4)
                                            : QHostAddress(QHostAddress::LocalHost);
    return address;
}

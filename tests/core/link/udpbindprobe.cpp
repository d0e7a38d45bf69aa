// Creates one UdpConnection on the port given as argument, then exits 0.
#include "core/link/udpconnection.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    UdpConnection udp(nullptr, quint16(QByteArray(argv[1]).toUInt()));
    printf("bound\n");
    return 0;
}

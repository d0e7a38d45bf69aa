#pragma once

#include <QtGlobal>

// The program's fixed ports: discovery, command channel and file server on
// the PC, the DLNA media server (its HTTP port is taken when free, else any)
// and SSDP, and the TV's export server. Tests and the demo in private
// namespaces may move them.
struct NetworkPorts
{
    quint16 udp = 11006;
    quint16 command = 11007;
    quint16 http = 11008;
    quint16 dlna = 11010;
    quint16 ssdp = 1900;
    quint16 tvExport = 11800;
};

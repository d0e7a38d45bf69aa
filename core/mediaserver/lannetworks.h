#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// The IPv4 subnets of this machine's interfaces that are up (loopback
// included, for clients on this machine). The media server answers only
// peers inside them, over SSDP and HTTP alike.
class LanNetworks
{
public:
    struct Net
    {
        QHostAddress address; // ours
        int prefix = 0;
        QString interfaceName;
        int interfaceIndex = 0;
        bool loopback = false;
        bool multicast = false;
    };

    static LanNetworks current();
    static LanNetworks fromList(const QList<Net> &nets);

    const QList<Net> &nets() const { return m_nets; }
    bool contains(const QHostAddress &peer) const;
    // Our address on the subnet that holds peer; null when none does.
    QHostAddress localFor(const QHostAddress &peer) const;
    bool operator==(const LanNetworks &o) const;

private:
    QList<Net> m_nets;
};

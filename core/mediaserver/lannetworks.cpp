/*
 * Collects the IPv4 address and prefix of each interface that is both up and running, with its
 * name, index and flags. It answers whether a peer lies in one of those subnets, and which of our
 * addresses it would reach.
 */
#include "core/mediaserver/lannetworks.h"

#include <QNetworkInterface>

LanNetworks LanNetworks::current()
{
    QList<Net> nets;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            Net n;
            n.address = e.ip();
            // An unknown prefix becomes 32, a subnet that matches only our own address.
            n.prefix = e.prefixLength() < 0 ? 32 : e.prefixLength();
            n.interfaceName = iface.name();
            n.interfaceIndex = iface.index();
            n.loopback = flags & QNetworkInterface::IsLoopBack;
            // A loopback interface never counts as multicast, even when it has the flag.
            n.multicast = (flags & QNetworkInterface::CanMulticast) && !n.loopback;
            nets.append(n);
        }
    }
    return fromList(nets);
}

LanNetworks LanNetworks::fromList(const QList<Net> &nets)
{
    LanNetworks l;
    l.m_nets = nets;
    return l;
}

bool LanNetworks::contains(const QHostAddress &peer) const
{
    return !localFor(peer).isNull();
}

QHostAddress LanNetworks::localFor(const QHostAddress &peer) const
{
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok); // also takes ::ffff:a.b.c.d
    if (!ok)
        return QHostAddress();
    // A peer that is neither IPv4 nor IPv4-mapped has already returned null above.
    const QHostAddress p(v4);
    // When subnets overlap, the first one in interface order wins.
    for (const Net &n : m_nets) {
        if (p.isInSubnet(n.address, n.prefix))
            return n.address;
    }
    return QHostAddress();
}

// Address, prefix and index are compared position by position, while names and flags are ignored;
// the same subnets in another order count as different.
bool LanNetworks::operator==(const LanNetworks &o) const
{
    if (m_nets.size() != o.m_nets.size())
        return false;
    for (int i = 0; i < m_nets.size(); ++i) {
        const Net &a = m_nets.at(i);
        const Net &b = o.m_nets.at(i);
        if (a.address != b.address || a.prefix != b.prefix || a.interfaceIndex != b.interfaceIndex)
            return false;
    }
    return true;
}

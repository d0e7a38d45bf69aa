#pragma once

#include "core/mediaserver/lannetworks.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <functional>

// Which peers the file server answers: this machine (loopback), peers in the
// subnets of its interfaces, and the addresses allowed by name (the linked
// TV, which a netmask set differently on the TV and here can put outside our
// subnets). A peer behind a router is refused, as the media server refuses
// it. The subnets are read again at most every refreshMs, and at once (at
// most every missRefreshMs) for a peer in none of them, so a new interface
// counts from its first client on.
class PeerCheck
{
public:
    static constexpr int refreshMs = 5000;
    static constexpr int missRefreshMs = 1000;

    // source gives the subnets (tests hand in their own).
    explicit PeerCheck(std::function<LanNetworks()> source = &LanNetworks::current);

    bool allowed(const QHostAddress &peer);
    void setAllowedAddresses(const QList<QHostAddress> &addresses);

private:
    void read();

    std::function<LanNetworks()> m_source;
    LanNetworks m_lan;
    QElapsedTimer m_age;
    QList<QHostAddress> m_allowed;
};

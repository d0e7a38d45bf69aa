/*
 * Decides whether the file server answers a peer. Loopback and named addresses pass at once.
 * Otherwise the cached subnets decide: they are reread when older than refreshMs, and reread once
 * more for a miss when older than missRefreshMs.
 */
#include "core/http/peercheck.h"

PeerCheck::PeerCheck(std::function<LanNetworks()> source) : m_source(std::move(source)) {}

void PeerCheck::read()
{
    m_lan = m_source();
    m_age.start();
}

bool PeerCheck::allowed(const QHostAddress &peer)
{
    bool ok = false;
    const QHostAddress v4(peer.toIPv4Address(&ok)); // also takes ::ffff:a.b.c.d
    // Normalising IPv4-mapped peers lets them match the plain IPv4 entries in m_allowed and the
    // subnets.
    const QHostAddress address = ok ? v4 : peer;
    if (address.isLoopback() || m_allowed.contains(address))
        return true;
    if (!m_age.isValid() || m_age.hasExpired(refreshMs))
        read();
    if (m_lan.contains(address))
        return true;
    // A refused peer rereads the subnets at most once per missRefreshMs, so a stream of strangers
    // costs one read a second.
    if (!m_age.hasExpired(missRefreshMs))
        return false;
    read();
    return m_lan.contains(address);
}

void PeerCheck::setAllowedAddresses(const QList<QHostAddress> &addresses)
{
    m_allowed.clear();
    for (const QHostAddress &a : addresses) {
        bool ok = false;
        const QHostAddress v4(a.toIPv4Address(&ok));
        // Stored in the same normalised form allowed() compares against.
        m_allowed.append(ok ? v4 : a);
    }
}

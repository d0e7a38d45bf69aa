#pragma once

#include "core/tv/tvlisting.h"

#include <QHostAddress>
#include <QObject>

// One way of finding TVs on the LAN (the Lumavane service's UDP discovery,
// SSDP, ...). The finder asks every source to scan at the same times and
// merges what they list. Anyone on the LAN may answer, as often as they like:
// a source keeps at most maxListings, the most recently seen.
class TvSource : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxListings = 64;

    using QObject::QObject;

    // What the source knows of now, at most maxListings, in the order found.
    virtual TvListings listings() const = 0;
    // A new scan period: forget what was found and ask the LAN again.
    virtual void scan() = 0;
    // Tells the LAN that the PC is here, for sources whose TVs listen for
    // that; nothing by default.
    virtual void announce() {}
    // Asks one address directly, for a TV that broadcasts do not reach (a
    // router or a firewall drops them); later scans ask it again. Nothing by
    // default.
    virtual void ask(const QHostAddress &address) { Q_UNUSED(address) }

signals:
    // A TV answered (again), came or went.
    void listingsChanged();
};

#pragma once

#include "core/tv/tv.h"

#include <QList>
#include <QMetaType>
#include <QString>

struct TvEntry;

// One TV that a discovery source found, whatever its kind: what the chooser
// and the mirroring page list, and what the session binds through the
// kind's factory.
struct TvListing
{
    Tv::Kind kind = Tv::Kind::ServiceTv;
    QString id;          // what automatic linking remembers (MAC, UDN); may be empty
    bool hasId = false;  // the TV sent an id (an empty MAC still counts)
    QString name;        // shown in the chooser
    bool hasName = true; // false: the TV sent none and name is made up (address and port)
    QString address;     // IPv4, dotted
    QString maker;
    QString model;
    QString capability; // a service TV's capability number as announced
    // What the kind's factory binds to: a service TV's entry text, a
    // renderer's description URL. Unique among the listings of a source.
    QString locator;

    // A service TV as discovery lists it; the locator is what the chooser has
    // always handed to the bind (TvEntry::bindText()).
    static TvListing fromServiceEntry(const TvEntry &entry);

    // "address:name", or the made-up name alone for a TV that sent none.
    QString addressedName() const;
    // The kind in a few words, for the chooser and the mirroring page.
    QString kindText() const;
    static QString kindName(Tv::Kind kind); // "service", "dlna": stored, never shown
    static bool kindFromName(const QString &name, Tv::Kind *kind);

    bool operator==(const TvListing &o) const
    {
        return kind == o.kind && locator == o.locator && id == o.id && hasId == o.hasId &&
               name == o.name && hasName == o.hasName && address == o.address && maker == o.maker &&
               model == o.model && capability == o.capability;
    }
    bool operator!=(const TvListing &o) const { return !(*this == o); }
};

using TvListings = QList<TvListing>;

Q_DECLARE_METATYPE(TvListing)
Q_DECLARE_METATYPE(TvListings)

/*
 * Builds a listing from a service TV's discovery entry and turns a kind into its chooser text or
 * its stored name and back.
 */
#include "core/tv/tvlisting.h"

#include "core/link/tventry.h"

TvListing TvListing::fromServiceEntry(const TvEntry &entry)
{
    TvListing listing;
    listing.kind = Tv::Kind::ServiceTv;
    // An entry of three or more fields counts as having an id even when its MAC is empty; a name
    // needs four or more fields.
    listing.hasId = entry.fieldCount > 2;
    listing.id = entry.mac;
    listing.name = entry.shownText();
    listing.hasName = entry.fieldCount >= 4;
    listing.address = entry.ip;
    listing.capability = entry.capability;
    listing.locator = entry.bindText();
    return listing;
}

QString TvListing::addressedName() const
{
    return hasName ? address + QLatin1Char(':') + name : name;
}

QString TvListing::kindText() const
{
    switch (kind) {
    case Tv::Kind::ServiceTv:
        return QObject::tr("Lumavane TV service");
    case Tv::Kind::DlnaRenderer:
        return QObject::tr("DLNA renderer");
    }
    return QString();
}

QString TvListing::kindName(Tv::Kind kind)
{
    // Every kind other than DlnaRenderer is stored as "service".
    return kind == Tv::Kind::DlnaRenderer ? QStringLiteral("dlna") : QStringLiteral("service");
}

bool TvListing::kindFromName(const QString &name, Tv::Kind *kind)
{
    // Only the two stored names match; any other text leaves kind untouched and returns false.
    for (Tv::Kind k : {Tv::Kind::ServiceTv, Tv::Kind::DlnaRenderer}) {
        if (name == kindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

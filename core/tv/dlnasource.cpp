/*
 * Mirrors the renderers that RendererDiscovery reports into a list of TvListing values. Each
 * rendererFound appends one listing built by listingOf, each rendererLost removes the listing with
 * that UDN, and both emit listingsChanged. scan and addByAddress only forward to discovery. The
 * outcome of an add arrives later: through addedByAddress, answered with added only when that UDN
 * is already listed, or through addFailed, relayed unchanged.
 */
#include "core/tv/dlnasource.h"

#include "core/upnp/rendererdiscovery.h"

DlnaSource::DlnaSource(RendererDiscovery *discovery, QObject *parent)
    : TvSource(parent), m_discovery(discovery)
{
    connect(discovery, &RendererDiscovery::rendererFound, this, &DlnaSource::onFound);
    connect(discovery, &RendererDiscovery::rendererLost, this, &DlnaSource::onLost);
    // A UDN that is not in m_listings, such as one turned away by the maxListings cap in onFound,
    // gets no added signal.
    connect(discovery, &RendererDiscovery::addedByAddress, this,
            [this](const QString &text, const QString &udn) {
                for (const TvListing &listing : qAsConst(m_listings)) {
                    if (listing.id == udn) {
                        emit added(text, listing);
                        return;
                    }
                }
            });
    connect(discovery, &RendererDiscovery::addFailed, this, &DlnaSource::addFailed);
}

TvListing DlnaSource::listingOf(const RendererInfo &renderer)
{
    TvListing listing;
    listing.kind = Tv::Kind::DlnaRenderer;
    listing.id = renderer.udn;
    listing.hasId = true;
    listing.address = renderer.host();
    // A blank or whitespace-only friendly name falls back to the host, and hasName false tells the
    // finder that no name was given.
    listing.hasName = !renderer.friendlyName.trimmed().isEmpty();
    listing.name = listing.hasName ? renderer.friendlyName : renderer.host();
    listing.maker = renderer.manufacturer;
    listing.model = renderer.modelName;
    listing.locator = renderer.location.toString();
    return listing;
}

void DlnaSource::scan()
{
    m_discovery->rescan();
}

void DlnaSource::addByAddress(const QString &text)
{
    m_discovery->addByAddress(text);
}

void DlnaSource::onFound(const RendererInfo &renderer)
{
    // Discovery keeps at most as many renderers as a source may list.
    if (m_listings.size() >= maxListings)
        return;
    m_listings.append(listingOf(renderer));
    emit listingsChanged();
}

void DlnaSource::onLost(const QString &udn)
{
    for (int i = 0; i < m_listings.size(); ++i) {
        if (m_listings.at(i).id == udn) {
            m_listings.removeAt(i);
            emit listingsChanged();
            return;
        }
    }
}

#include "moc_dlnasource.cpp"

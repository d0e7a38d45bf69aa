#pragma once

#include "core/tv/tvsource.h"

class RendererDiscovery;
struct RendererInfo;

// The DLNA renderers that RendererDiscovery finds, as listings for the finder:
// each with its UDN as id, friendly name, maker, model and description URL.
//
// Unlike the service TVs' UDP answers, a renderer is not forgotten at every
// scan: it stays listed until it says goodbye, its announcement runs out or
// its network interface goes (its description is fetched once, not at every
// scan). A scan searches every interface again.
class DlnaSource : public TvSource
{
    Q_OBJECT

public:
    // discovery stays the caller's and must outlive the source.
    explicit DlnaSource(RendererDiscovery *discovery, QObject *parent = nullptr);

    // The listing of one renderer.
    static TvListing listingOf(const RendererInfo &renderer);

    TvListings listings() const override { return m_listings; }
    void scan() override;

    // Looks for a renderer at an IPv4 address or description URL, for networks
    // that block multicast: it is listed when it answers (added), else
    // addFailed says why.
    void addByAddress(const QString &text);

signals:
    // The renderer asked for as text is listed (it may have been before).
    void added(const QString &text, const TvListing &listing);
    void addFailed(const QString &text, const QString &why);

private:
    void onFound(const RendererInfo &renderer);
    void onLost(const QString &udn);

    RendererDiscovery *m_discovery;
    TvListings m_listings; // in the order found
};

/*
 * Creates a ServiceTv for a service listing that has an address, sharing the session's record,
 * discovery, command server and push service; other listings get null.
 */
#include "core/tv/servicetvfactory.h"

#include "core/tv/servicetv.h"

ServiceTvFactory::ServiceTvFactory(const TvEntry *record, UdpConnection *discovery,
                                   JsonCommandServer *link, PushService *push)
    : m_record(record), m_discovery(discovery), m_link(link), m_push(push)
{
}

std::unique_ptr<Tv> ServiceTvFactory::create(const TvListing &listing)
{
    if (listing.kind != Tv::Kind::ServiceTv || listing.address.isEmpty())
        return nullptr;
    return std::make_unique<ServiceTv>(listing, m_record, m_discovery, m_link, m_push);
}

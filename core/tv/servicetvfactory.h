#pragma once

#include "core/tv/tvfactory.h"

class JsonCommandServer;
class PushService;
class UdpConnection;
struct TvEntry;

// Makes ServiceTv objects on the session's discovery, command server and
// push service.
class ServiceTvFactory : public TvFactory
{
public:
    ServiceTvFactory(const TvEntry *record, UdpConnection *discovery, JsonCommandServer *link,
                     PushService *push);

    Tv::Kind kind() const override { return Tv::Kind::ServiceTv; }
    std::unique_ptr<Tv> create(const TvListing &listing) override;

private:
    const TvEntry *m_record;
    UdpConnection *m_discovery;
    JsonCommandServer *m_link;
    PushService *m_push;
};

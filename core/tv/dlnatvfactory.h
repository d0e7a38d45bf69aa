#pragma once

#include "core/tv/dlnatv.h"
#include "core/tv/tvfactory.h"

// Makes DlnaTv objects for the renderers that discovery knows. The listener
// for their LastChange events is opened with the first TV made and shared by
// all after it; where it cannot be opened the TVs are polled alone.
class DlnaTvFactory : public TvFactory
{
public:
    // Everything in services but events stays the caller's and outlives the factory.
    explicit DlnaTvFactory(const DlnaTv::Services &services);
    ~DlnaTvFactory() override;

    Tv::Kind kind() const override { return Tv::Kind::DlnaRenderer; }
    std::unique_ptr<Tv> create(const TvListing &listing) override;

private:
    DlnaTv::Services m_services;
    bool m_listenerTried = false;
};

#pragma once

#include "core/tv/tv.h"
#include "core/tv/tvlisting.h"

#include <memory>

// Makes the Tv of one kind from a listing of that kind. The session holds one
// factory per kind and binds whatever the user (or automatic linking) chose
// through the factory of its kind.
class TvFactory
{
public:
    virtual ~TvFactory() = default;

    virtual Tv::Kind kind() const = 0;
    // The TV of listing, not yet bound (see Tv::bind()); null when the
    // listing cannot be bound.
    virtual std::unique_ptr<Tv> create(const TvListing &listing) = 0;
};

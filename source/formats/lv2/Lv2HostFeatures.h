#pragma once

#include "Lv2UridMap.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <memory>
#include <vector>

namespace velnor::lv2
{

/** The host's features, completed with those the framework's client will not start without: a
    URID map, options that name a maximum block length, and the promise that no run is longer.
    What the host gives is passed on as it is; what it lacks is made up here, and the promise of
    bounded blocks, when it is ours, is kept by splitting the host's runs (maxRunToEnforce). */
class HostFeatures
{
public:
    explicit HostFeatures (const LV2_Feature* const* hostFeatures);

    /** The completed list, null-terminated; valid while this object lives. */
    const LV2_Feature* const* get() const noexcept { return list.data(); }

    LV2_URID_Map& urids() noexcept { return *map; }

    /** The longest run the framework's instance may be given, when the host did not promise
        one itself; 0 when it did. */
    std::uint32_t maxRunToEnforce() const noexcept { return runLimit; }

    /** The maximum block length told to a host's instance that gives none. */
    static constexpr std::int32_t fallbackMaxBlockLength = 512;

private:
    void add (const char* uri, void* data);

    std::unique_ptr<UridMap> ownUrids;
    LV2_URID_Map* map = nullptr;
    std::int32_t maxBlockLength = fallbackMaxBlockLength;
    std::uint32_t runLimit = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> added;
    std::vector<const LV2_Feature*> list;
};

} // namespace velnor::lv2

#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velnor::lv2
{

/** The URI-to-number map an instance falls back on when its host offers none: the framework's
    client needs one, and a host without it (lv2apply) exchanges no URIDs with the plug-in, so
    numbers of our own are as good as any. Mapping happens while the instance is created, never
    on the audio thread; the lock only guards against hosts that create instances in parallel. */
class UridMap
{
public:
    UridMap();

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map* mapFeatureData() noexcept { return &mapData; }
    LV2_URID_Unmap* unmapFeatureData() noexcept { return &unmapData; }

private:
    mutable std::mutex lock;
    std::map<std::string, LV2_URID> numbers;
    std::vector<const std::string*> uris; // by URID - 1; the map's keys never move
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};

} // namespace velnor::lv2

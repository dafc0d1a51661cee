/*
 * Builds the feature list handed to the framework's instantiate call, filling gaps in what the
 * host passed. The URID map is settled first, because the option keys and types are compared as
 * URIDs from it. The block length comes next, since the run limit copies it. The final list is put
 * together last, from the host's entries and then the added ones, and it points into this object's
 * own vectors and members, so they must outlive its use.
 */
#include "Lv2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace velnor::lv2
{

namespace
{
    const LV2_Feature* find (const LV2_Feature* const* features, const char* uri)
    {
        if (features != nullptr)
            for (auto* const* feature = features; *feature != nullptr; ++feature)
                if (std::strcmp ((*feature)->URI, uri) == 0)
                    return *feature;

        return nullptr;
    }

    template <typename Data> Data* findData (const LV2_Feature* const* features, const char* uri)
    {
        const auto* feature = find (features, uri);
        return feature != nullptr ? static_cast<Data*> (feature->data) : nullptr;
    }

    /** The host's maximum block length, when its options give one as a positive integer. */
    std::optional<std::int64_t> maxBlockLengthOption (const LV2_Options_Option* options, LV2_URID_Map& map)
    {
        const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
        const auto intType = map.map (map.handle, LV2_ATOM__Int);
        const auto longType = map.map (map.handle, LV2_ATOM__Long);

        // The array ends at an entry with both a zero key and a null value.
        for (auto* option = options; option != nullptr && (option->key != 0 || option->value != nullptr); ++option)
        {
            if (option->key != key || option->value == nullptr)
                continue;

            // Stays 0 when type and size don't match either integer form, so that entry is passed
            // over and the search goes on.
            std::int64_t value = 0;

            if (option->type == intType && option->size == sizeof (std::int32_t))
                value = *static_cast<const std::int32_t*> (option->value);
            else if (option->type == longType && option->size == sizeof (std::int64_t))
                value = *static_cast<const std::int64_t*> (option->value);

            if (value > 0)
                return value;
        }

        return {};
    }
} // namespace

HostFeatures::HostFeatures (const LV2_Feature* const* hostFeatures)
{
    // Nothing below may move once its address is in the list.
    added.reserve (4);

    map = findData<LV2_URID_Map> (hostFeatures, LV2_URID__map);
    const auto hostHasMap = map != nullptr;

    if (! hostHasMap)
    {
        ownUrids = std::make_unique<UridMap>();
        map = ownUrids->mapFeatureData();
        add (LV2_URID__map, ownUrids->mapFeatureData());

        if (find (hostFeatures, LV2_URID__unmap) == nullptr)
            add (LV2_URID__unmap, ownUrids->unmapFeatureData());
    }

    // Option keys are the host's URIDs; without its map they mean nothing here.
    const auto* hostOptions =
        hostHasMap ? findData<const LV2_Options_Option> (hostFeatures, LV2_OPTIONS__options) : nullptr;
    const auto hostMaximum = maxBlockLengthOption (hostOptions, *map);
    const auto replaceOptions = ! hostMaximum.has_value();

    if (hostMaximum.has_value())
    {
        // Clamped before narrowing: 3000000000 given as a Long becomes 2147483647 instead of
        // wrapping negative.
        maxBlockLength = (std::int32_t) std::min<std::int64_t> (*hostMaximum, std::numeric_limits<std::int32_t>::max());
    }
    else
    {
        for (auto* option = hostOptions; option != nullptr && (option->key != 0 || option->value != nullptr); ++option)
            options.push_back (*option);

        // Holds the address of the member, not a copy of its value, which is still the fallback of
        // 512 on this path.
        options.push_back ({LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength),
                            sizeof (maxBlockLength), map->map (map->handle, LV2_ATOM__Int), &maxBlockLength});
        options.push_back ({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        // The address is taken after the last push_back, as further growth could reallocate the
        // array.
        add (LV2_OPTIONS__options, options.data());
    }

    if (find (hostFeatures, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
    {
        add (LV2_BUF_SIZE__boundedBlockLength, nullptr);
        // With a limit of 512, Lv2Instance splits a run of 1200 frames into 512, 512 and 176.
        runLimit = (std::uint32_t) maxBlockLength;
    }

    // The host's options are left out when replaced, so the list never carries both arrays;
    // without a host map their entries are dropped, not merged.
    if (hostFeatures != nullptr)
        for (auto* const* feature = hostFeatures; *feature != nullptr; ++feature)
            if (! (replaceOptions && std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0))
                list.push_back (*feature);

    for (const auto& feature : added)
        list.push_back (&feature);

    list.push_back (nullptr);
}

// Called at most four times (map, unmap, options, bounded blocks), which the reserved capacity
// matches; raise it with any new call.
void HostFeatures::add (const char* uri, void* data) { added.push_back ({uri, data}); }

} // namespace velnor::lv2

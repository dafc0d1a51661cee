#pragma once

#include "SpeakerLayoutCatalogue.h"

#include <cstdint>
#include <vector>

namespace velnor
{

/** One embedded binaural response: a 2-channel, 192 kHz, 32768-frame float WAV file. */
struct ImpulseResponseResource
{
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
};

/** The responses of one layout, in its channel order. */
using ImpulseResponseSet = std::vector<ImpulseResponseResource>;

constexpr std::uint64_t impulseResponseFileSize = 262846;

/** The embedded set of a layout; empty for the Ambisonic layouts, which are rendered through the
    responses of the speakers they are decoded onto. Throws std::runtime_error for an id outside
    the catalogue. */
const ImpulseResponseSet& getImpulseResponseSet (SpeakerLayoutID id);

} // namespace velnor

#pragma once

#include "LibraryBuilder.h"
#include "RoomResponses.h"

#include <vector>

namespace velnor
{

/** The head-tracking data of a built library: the anechoic set of its source on the grid, and
    every speaker the layouts use but the low-frequency ones, in the order they are first used. */
std::vector<unsigned char> buildHeadTrackingData (RoomResponses& source, const LibraryBuilder& library);

} // namespace velnor

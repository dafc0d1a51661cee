#pragma once

#include "dsp/HeadOrientation.h"

#include <cstdint>

namespace velnor
{

/** Where a head tracker input hands each orientation it receives, on the thread that receives
    it: the receiver must take it at once, without waiting. */
class OrientationReceiver
{
public:
    virtual ~OrientationReceiver() = default;

    /** The tracker's latest orientation, and when it came (Time::getMillisecondCounter). */
    virtual void setTrackerOrientation (const Rotation& orientation, std::uint32_t receivedAt) noexcept = 0;
};

} // namespace velnor

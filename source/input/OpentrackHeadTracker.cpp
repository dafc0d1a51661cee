#include "OpentrackHeadTracker.h"

#include "OpentrackPacket.h"

namespace velnor
{

OpentrackHeadTracker::OpentrackHeadTracker (OrientationReceiver& orientationReceiver, std::function<bool (int)> claim,
                                            std::function<void (int)> release)
    : orientations (orientationReceiver),
      listener ("Tarnwell opentrack input", [this] (const void* data, size_t size) { take (data, size); }, std::move (claim),
                std::move (release))
{
}

void OpentrackHeadTracker::take (const void* data, size_t size)
{
    if (const auto orientation = OpentrackPacket::read (data, size))
        orientations.setTrackerOrientation (TrackerInput::opentrack, *orientation, juce::Time::getMillisecondCounter());
    else
        ++droppedCount;
}

} // namespace velnor

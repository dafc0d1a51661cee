#include "OscHeadTracker.h"

#include "OscPacketReader.h"

namespace velnor
{

OscHeadTracker::OscHeadTracker (OrientationReceiver& orientationReceiver, std::function<bool (int)> claim,
                                std::function<void (int)> release)
    : orientations (orientationReceiver),
      listener ("Tarnwell OSC head tracker", [this] (const void* data, size_t size) { take (data, size); }, std::move (claim),
                std::move (release))
{
}

void OscHeadTracker::take (const void* data, size_t size)
{
    const auto packet = OscPacketReader::read (data, size);

    if (! packet.has_value())
        return;

    const auto outcome = std::visit ([this] (const auto& element) { return messages.take (element); }, *packet);

    if (outcome.moved)
    {
        orientations.setTrackerOrientation (TrackerInput::osc, messages.getOrientation(), juce::Time::getMillisecondCounter());
        ++messageCount;
    }

    if (outcome.recentre)
        orientations.requestRecentre();
}

} // namespace velnor

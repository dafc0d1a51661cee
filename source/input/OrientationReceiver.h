#pragma once

#include "dsp/HeadOrientation.h"

#include <cstdint>

namespace velnor
{

/** The head trackers' inputs, each on a thread of its own. */
enum class TrackerInput : int
{
    osc,         // OSC datagrams, on the network input's thread
    opentrack,   // the open head-tracking suite's datagrams, on theirs
    hostMidi,    // MIDI the host passes with the audio, on the audio thread
    midiDevice   // a MIDI device opened directly, on its driver's thread
};

inline constexpr int numTrackerInputs = 4;

/** Where a head tracker input hands what it receives, on the thread that receives it: the
    receiver takes it at once, without waiting. */
class OrientationReceiver
{
public:
    virtual ~OrientationReceiver() = default;

    /** An input's latest orientation, and when it came (Time::getMillisecondCounter). Each input
        from its own thread, and only that one. */
    virtual void setTrackerOrientation (TrackerInput input, const Rotation& orientation, std::uint32_t receivedAt) noexcept = 0;

    /** The present orientation is to become forward. Any thread. */
    virtual void requestRecentre() noexcept = 0;
};

} // namespace velnor

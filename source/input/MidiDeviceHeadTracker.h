#pragma once

#include "MidiTrackerMessages.h"
#include "OrientationReceiver.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace velnor
{

/** A head tracker opened directly as a MIDI device, chosen by name: its messages are taken on
    the device's own thread. While the device is chosen it is looked for a few times a second, so
    that one unplugged and plugged back in is opened again within about a second.

    On opening, the dedicated tracker (if that is what it is) is asked through the device's
    output of the same name to stream quaternions; Recentre zeroes it. The orientation handed on
    stays continuous across a zeroing: the first message after it is taken as the orientation
    the head had before, so that the plug-in's own recentring, done at once, stays right whether
    or not the device took the zero. Message thread for everything but the receiving. */
class MidiDeviceHeadTracker final : private juce::MidiInputCallback,
                                    private juce::Timer
{
public:
    explicit MidiDeviceHeadTracker (OrientationReceiver& receiver);
    ~MidiDeviceHeadTracker() override;

    enum class Status
    {
        off,      // no device chosen
        open,     // receiving from it
        absent,   // chosen, not plugged in: looked for again
        inUse     // there, but it could not be opened
    };

    /** Opens the device of this name; an empty name closes. Does nothing when it is the one. */
    void choose (const juce::String& deviceName);

    Status getStatus() const noexcept { return status; }
    juce::String getDeviceName() const { return chosenName; }

    /** Zeroes the dedicated tracker, when the device is open. */
    void zero();

    MidiTrackerMessages& getMessages() noexcept { return messages; }

    /** The MIDI inputs there are now, by name. */
    static juce::StringArray getAvailableDeviceNames();

    static constexpr int lookIntervalMs = 250;

    /** Messages that may still come from before a zero are not taken for this long after it. */
    static constexpr juce::uint32 zeroSettleMs = 30;

private:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void timerCallback() override { lookForDevice(); }
    void lookForDevice();
    void open (const juce::MidiDeviceInfo& device);
    void close();

    OrientationReceiver& orientations;
    MidiTrackerMessages messages;
    juce::String chosenName;
    Status status = Status::off;
    std::unique_ptr<juce::MidiInput> input;
    std::unique_ptr<juce::MidiOutput> output;

    // A zero on its way: when it was sent, and the device thread's correction since the last one.
    std::atomic<bool> zeroPending { false };
    std::atomic<juce::uint32> zeroSentAt { 0 };
    Rotation correction, lastHandedOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDeviceHeadTracker)
};

} // namespace velnor

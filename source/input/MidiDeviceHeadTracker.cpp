#include "MidiDeviceHeadTracker.h"

namespace velnor
{

MidiDeviceHeadTracker::MidiDeviceHeadTracker (OrientationReceiver& receiver) : orientations (receiver) {}

MidiDeviceHeadTracker::~MidiDeviceHeadTracker()
{
    stopTimer();
    close();
}

juce::StringArray MidiDeviceHeadTracker::getAvailableDeviceNames()
{
    juce::StringArray names;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        names.addIfNotAlreadyThere (device.name);

    return names;
}

void MidiDeviceHeadTracker::choose (const juce::String& deviceName)
{
    if (deviceName == chosenName)
        return;

    close();
    chosenName = deviceName;

    if (chosenName.isEmpty())
    {
        stopTimer();
        status = Status::off;
        return;
    }

    status = Status::absent;
    lookForDevice();
    startTimer (lookIntervalMs);
}

void MidiDeviceHeadTracker::lookForDevice()
{
    if (chosenName.isEmpty())
        return;

    const auto devices = juce::MidiInput::getAvailableDevices();
    const auto* device = std::find_if (devices.begin(), devices.end(), [this] (const auto& d) { return d.name == chosenName; });

    if (device == devices.end())
    {
        // Unplugged: closed, to be opened afresh when it comes back.
        if (input != nullptr)
            close();

        status = Status::absent;
        return;
    }

    if (input == nullptr)
        open (*device);
}

void MidiDeviceHeadTracker::open (const juce::MidiDeviceInfo& device)
{
    input = juce::MidiInput::openDevice (device.identifier, this);

    if (input == nullptr)
    {
        // On Windows a device opens in one program at a time.
        status = Status::inUse;
        return;
    }

    for (const auto& candidate : juce::MidiOutput::getAvailableDevices())
    {
        if (candidate.name == device.name)
        {
            output = juce::MidiOutput::openDevice (candidate.identifier);
            break;
        }
    }

    input->start();
    status = Status::open;

    if (output != nullptr)
        output->sendMessageNow (juce::MidiMessage (MidiTrackerMessages::streamQuaternions.data(), (int) MidiTrackerMessages::streamQuaternions.size()));
}

void MidiDeviceHeadTracker::close()
{
    if (input != nullptr)
        input->stop();

    input.reset();
    output.reset();
    zeroPending = false;

    if (status == Status::open)
        status = chosenName.isEmpty() ? Status::off : Status::absent;
}

void MidiDeviceHeadTracker::zero()
{
    if (input == nullptr || output == nullptr)
        return;

    zeroSentAt = juce::Time::getMillisecondCounter();
    zeroPending = true;
    output->sendMessageNow (juce::MidiMessage (MidiTrackerMessages::zero.data(), (int) MidiTrackerMessages::zero.size()));
}

void MidiDeviceHeadTracker::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto outcome = messages.take (message.getRawData(), (size_t) message.getRawDataSize());

    if (outcome.recentre)
        orientations.requestRecentre();

    if (! outcome.moved)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    if (zeroPending.load())
    {
        if (now - zeroSentAt.load() < zeroSettleMs)
            return;

        // The device's new zero: what it says now is where the head was.
        correction = lastHandedOn * messages.getOrientation().inverse();
        zeroPending = false;
    }

    lastHandedOn = correction * messages.getOrientation();
    orientations.setTrackerOrientation (TrackerInput::midiDevice, lastHandedOn, now);
}

} // namespace velnor

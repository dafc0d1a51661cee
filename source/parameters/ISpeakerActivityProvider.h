#pragma once

#include "layouts/SpeakerLayoutCatalogue.h"

#include <atomic>
#include <utility>

namespace velnor
{

/** The on/off state and current fade gain of one speaker of one layout. */
struct SpeakerActivityEntry
{
    SpeakerDefinition speaker;
    std::atomic<bool> active { true };
    std::atomic<float> gain { 0.0f };
};

/** A view of one layout's entries, in channel order. */
template <typename Entry>
class SpeakerActivityView
{
public:
    SpeakerActivityView() = default;
    SpeakerActivityView (Entry* firstEntry, size_t numEntries) noexcept : first (firstEntry), count (numEntries) {}

    Entry* begin() const noexcept { return first; }
    Entry* end() const noexcept { return first + count; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    Entry& operator[] (size_t index) const noexcept { return first[index]; }

private:
    Entry* first = nullptr;
    size_t count = 0;
};

/** Read access to the speaker on/off state. */
class ISpeakerActivityProvider
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void speakerActivityChanged (SpeakerLayoutID layoutId) = 0;
    };

    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    /** Throws std::runtime_error when the layout has no such speaker. */
    virtual bool isActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const = 0;

    virtual SpeakerActivityView<const SpeakerActivityEntry> getSpeakers (SpeakerLayoutID layoutId) const = 0;

protected:
    ~ISpeakerActivityProvider() = default;
};

/** Changes to the speaker on/off state, and the per-block fade step for the audio thread. */
class ISpeakerActivityController : public ISpeakerActivityProvider
{
public:
    using ISpeakerActivityProvider::getSpeakers;

    /** Leaves only this speaker of the layout on. */
    virtual void solo (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    /** Turns this speaker on and leaves the others alone. */
    virtual void activate (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    /** Solos the speaker when any other is on; otherwise turns every speaker of the layout on. */
    virtual void toggleSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) = 0;

    virtual SpeakerActivityView<SpeakerActivityEntry> getSpeakers (SpeakerLayoutID layoutId) = 0;

    /** Moves the entry's gain one block towards its target (a 100 ms linear fade) and returns
        the gains at the start and end of the block. Audio thread; allocates nothing. */
    virtual std::pair<float, float> advanceGain (SpeakerActivityEntry& entry, double sampleRate, int numSamples) = 0;

    /** Ends every fade of a layout where it is heading: for a stream that starts afresh, or a
        restored state that must be heard as stored from its first block. Any thread;
        allocates nothing. */
    virtual void settleGains (SpeakerLayoutID layoutId) = 0;

protected:
    ~ISpeakerActivityController() = default;
};

} // namespace velnor

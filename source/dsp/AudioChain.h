#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace velnor
{

/** What the chain switcher hands to the audio thread: processing built and prepared elsewhere,
    run in place on blocks of at most the size it was prepared for. */
class AudioChain
{
public:
    virtual ~AudioChain() = default;

    /** Audio thread: renders the block in place; allocates nothing, takes no lock, never waits. */
    virtual void process (juce::AudioBuffer<float>& buffer) noexcept = 0;

    /** Audio thread: the block that follows starts with every ramp at its destination. */
    virtual void settle() noexcept {}

    /** Forgets all past input without freeing anything; only while no block is processed. */
    virtual void reset() noexcept {}

private:
    friend class ChainSwitcher;

    // The switcher's own bookkeeping: the list of chains the audio thread has given back for
    // the message thread to free.
    AudioChain* nextRetired = nullptr;
};

} // namespace velnor

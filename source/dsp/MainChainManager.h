#pragma once

#include "ChainSwitcher.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

namespace velnor
{

/** Keeps the chain that sounds on the layout that "Channel Config" selects.

    - A prepare, on whatever thread the host calls it, returns with the chain for the selected
      layout built and installed at full level: the next block renders it.
    - A selection made while audio runs is followed behind a fade: the message thread looks at
      the selection every 100 ms (every 5 ms while a switch is under way), asks the switcher to
      fade out, builds the new chain once the audio thread is silent, and publishes it to fade in.
    - A restored state is followed at once: the message thread builds the chain and publishes it
      to sound from the next block.
    - A chain that cannot be built leaves the one before playing, and the reason is kept for
      the editor (getBuildError); a build is not tried again until the selection or the
      processing set-up changes.

    The message thread's steps look at where things are (the selection, the layout of the newest
    chain handed over, the switch state) rather than at what happened, so they are safe to
    repeat, and one that a prepare overtook simply finds nothing left to do. Prepares and the
    message thread's builds take turns on one lock, which the audio thread never takes. */
class MainChainManager final : private juce::Timer
{
public:
    /** What a chain is built for, besides its layout. */
    struct Setup
    {
        double sampleRate = 0.0;
        int maximumBlockSize = 0;
        int numChannels = 0;

        bool operator== (const Setup& other) const noexcept
        {
            return sampleRate == other.sampleRate && maximumBlockSize == other.maximumBlockSize
                   && numChannels == other.numChannels;
        }

        bool operator!= (const Setup& other) const noexcept { return ! operator== (other); }
    };

    /** Builds and prepares a chain; throws a std::exception that says why it cannot. */
    using ChainFactory = std::function<std::unique_ptr<AudioChain> (SpeakerLayoutID, const Setup&)>;

    /** selectedLayout reads "Channel Config" on any thread. */
    MainChainManager (std::function<SpeakerLayoutID()> selectedLayout, ChainFactory factory);
    ~MainChainManager() override;

    //==============================================================================
    /** While no block is processed, on any thread: installs the selected layout's chain. */
    void prepare (const Setup& setup);

    /** While no block is processed: frees the chain; blocks are silent until the next prepare. */
    void release();

    /** Any thread, the audio thread included: the chain forgets its past input before the next
        block. Takes no lock and never waits. */
    void reset() noexcept;

    /** Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept { switcher.process (buffer); }

    //==============================================================================
    /** Message thread: the selected layout, and everything it reads of the settings, sounds
        from the next block, without a fade (a restored state). Before the first prepare there
        is nothing to build; the prepare builds it. */
    void adoptSelectedLayout();

    /** Message thread: one step towards the selected layout; the timer takes it. */
    void update();

    /** Message thread: what the chains read when they are built has changed (a head-related
        set), so the chain that plays is built again and faded over to, like a new layout. */
    void rebuild();

    /** Any thread: the same, left for the next prepare, or for the message thread's next step
        or restore. */
    void invalidate();

    /** Message thread: why the newest chain could not be built; empty when it could. */
    juce::String getBuildError() const;

    /** Called on the message thread with each layout the selection moves to, before the chain
        follows it. */
    std::function<void (SpeakerLayoutID)> onLayoutSelected;

    //==============================================================================
    /** Message thread: the layout of the newest chain handed to the audio thread. */
    SpeakerLayoutID getChainLayout() const noexcept { return chainLayout; }

    /** Message thread: no fade, silence or hand-over is under way. */
    bool isSettled() const noexcept;

    ChainSwitcher::State getSwitchState() const noexcept { return switcher.getState(); }

    static constexpr int pollIntervalMs = 100;
    static constexpr int switchWatchIntervalMs = 5;

private:
    void timerCallback() override { update(); }

    /** Builds a chain; on failure keeps the reason and returns nothing. Holding the lock. */
    std::unique_ptr<AudioChain> build (SpeakerLayoutID layout);
    void noteSelection();
    void stepTowards (SpeakerLayoutID selected);
    void watchPace();

    /** Holding the lock: the chain handed over is the layout's, built as things are now. */
    void noteChainOf (SpeakerLayoutID layout) noexcept;

    /** Holding the lock: the newest chain is the layout's and nothing it reads has changed. */
    bool isCurrentChainOf (SpeakerLayoutID layout) const noexcept;

    const std::function<SpeakerLayoutID()> selectedLayout;
    const ChainFactory factory;
    ChainSwitcher switcher;

    // Held by prepares and by the message thread's steps; all below belongs to its holder.
    mutable std::mutex buildLock;
    Setup setup;
    bool isPrepared = false;
    SpeakerLayoutID chainLayout = SpeakerLayoutID::invalid;
    SpeakerLayoutID failedLayout = SpeakerLayoutID::invalid;
    int revision = 0, chainRevision = 0, failedRevision = 0;  // rebuilds asked for, and of the newest chain
    juce::String buildError;

    // The message thread's own.
    SpeakerLayoutID lastSeenSelection = SpeakerLayoutID::invalid;
    mutable juce::String reportedError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainChainManager)
};

} // namespace velnor

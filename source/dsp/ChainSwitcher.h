#pragma once

#include "AudioChain.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velnor
{

/** The one hand-over of processing chains between the thread that builds them (the message
    thread, or a host's thread while it prepares) and the audio thread, which never waits for
    it, never allocates and never frees.

    Replacing a chain without a click: the builder asks for a fade-out; the audio thread fades
    the current chain out over 50 ms and then outputs silence; the builder, seeing the silence,
    publishes the new chain; the audio thread takes it at the start of its next block and fades
    it in over 50 ms. Old and new never sound together. A chain published "at once" (a restored
    state must be heard as stored from the next block) is taken at the start of the next block
    whatever the state, and sounds at full level.

    The switch state is one atomic, and every change of it a compare-and-swap from the state its
    maker saw:

                        requestFadeOut (builder)
            running ───────────────────────────────► fadingOut
             ▲  ▲  ▲                                     │  │
             │  │  └──── resume (builder), or a settle ──┘  │ the fade reaches -47.9 dB
             │  │        (audio thread)                     │ (audio thread)
             │  │                                           ▼
             │  └─ a published chain taken (audio thread) ─ silent
             │                                              │
             └──── resume (builder), or a settle ───────────┘
                   (audio thread)

        from any state: a chain published "at once" taken (audio thread) ──► running

    Two slots carry the chains themselves. `incoming` holds the newest published chain until the
    audio thread takes it, with how it enters in the same word (the pointer's lowest bit), so
    that the audio thread decides on what it owns and never reads a chain that a builder may free
    meanwhile: it takes the slot only by a compare-and-swap from the value it saw, and a chain
    the builder finds there when publishing again was never taken, and the builder frees it.
    `retired` is a list onto which the audio thread pushes every chain it replaced; the builder
    empties it by exchange and frees them.

    The builder's operations must not run concurrently with each other or with install(); the
    owner serialises them. */
class ChainSwitcher
{
public:
    enum class State : int { running, fadingOut, silent };

    ChainSwitcher();
    ~ChainSwitcher();

    //==============================================================================
    // While no block is being processed (a prepare, a release)

    /** Makes the chain current at full level (none: silence) and frees everything published or
        retired. sampleRate sets the length of the fades. */
    void install (std::unique_ptr<AudioChain> chain, double sampleRate);

    //==============================================================================
    // Any thread, the audio thread included

    /** The chain that plays when the next block starts forgets its past input
        (AudioChain::reset) before rendering it. Takes nothing and waits for nothing: hosts stop
        processing from their audio thread too, while a builder may be at work. */
    void requestReset() noexcept { resetRequested = true; }

    //==============================================================================
    // Audio thread

    /** Renders the block through the current chain with the switch's fade. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    // Builder

    /** Hands a chain to the audio thread: fading in once the audio thread is silent, or at the
        start of its next block at full level. */
    void publish (std::unique_ptr<AudioChain> chain, bool atOnce);

    /** running → fadingOut. Returns false, changing nothing, from any other state. */
    bool requestFadeOut() noexcept;

    /** fadingOut or silent → running: the current chain fades back in from the level reached. */
    bool resume() noexcept;

    /** The next block plays the current chain (or the one published for it) at full level with
        every ramp settled, whatever the state. */
    void requestSettle() noexcept { settleRequested = true; }

    /** Frees the chains the audio thread has given back. */
    void freeRetired();

    State getState() const noexcept { return (State) state.load(); }
    bool hasPublishedChain() const noexcept { return incoming.load() != 0; }

    //==============================================================================
    static constexpr double fadeSeconds = 0.05;
    static constexpr float silentDb = -48.0f;
    static constexpr float fadeOutCompleteDb = -47.9f;

    /** The fade law: linear in dB, exactly 0 at the bottom. */
    static float fadeGain (float decibels) noexcept;

private:
    void takePublishedChain() noexcept;
    static AudioChain* chainIn (std::uintptr_t slot) noexcept;
    void settle() noexcept;
    void retire (AudioChain* chain) noexcept;
    bool changeState (State from, State to) noexcept;
    void processWithFade (juce::AudioBuffer<float>& buffer, float targetDb) noexcept;

    std::atomic<int> state { (int) State::running };
    // A published chain's address, its lowest bit set when it enters at once.
    std::atomic<std::uintptr_t> incoming { 0 };
    std::atomic<AudioChain*> retired { nullptr };
    std::atomic<bool> settleRequested { false };
    std::atomic<bool> resetRequested { false };

    // The audio thread's own, touched elsewhere only while no block is processed.
    std::unique_ptr<AudioChain> current;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fadeGainDb { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainSwitcher)
};

} // namespace velnor

#include "ChainSwitcher.h"

#include <cmath>
#include <utility>

namespace velnor
{

ChainSwitcher::ChainSwitcher()
{
    fadeGainDb.reset (44100.0, fadeSeconds);
}

ChainSwitcher::~ChainSwitcher()
{
    delete chainIn (incoming.exchange (0));
    freeRetired();
}

namespace
{
    constexpr std::uintptr_t entersAtOnceBit = 1;
}

AudioChain* ChainSwitcher::chainIn (std::uintptr_t slot) noexcept
{
    return reinterpret_cast<AudioChain*> (slot & ~entersAtOnceBit);
}

float ChainSwitcher::fadeGain (float decibels) noexcept
{
    return decibels > silentDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

bool ChainSwitcher::changeState (State from, State to) noexcept
{
    auto expected = (int) from;
    return state.compare_exchange_strong (expected, (int) to);
}

//==============================================================================
void ChainSwitcher::install (std::unique_ptr<AudioChain> chain, double sampleRate)
{
    delete chainIn (incoming.exchange (0));
    freeRetired();

    current = std::move (chain);
    fadeGainDb.reset (sampleRate, fadeSeconds);
    fadeGainDb.setCurrentAndTargetValue (0.0f);
    settleRequested = false;
    resetRequested = false;
    state = (int) State::running;
}

//==============================================================================
void ChainSwitcher::process (juce::AudioBuffer<float>& buffer) noexcept
{
    takePublishedChain();

    if (resetRequested.exchange (false) && current != nullptr)
        current->reset();

    if (settleRequested.exchange (false))
        settle();

    const auto observed = getState();

    if (observed == State::silent || current == nullptr)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();

        return;
    }

    processWithFade (buffer, observed == State::fadingOut ? silentDb : 0.0f);

    // A builder's resume meanwhile wins: the exchange then finds running and changes nothing.
    if (observed == State::fadingOut && fadeGainDb.getCurrentValue() <= fadeOutCompleteDb)
        changeState (State::fadingOut, State::silent);
}

void ChainSwitcher::takePublishedChain() noexcept
{
    auto slot = incoming.load (std::memory_order_acquire);

    if (slot == 0)
        return;

    // Decided on the slot's own bit: the chain it points to is not ours until the slot is.
    const auto entersAtOnce = (slot & entersAtOnceBit) != 0;

    // A chain that fades in waits until the current one has faded out.
    if (! entersAtOnce && getState() != State::silent && current != nullptr)
        return;

    // Taken only if it is still the chain seen; a newer one published meanwhile is looked at
    // in the next block.
    if (! incoming.compare_exchange_strong (slot, 0, std::memory_order_acq_rel, std::memory_order_relaxed))
        return;

    retire (current.release());
    current.reset (chainIn (slot));

    if (entersAtOnce)
    {
        settle();
        return;
    }

    // The fade-in starts from the level the fade-out reached.
    changeState (State::silent, State::running);
}

void ChainSwitcher::settle() noexcept
{
    fadeGainDb.setCurrentAndTargetValue (0.0f);

    if (current != nullptr)
        current->settle();

    for (auto observed = getState(); observed != State::running; observed = getState())
        if (changeState (observed, State::running))
            break;
}

void ChainSwitcher::processWithFade (juce::AudioBuffer<float>& buffer, float targetDb) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto startGain = fadeGain (fadeGainDb.getCurrentValue());

    fadeGainDb.setTargetValue (targetDb);
    fadeGainDb.skip (numSamples);

    const auto endGain = fadeGain (fadeGainDb.getCurrentValue());

    current->process (buffer);

    if (startGain != 1.0f || endGain != 1.0f)
        buffer.applyGainRamp (0, numSamples, startGain, endGain);
}

void ChainSwitcher::retire (AudioChain* chain) noexcept
{
    if (chain == nullptr)
        return;

    // The builder only ever empties the list, so this fails at most once: a bounded wait.
    chain->nextRetired = retired.load (std::memory_order_relaxed);

    while (! retired.compare_exchange_strong (chain->nextRetired, chain, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

//==============================================================================
void ChainSwitcher::publish (std::unique_ptr<AudioChain> chain, bool atOnce)
{
    jassert (chain != nullptr);
    static_assert (alignof (AudioChain) > entersAtOnceBit, "the slot keeps a flag in the address's lowest bit");
    const auto slot = reinterpret_cast<std::uintptr_t> (chain.release()) | (atOnce ? entersAtOnceBit : 0);

    // One the audio thread never took: it never sounded, and it is ours to free.
    std::unique_ptr<AudioChain> untaken (chainIn (incoming.exchange (slot, std::memory_order_acq_rel)));
    freeRetired();
}

bool ChainSwitcher::requestFadeOut() noexcept
{
    return changeState (State::running, State::fadingOut);
}

bool ChainSwitcher::resume() noexcept
{
    return changeState (State::fadingOut, State::running) || changeState (State::silent, State::running);
}

void ChainSwitcher::freeRetired()
{
    for (auto* chain = retired.exchange (nullptr, std::memory_order_acquire); chain != nullptr;)
        delete std::exchange (chain, chain->nextRetired);
}

} // namespace velnor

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
    delete incoming.exchange (nullptr);
    freeRetired();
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
    delete incoming.exchange (nullptr);
    freeRetired();

    current = std::move (chain);
    fadeGainDb.reset (sampleRate, fadeSeconds);
    fadeGainDb.setCurrentAndTargetValue (0.0f);
    settleRequested = false;
    state = (int) State::running;
}

void ChainSwitcher::resetCurrent() noexcept
{
    if (current != nullptr)
        current->reset();
}

//==============================================================================
void ChainSwitcher::process (juce::AudioBuffer<float>& buffer) noexcept
{
    takePublishedChain();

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
    const auto* published = incoming.load (std::memory_order_acquire);

    if (published == nullptr)
        return;

    // A chain that fades in waits until the current one has faded out.
    if (! published->entersAtOnce && getState() != State::silent && current != nullptr)
        return;

    // Only this thread takes from the slot: what it holds now is the chain just seen, or a newer
    // one that a builder published since (a builder publishes a chain that fades in only while
    // this thread is silent).
    auto* next = incoming.exchange (nullptr, std::memory_order_acq_rel);
    jassert (next != nullptr);
    retire (current.release());
    current.reset (next);

    if (next->entersAtOnce)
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
    chain->entersAtOnce = atOnce;

    // One the audio thread never took: it never sounded, and it is ours to free.
    std::unique_ptr<AudioChain> untaken (incoming.exchange (chain.release(), std::memory_order_acq_rel));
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

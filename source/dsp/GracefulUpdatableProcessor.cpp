/*
 * Runs the state machine by which the audio and message threads replace the inner processing, with
 * updateState as the atomic they share. An update goes from running through fadingOut and
 * waitingForUpdate back to running; a hand-over goes through handingOver and takingOver instead.
 * processBlock() makes the audio thread's moves, while the updateWatch timer polls checkUpdate(),
 * which calls performUpdate() or handOverComplete() once the audio thread has done its part.
 */
#include "GracefulUpdatableProcessor.h"

#include <cmath>
#include <thread>

namespace velnor
{

IGracefulUpdatableProcessor::IGracefulUpdatableProcessor() = default;

IGracefulUpdatableProcessor::~IGracefulUpdatableProcessor()
{
    updateWatch.stopTimer();
}

float IGracefulUpdatableProcessor::fadeGain (float decibels) noexcept
{
    // At -48 dB the formula alone would still give about 0.004, so the bottom needs its own case.
    return decibels > silentDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

bool IGracefulUpdatableProcessor::isWaitingForUpdate() const
{
    return updateState.load() == waitingForUpdate;
}

int IGracefulUpdatableProcessor::getFadeLengthInSamples() const
{
    return (int) std::floor (getSampleRate() * fadeSeconds);
}

void IGracefulUpdatableProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Comes before prepareInner(), so that an override can already read the new rate and block
    // size from the processor.
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);

    // Ends a running ramp by jumping to its target, so a fade-out interrupted by the host
    // completes in the first block processed afterwards.
    fadeGainDb.reset (sampleRate, fadeSeconds);

    prepareInner (sampleRate, maximumBlockSize);
}

void IGracefulUpdatableProcessor::releaseResources()
{
    releaseInner();
}

void IGracefulUpdatableProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto state = updateState.load();

    // A failed exchange means the hand-over was withdrawn: state then holds what replaced it.
    if (state == handingOver && updateState.compare_exchange_strong (state, takingOver))
    {
        takeOverInner();
        finishUpdateAtOnce();
        state = running;
    }

    switch (state)
    {
        case waitingForUpdate:
            if (! buffer.hasBeenCleared())
                buffer.clear();
            // Returns without calling processInner(), because the message thread may be replacing
            // the inner processing at this moment.
            return;

        case fadingOut:
            processWithFade (buffer, midi, silentDb);

            // The threshold lies 0.1 dB above the target, so the end of the fade does not depend
            // on the ramp reaching exactly -48.
            if (fadeGainDb.getCurrentValue() <= fadeOutCompleteDb)
                updateState.store (waitingForUpdate);

            return;

        default:
            // Fading in and steady running are the same case: once the ramp has reached 0 dB, the
            // gain goes from 1 to 1.
            processWithFade (buffer, midi, 0.0f);
            return;
    }
}

void IGracefulUpdatableProcessor::processWithFade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float targetDb)
{
    const auto numSamples = buffer.getNumSamples();
    const auto startGain = fadeGain (fadeGainDb.getCurrentValue());

    fadeGainDb.setTargetValue (targetDb);
    // Moves the dB ramp on by a whole block. At 48 kHz a full fade takes 2400 samples, so a block
    // of 480 goes from 0 to -9.6 dB, a gain from 1 to about 0.33.
    fadeGainDb.skip (numSamples);

    const auto endGain = fadeGain (fadeGainDb.getCurrentValue());

    processInner (buffer, midi);
    buffer.applyGainRamp (0, numSamples, startGain, endGain);
}

bool IGracefulUpdatableProcessor::requestUpdate()
{
    auto state = updateState.load();

    while (state == running)
    {
        // A failed exchange, which may be spurious, reloads state, and the loop condition then
        // tests it again.
        if (updateState.compare_exchange_weak (state, fadingOut))
        {
            fadeOutStarted();
            updateWatch.startTimer (updateWatchIntervalMs);
            return true;
        }
    }

    // An update under way reads what it builds when it runs; a hand-over does not.
    return state == fadingOut || state == waitingForUpdate;
}

void IGracefulUpdatableProcessor::finishUpdate()
{
    // The fade level is left where the fade-out ended, so the next block starts climbing from
    // there.
    if (updateState.exchange (running) != running)
        fadeInStarted();
}

void IGracefulUpdatableProcessor::finishUpdateAtOnce() noexcept
{
    fadeGainDb.setCurrentAndTargetValue (0.0f);
    updateState.store (running);
}

bool IGracefulUpdatableProcessor::requestHandOver()
{
    auto state = updateState.load();

    // A fade-out can be overtaken too: the hand-over then takes the place of the update it was
    // leading to.
    while (state == running || state == fadingOut)
    {
        if (updateState.compare_exchange_weak (state, handingOver))
        {
            updateWatch.startTimer (updateWatchIntervalMs);
            return true;
        }
    }

    return false;
}

void IGracefulUpdatableProcessor::withdrawHandOver()
{
    for (;;)
    {
        auto state = updateState.load();

        // The audio thread is moving a few pointers; it never waits, so this is brief.
        if (state == takingOver)
        {
            std::this_thread::yield();
            continue;
        }

        // Withdrawing leaves waitingForUpdate, which keeps the audio thread silent and away from
        // the inner processing, and makes a following requestHandOver() return false.
        if (state != handingOver || updateState.compare_exchange_strong (state, waitingForUpdate))
            return;
    }
}

void IGracefulUpdatableProcessor::checkUpdate()
{
    const auto state = updateState.load();

    if (state == fadingOut || state == handingOver || state == takingOver)
        return;

    // Stopped before the callbacks below, so that a request made from within them keeps the timer
    // it starts.
    updateWatch.stopTimer();

    if (state == waitingForUpdate)
        performUpdate();
    else
        handOverComplete();
}

} // namespace velnor

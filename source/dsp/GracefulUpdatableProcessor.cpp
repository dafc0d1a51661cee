#include "GracefulUpdatableProcessor.h"

#include <cmath>

namespace velnor
{

IGracefulUpdatableProcessor::IGracefulUpdatableProcessor() = default;

IGracefulUpdatableProcessor::~IGracefulUpdatableProcessor()
{
    cancelPendingUpdate();
    fadeOutWatch.stopTimer();
}

float IGracefulUpdatableProcessor::fadeGain (float decibels) noexcept
{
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
    switch (updateState.load())
    {
        case waitingForUpdate:
            if (! buffer.hasBeenCleared())
                buffer.clear();
            return;

        case fadingOut:
            processWithFade (buffer, midi, silentDb);

            if (fadeGainDb.getCurrentValue() <= fadeOutCompleteDb)
                updateState.store (waitingForUpdate);

            return;

        default:
            processWithFade (buffer, midi, 0.0f);
            return;
    }
}

void IGracefulUpdatableProcessor::processWithFade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, float targetDb)
{
    const auto numSamples = buffer.getNumSamples();
    const auto startGain = fadeGain (fadeGainDb.getCurrentValue());

    fadeGainDb.setTargetValue (targetDb);
    fadeGainDb.skip (numSamples);

    const auto endGain = fadeGain (fadeGainDb.getCurrentValue());

    processInner (buffer, midi);
    buffer.applyGainRamp (0, numSamples, startGain, endGain);
}

void IGracefulUpdatableProcessor::requestUpdate()
{
    auto state = updateState.load();

    while (state != fadingOut && state != waitingForUpdate)
    {
        if (updateState.compare_exchange_weak (state, fadingOut))
        {
            fadeOutStarted();
            fadeOutWatch.startTimer (fadeOutWatchIntervalMs);
            return;
        }
    }
}

void IGracefulUpdatableProcessor::finishUpdate()
{
    if (updateState.exchange (running) != running)
        fadeInStarted();
}

void IGracefulUpdatableProcessor::rebuildFromScratch()
{
    updateState.exchange (waitingForUpdate);
    triggerAsyncUpdate();
}

void IGracefulUpdatableProcessor::handleAsyncUpdate()
{
    updateIfWaiting();
}

void IGracefulUpdatableProcessor::updateIfWaiting()
{
    const auto state = updateState.load();

    if (state != fadingOut)
        fadeOutWatch.stopTimer();

    if (state == waitingForUpdate)
        performUpdate();
}

} // namespace velnor

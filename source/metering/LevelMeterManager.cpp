#include "LevelMeterManager.h"

#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"

namespace velnor
{

struct LevelMeterManager::Impl
{
    explicit Impl (ApvtsManager& manager) : apvtsManager (&manager) {}

    ApvtsManager* apvtsManager;
    std::unique_ptr<LevelAnalyzer> inputAnalyzer;
    std::unique_ptr<LevelAnalyzer> outputAnalyzer;
    juce::SpinLock configurationLock;
    double sampleRate = 44100.0;
};

LevelMeterManager::LevelMeterManager (ApvtsManager& apvtsManager)
    : impl (std::make_unique<Impl> (apvtsManager))
{
    impl->inputAnalyzer = std::make_unique<LevelAnalyzer>();
    impl->outputAnalyzer = std::make_unique<LevelAnalyzer>();
    followSelectedLayout();
}

LevelMeterManager::~LevelMeterManager() = default;

void LevelMeterManager::prepare (double sampleRate, int, int)
{
    // Hosts prepare on their own thread while the message thread may be re-configuring.
    {
        const juce::SpinLock::ScopedLockType configuring (impl->configurationLock);
        impl->sampleRate = sampleRate;
    }

    followSelectedLayout();
}

void LevelMeterManager::followSelectedLayout()
{
    const auto& layout = findLayoutByName (impl->apvtsManager->getValueText (ParameterIDs::channelConfig));

    const juce::SpinLock::ScopedLockType configuring (impl->configurationLock);

    // Each analyser also takes its own lock, so a change arriving on a host thread can never
    // race the timer's analysis on the message thread.
    const auto configure = [this] (LevelAnalyzer& analyzer, int numChannels)
    {
        const juce::ScopedLock analysing (analyzer.getLock());
        analyzer.setNumChannels (numChannels);
        analyzer.prepare (impl->sampleRate, windowMs, timeoutMs);
    };

    configure (*impl->inputAnalyzer, (int) layout.speakers.size());
    configure (*impl->outputAnalyzer, 2);
}

void LevelMeterManager::push (LevelAnalyzer& analyzer, const juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::SpinLock::ScopedTryLockType configuring (impl->configurationLock);

    if (configuring.isLocked())
        analyzer.push (buffer);
}

void LevelMeterManager::processInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    push (*impl->inputAnalyzer, buffer);
}

void LevelMeterManager::processOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    push (*impl->outputAnalyzer, buffer);
}

void LevelMeterManager::getInputLevels (juce::Array<float>& levels) { impl->inputAnalyzer->getLevels (levels); }
void LevelMeterManager::getOutputLevels (juce::Array<float>& levels) { impl->outputAnalyzer->getLevels (levels); }
void LevelMeterManager::getInputMeterLevels (juce::Array<float>& levels) { getInputLevels (levels); }
void LevelMeterManager::getOutputMeterLevels (juce::Array<float>& levels) { getOutputLevels (levels); }

} // namespace velnor

#include "MainChain.h"

#include "parameters/SpeakerActivityManager.h"

#include <utility>

namespace velnor
{

namespace
{
    float masterFactorOf (const ChainControls& controls) noexcept
    {
        return controls.masterGainDb != nullptr ? masterGainFactor (controls.masterGainDb->load()) : 1.0f;
    }
} // namespace

MainChain::MainChain (SpeakerLayoutID layoutId, const ChainControls& chainControls,
                      double sampleRate, int maxBlockSize, int channels)
    : layout (findLayout (layoutId)),
      controls (chainControls),
      maximumBlockSize (juce::jmax (1, maxBlockSize)),
      numChannels (juce::jmax (2, channels)),
      scene (AmbisonicScene::forLayout (layout, chainControls.ambisonicNormalisation, chainControls.headTracking,
                                        chainControls.listenersSet != nullptr, sampleRate, maximumBlockSize)),
      renderer (AmbisonicScene::renderedLayout (layoutId, chainControls.listenersSet != nullptr), sampleRate, maximumBlockSize,
                scene != nullptr ? nullptr : chainControls.headTracking, chainControls.listenersSet, chainControls.ownRoom),
      gains (sampleRate, maximumBlockSize, masterFactorOf (chainControls))
{
    jassert (controls.speakerActivity != nullptr);

    // A new chain starts a new stream: with the renderer's switch and every speaker as they
    // are set, rather than fading to them from silence.
    readControls();
    renderer.settle();
    controls.speakerActivity->settleGains (layout.id);
}

MainChain::~MainChain() = default;

void MainChain::readControls() noexcept
{
    gains.setMasterFactor (masterFactorOf (controls));

    if (controls.tarnOn != nullptr)
        renderer.setBypassed (controls.tarnOn->load() < 0.5f);

    if (controls.roomPercent != nullptr)
        renderer.setRoomProportion (controls.roomPercent->load() / 100.0f);
}

void MainChain::reset() noexcept
{
    renderer.reset();
    settlePending = true;
}

void MainChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    jassert (numSamples <= maximumBlockSize && buffer.getNumChannels() >= numChannels);

    const auto numSpeakers = (int) layout.speakers.size();

    // Input channels the layout does not use never reach the renderer.
    if (! buffer.hasBeenCleared())
        for (int channel = numSpeakers; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, numSamples);

    readControls();

    if (std::exchange (settlePending, false))
    {
        gains.settle (*controls.speakerActivity, layout.id);
        renderer.settle();

        if (scene != nullptr)
            scene->settle();
    }

    gains.process (buffer, numSamples, *controls.speakerActivity, layout.id);

    if (scene != nullptr)
        scene->render (buffer, renderer, numSamples);
    else
        renderer.process (buffer, numSamples);

    // Only the ears leave the chain.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

} // namespace velnor

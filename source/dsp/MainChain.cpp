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

    bool decodesToFeeds (const SpeakerLayoutDefinition& layout, const ChainControls& controls) noexcept
    {
        return layout.isAmbisonic() && controls.listenersSet != nullptr;
    }

    SpeakerLayoutID renderedLayout (SpeakerLayoutID layoutId, const ChainControls& controls)
    {
        return decodesToFeeds (findLayout (layoutId), controls) ? ambisonicDecodingLayout : layoutId;
    }

    std::unique_ptr<AmbisonicSceneRotator> rotatorFor (const SpeakerLayoutDefinition& layout, const ChainControls& controls,
                                                       double sampleRate)
    {
        if (! layout.isAmbisonic())
            return nullptr;

        return std::make_unique<AmbisonicSceneRotator> (layout.ambisonicOrder, controls.ambisonicNormalisation, controls.headTracking,
                                                        sampleRate, ! decodesToFeeds (layout, controls));
    }

    std::unique_ptr<VirtualSpeakerFeeds> feedsFor (const SpeakerLayoutDefinition& layout, const ChainControls& controls)
    {
        if (! decodesToFeeds (layout, controls))
            return nullptr;

        return std::make_unique<VirtualSpeakerFeeds> (VirtualSpeakers::of (findLayout (ambisonicDecodingLayout), layout.ambisonicOrder));
    }
} // namespace

MainChain::MainChain (SpeakerLayoutID layoutId, const ChainControls& chainControls,
                      double sampleRate, int maxBlockSize, int channels)
    : layout (findLayout (layoutId)),
      controls (chainControls),
      maximumBlockSize (juce::jmax (1, maxBlockSize)),
      numChannels (juce::jmax (2, channels)),
      scene (rotatorFor (layout, chainControls, sampleRate)),
      speakerFeeds (feedsFor (layout, chainControls)),
      rotated (scene != nullptr ? scene->numChannels() : 0, scene != nullptr ? maximumBlockSize : 0),
      feeds (speakerFeeds != nullptr ? (int) findLayout (ambisonicDecodingLayout).speakers.size() : 0,
             speakerFeeds != nullptr ? maximumBlockSize : 0),
      renderer (renderedLayout (layoutId, chainControls), sampleRate, maximumBlockSize,
                scene != nullptr ? nullptr : chainControls.headTracking, chainControls.listenersSet),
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
    {
        juce::AudioBuffer<float> sceneChannels (rotated.getArrayOfWritePointers(), rotated.getNumChannels(), numSamples);
        scene->process (buffer, sceneChannels, numSamples);

        if (speakerFeeds != nullptr)
            speakerFeeds->process (sceneChannels, feeds, numSamples);

        auto& rendered = speakerFeeds != nullptr ? feeds : rotated;
        renderer.process (rendered, numSamples);

        for (int ear = 0; ear < 2; ++ear)
            buffer.copyFrom (ear, 0, rendered, ear, 0, numSamples);
    }
    else
    {
        renderer.process (buffer, numSamples);
    }

    // Only the ears leave the chain.
    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

} // namespace velnor

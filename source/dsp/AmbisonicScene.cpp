#include "AmbisonicScene.h"

namespace velnor
{

std::unique_ptr<AmbisonicScene> AmbisonicScene::forLayout (const SpeakerLayoutDefinition& layout, const std::atomic<int>* normalisation,
                                                           const HeadTrackingInput* headTracking, bool throughListenersSet,
                                                           double sampleRate, int maximumBlockSize)
{
    if (! layout.isAmbisonic())
        return nullptr;

    return std::make_unique<AmbisonicScene> (layout, normalisation, headTracking, throughListenersSet, sampleRate, maximumBlockSize);
}

SpeakerLayoutID AmbisonicScene::renderedLayout (SpeakerLayoutID layout, bool throughListenersSet)
{
    return findLayout (layout).isAmbisonic() && throughListenersSet ? ambisonicDecodingLayout : layout;
}

AmbisonicScene::AmbisonicScene (const SpeakerLayoutDefinition& layout, const std::atomic<int>* normalisation,
                                const HeadTrackingInput* headTracking, bool throughListenersSet, double sampleRate,
                                int maximumBlockSize)
    : rotator (layout.ambisonicOrder, normalisation, headTracking, sampleRate, ! throughListenersSet),
      rotated (rotator.numChannels(), juce::jmax (1, maximumBlockSize))
{
    if (throughListenersSet)
    {
        const auto& speakers = findLayout (ambisonicDecodingLayout);
        speakerFeeds = std::make_unique<VirtualSpeakerFeeds> (VirtualSpeakers::of (speakers, layout.ambisonicOrder));
        feeds.setSize ((int) speakers.speakers.size(), juce::jmax (1, maximumBlockSize));
    }
}

void AmbisonicScene::render (juce::AudioBuffer<float>& buffer, BinauralRenderer& renderer, int numSamples) noexcept
{
    juce::AudioBuffer<float> sceneChannels (rotated.getArrayOfWritePointers(), rotated.getNumChannels(), numSamples);
    rotator.process (buffer, sceneChannels, numSamples);

    if (speakerFeeds != nullptr)
        speakerFeeds->process (sceneChannels, feeds, numSamples);

    auto& rendered = speakerFeeds != nullptr ? feeds : rotated;
    renderer.process (rendered, numSamples);

    for (int ear = 0; ear < 2; ++ear)
        buffer.copyFrom (ear, 0, rendered, ear, 0, numSamples);
}

} // namespace velnor

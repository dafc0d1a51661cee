#pragma once

#include "AmbisonicSceneRotator.h"
#include "BinauralRenderer.h"
#include "VirtualSpeakers.h"

#include <memory>

namespace velnor
{

/** An Ambisonic layout's part of a chain: the scene, rotated against the head, handed to the
    renderer. Without a listener's own set the renderer is the Ambisonic layout's own, whose
    responses fold the decoding onto the virtual speakers in (loadResponsesForLayout), and takes
    the scene's channels; with one, whose direct sounds are the speakers' own, the scene is
    decoded into the feeds of ambisonicDecodingLayout's speakers, which the renderer renders as
    that layout's. Head tracking has already turned the scene, so the renderer's direct sounds
    stay put either way.

    Made at construction; render allocates nothing, takes no lock and never waits. */
class AmbisonicScene
{
public:
    /** For an Ambisonic layout; nullptr for a loudspeaker layout. normalisation and
        headTracking, when given, must outlive it (see AmbisonicSceneRotator). Throws what
        designing the decoder throws. */
    static std::unique_ptr<AmbisonicScene> forLayout (const SpeakerLayoutDefinition& layout, const std::atomic<int>* normalisation,
                                                      const HeadTrackingInput* headTracking, bool throughListenersSet,
                                                      double sampleRate, int maximumBlockSize);

    /** The layout the chain's renderer is built for. */
    static SpeakerLayoutID renderedLayout (SpeakerLayoutID layout, bool throughListenersSet);

    AmbisonicScene (const SpeakerLayoutDefinition& layout, const std::atomic<int>* normalisation,
                    const HeadTrackingInput* headTracking, bool throughListenersSet, double sampleRate, int maximumBlockSize);

    /** Renders the scene in the first channels of buffer into its channels 0 and 1, through the
        renderer built for renderedLayout. */
    void render (juce::AudioBuffer<float>& buffer, BinauralRenderer& renderer, int numSamples) noexcept;

    /** The next block starts with the head where the input has it. */
    void settle() noexcept { rotator.settle(); }

private:
    AmbisonicSceneRotator rotator;
    std::unique_ptr<VirtualSpeakerFeeds> speakerFeeds;  // with a listener's own set
    juce::AudioBuffer<float> rotated, feeds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbisonicScene)
};

} // namespace velnor

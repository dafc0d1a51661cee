#pragma once

#include "AmbisonicDecoderDesign.h"
#include "BinauralRenderer.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velnor
{

/** The loudspeakers an Ambisonic scene is decoded onto: a loudspeaker layout's full-range
    speakers, where each sits in that layout's channel order, and the decoder for a scene's
    order. */
struct VirtualSpeakers
{
    std::vector<Direction> directions;
    std::vector<int> channels;  // each speaker's channel in the layout
    int numLayoutChannels = 0;
    AmbisonicDecoderDesign decoder;     // for all frequencies, or above the crossover
    AmbisonicDecoderDesign lowDecoder;  // below the crossover: the basic energy-preserving design

    /** The full-range speakers of `layout`, with the decoder of this order (1 to 3) onto them.
        Not for the audio thread; throws what designing the decoder throws. */
    static VirtualSpeakers of (const SpeakerLayoutDefinition& layout, int order);
};

/** The scene's responses: one pair per ACN channel, the virtual speakers' own pairs weighted by
    their decoding gains and added (Σₛ Dₛ꜀ hₛ). Rendering the scene's channels through them is
    rendering every virtual speaker's decoded feed through its response, exactly, for two
    thirds of the convolutions of the 22.2 layout at third order.

    Each response is split into its direct sound and its room (DirectSoundFit). The rooms are
    decoded onto the virtual speakers: below crossoverHz (N × 700 Hz for order N, where an
    order-N scene still holds the sound field across a head) by the basic design, whose
    velocity vector is whole and whose interaural time differences are nearer the speakers'
    own, and above it by the max-rE one. The direct sounds are decoded by the basic design
    below directSoundCrossoverHz, the top of the time differences' band, and above it fitted
    in the harmonics' domain by magnitude (DirectSoundFit), so that a plane wave from a
    speaker's direction keeps that speaker's level differences instead of sharing its
    neighbours'. The crossovers are zero-phase and applied to the responses here, so they cost
    nothing when the scene runs.

    The scene's direct sounds alone, the terms of the speakers' direct sounds and of their fit
    without the rooms', come with them, for less than the whole room.

    With stereoPairFirst, the first two are for the pair of cardioids that AmbisonicSceneRotator
    leads with. Not for the audio thread. */
LayoutResponses ambisonicSceneResponses (const VirtualSpeakers& speakers, const LayoutResponses& speakerResponses,
                                         bool stereoPairFirst, double sampleRate);

/** The crossover between the decoders' bands for a scene of this order. */
double crossoverHz (int order) noexcept;

/** Where the direct sounds' fit takes over from their decoding. */
constexpr double directSoundCrossoverHz = 1500.0;

/** The virtual speakers' feeds of a rotated ACN/SN3D scene, in the layout's channel order (the
    low-frequency channels silent): for a chain that renders the speakers one by one, as a
    listener's own head-related set needs. Allocates nothing when it runs. */
class VirtualSpeakerFeeds
{
public:
    explicit VirtualSpeakerFeeds (const VirtualSpeakers& speakers);

    /** Overwrites numSamples of every channel of `feeds` from the first channels of `scene`. */
    void process (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& feeds, int numSamples) const noexcept;

private:
    const int numChannels;
    const std::vector<int> feedOfSpeaker;
    std::vector<float> gains; // [speaker][channel]

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualSpeakerFeeds)
};

} // namespace velnor

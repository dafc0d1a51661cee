#pragma once

#include "AmbisonicDecoderDesign.h"
#include "DirectSoundTracker.h"
#include "SphericalHarmonicRotation.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace velnor
{

/** Turns an Ambisonic scene into the feeds of the virtual loudspeakers it is decoded onto: the
    input brought to ACN/SN3D, rotated against the listener's head, and decoded.

    Head tracking rotates the scene itself, exactly, before it is decoded, so the speakers'
    responses stay as they were measured: a head turned by q hears a room direction d from
    q⁻¹ d. The orientation glides towards the one the input gives (20 ms, as the direct sounds
    of a loudspeaker layout do) in steps of about 1.3 ms, and each step crossfades the
    rotation's matrix across its samples, so that a turning head never switches a gain.

    Everything is made at construction; process allocates nothing, takes no lock and never
    waits. */
class AmbisonicSceneDecoder
{
public:
    /** For a scene of the decoder's order, onto numFeeds feeds (the decoder's speakers go to
        the feeds feedOfSpeaker names; the other feeds stay silent), at sampleRate.
        normalisation, when given, says the input's AmbisonicNormalisation (read once per step;
        a change crossfades like a turn; none: SN3D); headTracking, when given, turns the head.
        Both must outlive this. */
    AmbisonicSceneDecoder (const AmbisonicDecoderDesign& decoder, std::vector<int> feedOfSpeaker, int numFeeds,
                           const std::atomic<int>* normalisation, const HeadTrackingInput* headTracking, double sampleRate);

    /** The decoder of an Ambisonic layout's scene onto the full-range speakers of a loudspeaker
        layout, whose channels are the feeds (its low-frequency ones stay silent). Throws what
        designing the decoder throws. */
    static std::unique_ptr<AmbisonicSceneDecoder> forLayouts (const SpeakerLayoutDefinition& scene,
                                                              const SpeakerLayoutDefinition& speakers,
                                                              const std::atomic<int>* normalisation,
                                                              const HeadTrackingInput* headTracking, double sampleRate);

    /** Decodes numSamples of the scene's channels (the first numChannels() of scene) into the
        feeds, which it overwrites. */
    void process (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& feeds, int numSamples) noexcept;

    /** The next block starts with the head where the input has it, without gliding. */
    void settle() noexcept { isSettled = false; }

    int numChannels() const noexcept { return channels; }

    /** The orientation the last block ended at. Audio thread. */
    const Rotation& getRenderedOrientation() const noexcept { return rendered; }

    static constexpr double glideSeconds = 0.02;
    static constexpr double stepSeconds = 64.0 / 48000.0;

private:
    using Matrix = float[SphericalHarmonics::maxChannels][SphericalHarmonics::maxChannels];

    void computeMatrix (const Rotation& head, AmbisonicNormalisation normalisation, Matrix& destination) const noexcept;
    AmbisonicNormalisation readNormalisation() const noexcept;
    void processStep (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& feeds, int offset, int numSamples) noexcept;

    const int order, channels;
    const HeadTrackingInput* const input;
    const std::atomic<int>* const normalisationSource;
    const std::vector<int> feedOfSpeaker;
    std::vector<float> decoding; // [speaker][channel]
    static constexpr int numNormalisations = 3;
    double conversions[numNormalisations][SphericalHarmonics::maxChannels][SphericalHarmonics::maxChannels] {};
    AmbisonicNormalisation applied = AmbisonicNormalisation::sn3d;
    Matrix current {}, next {};
    juce::AudioBuffer<float> rotated, ramped;
    std::vector<float> ramp;
    Rotation rendered;
    double stepFraction = 1.0;
    int stepSize = 64;
    bool isSettled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbisonicSceneDecoder)
};

} // namespace velnor

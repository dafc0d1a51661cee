#pragma once

#include "DirectSoundTracker.h"
#include "SphericalHarmonicRotation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace velnor
{

/** Brings an Ambisonic scene to ACN/SN3D and turns it against the listener's head.

    Head tracking rotates the scene itself, exactly, before it is rendered, so the room's
    responses stay as they were measured: a head turned by q hears a room direction d from
    q⁻¹ d. The orientation glides towards the one the input gives (20 ms, as the direct sounds
    of a loudspeaker layout do) in steps of about 1.3 ms, and each step crossfades the matrix
    across its samples, so that a turning head never switches a gain; a new normalisation is
    crossfaded the same way.

    With leadWithStereoPair, the first two channels that leave are not W and Y but the pair of
    coincident cardioids they make, facing left ((W + Y) / 2) and right ((W − Y) / 2): whatever
    renders the scene then finds a listenable stereo pair in its first two channels, where a
    loudspeaker layout has its front pair (the renderer's bypass plays those). The scene's
    responses (ambisonicSceneResponses) take the pair back apart.

    Everything is made at construction; process allocates nothing, takes no lock and never
    waits. */
class AmbisonicSceneRotator
{
public:
    /** For a scene of this order (1 to 3) at sampleRate. normalisation, when given, says the
        input's AmbisonicNormalisation (read once per step; none: SN3D); headTracking, when
        given, turns the head. Both must outlive this. */
    AmbisonicSceneRotator (int order, const std::atomic<int>* normalisation, const HeadTrackingInput* headTracking,
                           double sampleRate, bool leadWithStereoPair);

    /** Reads numSamples of the scene's first numChannels() channels (missing ones are silent)
        and writes the rotated scene into the first numChannels() of `rotated`, from sample 0.
        The two buffers may be the same only if the scene is not read again. */
    void process (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& rotated, int numSamples) noexcept;

    /** The next block starts with the head where the input has it, without gliding. */
    void settle() noexcept { isSettled = false; }

    int numChannels() const noexcept { return channels; }

    /** The orientation the last block ended at. Audio thread. */
    const Rotation& getRenderedOrientation() const noexcept { return rendered; }

    static constexpr double glideSeconds = 0.02;
    static constexpr double stepSeconds = 64.0 / 48000.0;

private:
    static constexpr int maxChannels = SphericalHarmonics::maxChannels;
    using Matrix = float[maxChannels][maxChannels];

    void computeMatrix (const Rotation& head, AmbisonicNormalisation normalisation, Matrix& destination) noexcept;
    AmbisonicNormalisation readNormalisation() const noexcept;
    void processStep (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& rotated, int offset, int numSamples) noexcept;

    const int order, channels;
    const bool pairsTheFront;
    const HeadTrackingInput* const input;
    const std::atomic<int>* const normalisationSource;

    // Each input normalisation's conversion to SN3D keeps within an order and has one entry
    // per column: the input channel that each ACN channel comes from, and its scale.
    static constexpr int numNormalisations = 3;
    int sourceChannel[numNormalisations][maxChannels] {};
    float sourceScale[numNormalisations][maxChannels] {};

    // The columns each row of the matrix reaches: its order's, and for the stereo pair both
    // the first two orders'.
    int firstColumn[maxChannels] {}, endColumn[maxChannels] {};

    SphericalHarmonicRotation rotation;
    Matrix current {}, next {};
    juce::AudioBuffer<float> stepOutput;
    float ramp[512] {}; // a step at up to 384 kHz
    Rotation rendered;
    AmbisonicNormalisation applied = AmbisonicNormalisation::sn3d;
    double stepFraction = 1.0;
    int stepSize = 64;
    bool isSettled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbisonicSceneRotator)
};

} // namespace velnor

#pragma once

#include "HeadOrientation.h"
#include "HeadTrackingSet.h"
#include "dsp/BinauralConvolutionEngine.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <array>
#include <memory>
#include <vector>

namespace velnor
{

/** What the direct sound follows, read on the audio thread: whether head tracking is on and the
    orientation the head has. */
class HeadTrackingInput
{
public:
    virtual ~HeadTrackingInput() = default;

    virtual bool isEnabled() const noexcept = 0;
    virtual Rotation getOrientation() const noexcept = 0;
};

/** Moves every speaker's direct sound with the listener's head, for one layout at one rate.

    A speaker at direction d in the room is heard from q⁻¹ d by a head of orientation q. Its
    response's direct sound h_d (the response under the direct-sound window W) was matched to
    the anechoic set at d through a filter C when the library was built, so C * a(q⁻¹ d) is
    that direct sound for the turned head, a being the anechoic response interpolated between
    the grid's directions with the ears' onsets kept apart and put back as exact delays.

    The match is one of spectra: the measured direct sounds and the anechoic set come from
    different units of the dummy head, loudspeakers and rooms, and their waveforms differ too
    much for C * a(d) to cancel h_d. The correction therefore takes the measured direct sound
    out and puts the turned one in, β (W · C * a(q⁻¹ d) - h_d), β rising smoothly from 0 to 1
    over the first 3 degrees the speaker moves: a head that faces forward hears the response as
    it is, to the bit, and a turned one hears one direct sound only, from where it should be.

    A listener's own set p (PersonalHeadSet) replaces every direct sound whatever the head does
    (Replacement::always): the correction is W · C * p(q⁻¹ d) - h_d, with nothing of the dummy
    head's direct sound left to blur the listener's own cues.

    As the engine's DirectSoundSource it is asked at the start of every head block: it glides
    the orientation it renders towards the one it is given (20 ms), and renews the corrections
    for that orientation at most every 10 ms (every third head block at the most when blocks
    are longer than 3.3 ms), once the head has moved a twentieth of a degree, and for any
    difference at all once the glide has come to rest, so that a head that stops sounds exactly
    as one held there. A renewal is spread over the blocks of that period,
    a fair share of the speakers in each, so that no block carries all of it; only the first
    block after a settle renews every speaker at once. All its memory is made at construction;
    the audio thread's part allocates nothing and never waits. */
class DirectSoundTracker final : public DirectSoundSource
{
public:
    /** When the set's direct sounds take the measured ones' place: the built-in set's once a
        speaker has moved with the head, a listener's own set's always. */
    enum class Replacement
    {
        whereTheHeadTurns,
        always
    };

    /** For the layout's speakers and their responses at the set's rate. input, when given,
        turns the head; without it the head stays forward. Throws std::runtime_error when the
        set does not suit them. */
    DirectSoundTracker (const SpeakerLayoutDefinition& layout, const std::vector<BinauralResponse>& responses,
                        std::shared_ptr<const HeadTrackingSet> set, const HeadTrackingInput* input,
                        Replacement replacement = Replacement::whereTheHeadTurns);
    ~DirectSoundTracker() override;

    /** How many first taps of the responses the corrections reach. */
    int getCorrectionTaps() const noexcept { return correctionTaps; }

    /** Fits the corrections to an engine that covers engineTaps first taps in head blocks of
        headSize samples. Not on the audio thread. */
    void prepare (int engineTaps, int headSize);

    DirectSoundCorrections correctionsFrom (int64_t time) noexcept override;

    /** The next corrections start from the orientation given, without gliding, for every
        speaker at once. */
    void settle() noexcept { isSettled = false; }

    /** The corrections for a head of this orientation, [speaker][ear][tap]. */
    void computeCorrections (const Rotation& head, float* destination) noexcept;

    /** The orientation the last completed renewal was made for. Audio thread. */
    const Rotation& getRenderedOrientation() const noexcept { return applied; }

    static constexpr double glideSeconds = 0.02;
    static constexpr double updateIntervalSeconds = 0.01;
    static constexpr double smallestChangeDegrees = 0.05;
    static constexpr double fadeInDegrees = 3.0;

private:
    struct Speaker;

    /** The corrections of the speakers [first, end) for this head, into destination laid out
        [speaker - first][ear][engine tap]. */
    void computeSpeakers (const Rotation& head, int first, int end, float* destination) noexcept;
    DirectSoundCorrections renew (int first, int end) noexcept;
    void blendResponses (const HeadTrackingSet::Weights& weights, int ear, float* blended, double& onset) const noexcept;
    void modelDirectSound (const Speaker& speaker, const float* blended, double onset, float* destination) noexcept;
    void matchAndDelay (float* spectrum, const float* correction, double delay) noexcept;

    std::shared_ptr<const HeadTrackingSet> set;
    const HeadTrackingInput* const input;
    const Replacement replacement;
    const int numSpeakers;
    std::vector<std::unique_ptr<Speaker>> speakers;
    int correctionTaps = 0, engineTaps = 0, transformSize = 0;
    double sampleRate = 0.0, headSeconds = 0.0;

    std::unique_ptr<RealFft> fft;
    AlignedFloats timeScratch, spectrumScratch, rampScratch;
    AlignedFloats blendedResponses;     // [speaker][ear][tap] of the grid's blend, per update
    std::vector<double> blendedOnsets;  // [speaker][ear]
    std::vector<float> shares;          // [speaker]: how far each has moved into the fade-in
    std::vector<float> corrections;     // [speaker][ear][engine tap], handed to the engine

    // The renewal under way: the orientation it is for, the blocks it is spread over, and how
    // far it has come.
    Rotation rendered, renewing, applied;
    int64_t lastRenewal = 0;
    int blocksPerRenewal = 1, renewalBlock = 0, renewedSpeakers = 0;
    bool isSettled = false, hasRenewed = false, isRenewing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectSoundTracker)
};

} // namespace velnor

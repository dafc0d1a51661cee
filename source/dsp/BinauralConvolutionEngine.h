#pragma once

#include "PartitionPlan.h"
#include "RealFft.h"
#include "SpectralKernels.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velnor
{

/** One speaker's pair of responses at the processing rate. */
struct BinauralResponse
{
    std::vector<float> left, right;
};

/** Corrections of some speakers' first taps: for the speakers [firstSpeaker, firstSpeaker +
    numSpeakers), laid out [speaker][ear][tap], BinauralConvolutionEngine::getDirectSoundTaps()
    taps each, added to the responses' first taps (all zero restores the responses as they
    are). None when numSpeakers is 0. */
struct DirectSoundCorrections
{
    const float* taps = nullptr;
    int firstSpeaker = 0;
    int numSpeakers = 0;
};

/** Where an engine gets corrections of its responses' first taps that change over time (the
    direct sound of a turning head). */
class DirectSoundSource
{
public:
    virtual ~DirectSoundSource() = default;

    /** Asked on the audio thread at the start of every head block: the corrections in force from
        the block that starts at `time` (samples since the engine was reset) on, for the
        speakers they name; the others keep theirs. A source that spreads a change of every
        speaker over several blocks keeps each block's cost even. The engine reads the
        corrections only during the call. */
    virtual DirectSoundCorrections correctionsFrom (int64_t time) noexcept = 0;
};

/** Convolves every speaker channel of a layout with its pair of responses and sums the ears:
    left = Σ x_s * h_s,left, right = Σ x_s * h_s,right, with no latency. A call of any length
    returns its own output samples, whatever lengths came before.

    Each speaker's input is transformed once per block into a delay line of spectra shared by
    both ears; both ears' products are summed in the frequency domain, so a block needs one
    inverse transform per ear rather than one per speaker and ear. The responses are cut into
    partitions that grow with their distance from the start (PartitionPlan). The work of the
    larger partitions is spread evenly over the blocks of their period, on the calling thread,
    so every block costs about the same and renders are the same on every run.

    The first taps of every response may be corrected over time (DirectSoundSource): the
    corrections are folded into the first partitions' spectra at the start of a head block, and
    that block cross-fades from the old filters to the new for the speakers that changed, so a
    change is never a jump.

    Given each speaker's direct sound alone (its response under its direct-sound window), the
    engine can also render the direct sounds apart, with the same corrections, for a mix with
    less of the room: the direct sounds reach only the first partitions, whose products it
    forms from the same input spectra, so this costs a few more multiply-adds and two more
    inverse transforms per head block, and nothing while it is not asked for.

    Construction does all allocating and planning; process() and reset() allocate nothing,
    take no lock and never wait. */
class BinauralConvolutionEngine
{
public:
    /** All responses are cut to the length of the longest. headSize: a power of two.
        directSoundTaps: how many first taps corrections may reach (rounded up to whole head
        blocks); 0 for none. directSounds: none, or one per response, each its direct sound
        alone (no longer than a few head blocks); the partitions do not depend on them. */
    explicit BinauralConvolutionEngine (const std::vector<BinauralResponse>& responses, int headSize = 64,
                                        int directSoundTaps = 0, const std::vector<BinauralResponse>& directSounds = {});
    ~BinauralConvolutionEngine();

    /** Renders numSamples: speakerInputs[s] for the first numSpeakerInputs speakers (a null
        pointer or a missing speaker is silent); writes both ears. Given directLeft and
        directRight, and direct sounds at construction, also writes the direct sounds alone
        there. */
    void process (const float* const* speakerInputs, int numSpeakerInputs,
                  float* left, float* right, int numSamples,
                  float* directLeft = nullptr, float* directRight = nullptr) noexcept;

    /** Whether process can render the direct sounds apart. */
    bool hasDirectSounds() const noexcept { return direct != nullptr; }

    /** Forgets all input, as if nothing had been played. */
    void reset() noexcept;

    int getNumSpeakers() const noexcept { return numSpeakers; }
    int getHeadSize() const noexcept { return headSize; }

    /** Where corrections come from; set before processing, not while it runs. */
    void setDirectSoundSource (DirectSoundSource* source) noexcept { directSoundSource = source; }

    /** The taps a correction covers: whole head blocks. */
    int getDirectSoundTaps() const noexcept { return directSoundPartitions * headSize; }

    /** The bytes this engine holds for its state and responses. */
    size_t getMemoryFootprint() const noexcept;

private:
    struct Level;
    struct DirectPath;

    /** The assumptions the processing relies on, asserted in debug builds. */
    void checkInvariants() const noexcept;
    void storeInput (const float* const* speakerInputs, int numSpeakerInputs, int offset, int numSamples) noexcept;
    /** The head block is complete: its own output, with the direct sounds' when withDirect,
        and the work for the blocks after it. */
    void finishHeadBlock (bool withDirect) noexcept;
    void advanceLevel (Level& level, int64_t headBlock) noexcept;
    void runJob (Level& level, int jobIndex) noexcept;
    /** The first partition's output for the samples [firstSample, endSample) of the head
        block under way; with the direct sounds' too when directLeft is given. */
    void renderHead (int firstSample, int endSample, float* left, float* right,
                     float* directLeft, float* directRight) noexcept;
    void renderHeadDirectly (int firstSample, int endSample, float* left, float* right,
                             float* directLeft, float* directRight) noexcept;
    void renderHeadInFrequencyDomain (int firstSample, int endSample, float* left, float* right,
                                      float* directLeft, float* directRight) noexcept;

    /** The direct sounds' later partitions for the head block `block`, from the input spectra
        of the blocks before it, unless they are there already. */
    void prepareDirectRest (int64_t block) noexcept;

    /** Brings the corrections the whole responses hold to the direct sounds that lack them. */
    void updateDirectCorrections() noexcept;
    /** Adds what the larger partitions left for these samples to the output, and forgets it. */
    void takePending (int64_t time, float* left, float* right, int numSamples) noexcept;
    void addToPending (int ear, int64_t time, const float* samples, int numSamples) noexcept;
    void transformInput (Level& level, int speaker, int64_t block) noexcept;

    /** Folds new corrections into the head level and keeps what they replaced for the
        cross-fade of the block that starts now. */
    void applyCorrections (const DirectSoundCorrections& corrections, int64_t block) noexcept;

    /** Adds (1 - the cross-fade's weight) × the inverse of the cross-fade accumulator to
        destination (and to alsoTo, when given), for the samples [firstSample, endSample) of a
        head block. */
    void addFadingDifference (int ear, int firstSample, int endSample, float* destination,
                              float* alsoTo = nullptr) noexcept;

    /** Transforms one ear's accumulated planes back; the result is in the time scratch. */
    const float* inverseOfEar (const Level& level, const float* accumulator, int ear) noexcept;
    void copyHistory (int speaker, int64_t time, int numSamples, float* destination) const noexcept;
    const float* historyWindow (int speaker, int64_t time, int numSamples) noexcept;

    const int numSpeakers;
    const PartitionPlan plan;
    const int headSize;
    const SpectralKernels kernels;

    std::vector<std::unique_ptr<RealFft>> ffts;
    std::vector<std::unique_ptr<Level>> levels;

    // The last samples of every speaker's input, a ring indexed by time.
    AlignedFloats history;
    int historySize = 0;

    // Output of the larger partitions, added ahead of time and read once, one ring per ear.
    AlignedFloats pending;
    int pendingSize = 0;

    // The first headSize taps of every response, time-reversed, for heads rendered directly.
    AlignedFloats headTaps;

    // Work space: one time block, one spectrum, one accumulator of the head's size, and the
    // head block rendered when its input was complete.
    AlignedFloats timeScratch, spectrumScratch, headSpectrum, headAccumulator, headOutput;

    int64_t clock = 0;

    // Corrections of the first taps: where they come from, how many head partitions they reach,
    // the uncorrected spectra and taps of those partitions, what the last change replaced
    // (old minus new), the block that cross-fades from old to new and the speakers it fades.
    DirectSoundSource* directSoundSource = nullptr;
    int directSoundPartitions = 0;
    AlignedFloats uncorrectedHead, uncorrectedHeadTaps, replacedByChange, fadeAccumulator, fadeOutput;
    int64_t crossfadeBlock = -1;
    int firstFadingSpeaker = 0, endFadingSpeaker = 0;

    // The direct sounds alone; none unless they were given.
    std::unique_ptr<DirectPath> direct;

    BinauralConvolutionEngine (const BinauralConvolutionEngine&) = delete;
    BinauralConvolutionEngine& operator= (const BinauralConvolutionEngine&) = delete;
};

} // namespace velnor

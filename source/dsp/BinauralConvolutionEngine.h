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

/** Convolves every speaker channel of a layout with its pair of responses and sums the ears:
    left = Σ x_s * h_s,left, right = Σ x_s * h_s,right, with no latency. A call of any length
    returns its own output samples, whatever lengths came before.

    Each speaker's input is transformed once per block into a delay line of spectra shared by
    both ears; both ears' products are summed in the frequency domain, so a block needs one
    inverse transform per ear rather than one per speaker and ear. The responses are cut into
    partitions that grow with their distance from the start (PartitionPlan). The work of the
    larger partitions is spread evenly over the blocks of their period, on the calling thread,
    so every block costs about the same and renders are the same on every run.

    Construction does all allocating and planning; process() and reset() allocate nothing,
    take no lock and never wait. */
class BinauralConvolutionEngine
{
public:
    /** All responses are cut to the length of the longest. headSize: a power of two. */
    explicit BinauralConvolutionEngine (const std::vector<BinauralResponse>& responses, int headSize = 64);
    ~BinauralConvolutionEngine();

    /** Renders numSamples: speakerInputs[s] for the first numSpeakerInputs speakers (a null
        pointer or a missing speaker is silent); writes both ears. */
    void process (const float* const* speakerInputs, int numSpeakerInputs,
                  float* left, float* right, int numSamples) noexcept;

    /** Forgets all input, as if nothing had been played. */
    void reset() noexcept;

    int getNumSpeakers() const noexcept { return numSpeakers; }

    /** The bytes this engine holds for its state and responses. */
    size_t getMemoryFootprint() const noexcept;

private:
    struct Level;

    /** The assumptions the processing relies on, asserted in debug builds. */
    void checkInvariants() const noexcept;
    void storeInput (const float* const* speakerInputs, int numSpeakerInputs, int offset, int numSamples) noexcept;
    void finishHeadBlock() noexcept;
    void advanceLevel (Level& level, int64_t headBlock) noexcept;
    void runJob (Level& level, int jobIndex) noexcept;
    void renderHead (int firstSample, int endSample, float* left, float* right) noexcept;
    void renderHeadDirectly (int firstSample, int endSample, float* left, float* right) noexcept;
    void renderHeadInFrequencyDomain (int firstSample, int endSample, float* left, float* right) noexcept;
    /** Adds what the larger partitions left for these samples to the output, and forgets it. */
    void takePending (int64_t time, float* left, float* right, int numSamples) noexcept;
    void addToPending (int ear, int64_t time, const float* samples, int numSamples) noexcept;
    void transformInput (Level& level, int speaker, int64_t block) noexcept;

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

    BinauralConvolutionEngine (const BinauralConvolutionEngine&) = delete;
    BinauralConvolutionEngine& operator= (const BinauralConvolutionEngine&) = delete;
};

} // namespace velnor

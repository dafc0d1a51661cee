#include "BinauralConvolutionEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <juce_core/juce_core.h>

namespace velnor
{

namespace
{
    constexpr int maxPartitionsPerLevel = 64;

    // Spectral multiply-adds run in chunks of about this many bins, so that a level's work can
    // be spread evenly over the blocks of its period.
    constexpr int binsPerChunk = 256;

    // A head block that arrives in pieces is rendered directly, tap by tap, for pieces up to
    // this long; longer ones through a transform of the partial block.
    constexpr int longestDirectPiece = 16;

    // Relative costs for spreading the work: a real transform of n points against one
    // partition-bin of multiply-add for both ears (measured ratio on x86-64 with AVX).
    double transformCost (int size)
    {
        return 0.65 * size * std::log2 ((double) size);
    }

    /** Bins per plane: a whole number of 8-float vectors, so the spectral loops have no tail. */
    int paddedBins (int blockSize)
    {
        return (blockSize + 1 + 7) / 8 * 8;
    }

    int nextPowerOfTwo (int value)
    {
        int result = 1;
        while (result < value)
            result *= 2;
        return result;
    }

    /** How many head blocks it takes to cover a number of taps. */
    int headBlocksFor (int taps, int head)
    {
        return (std::max (0, taps) + head - 1) / std::max (1, head);
    }

    int64_t wrap (int64_t value, int64_t size)
    {
        const auto result = value % size;
        return result < 0 ? result + size : result;
    }

    /** Interleaved complex bins → a real plane and an imaginary plane. */
    void splitComplex (const float* interleaved, float* real, float* imaginary, int numBins) noexcept
    {
        for (int bin = 0; bin < numBins; ++bin)
        {
            real[bin] = interleaved[2 * bin];
            imaginary[bin] = interleaved[2 * bin + 1];
        }
    }

    void joinComplex (const float* real, const float* imaginary, float* interleaved, int numBins) noexcept
    {
        for (int bin = 0; bin < numBins; ++bin)
        {
            interleaved[2 * bin] = real[bin];
            interleaved[2 * bin + 1] = imaginary[bin];
        }
    }

    int longestResponse (const std::vector<BinauralResponse>& responses)
    {
        size_t longest = 1;
        for (const auto& response : responses)
            longest = std::max ({ longest, response.left.size(), response.right.size() });
        return (int) longest;
    }
} // namespace

//==============================================================================
struct BinauralConvolutionEngine::Level
{
    struct Job
    {
        enum Kind { transform, multiply, inverse };

        Kind kind;
        int index;          // the speaker, or the ear for an inverse transform
        int firstBin = 0;
        int endBin = 0;
    };

    /** slots: how many of its past input spectra the level keeps, at least one per partition. */
    Level (const PartitionPlan::Level& levelShape, int speakers, const RealFft& transform, int slots)
        : shape (levelShape),
          numBins (levelShape.blockSize + 1),
          planeSize (paddedBins (levelShape.blockSize)),
          numSlots (std::max (slots, levelShape.numPartitions)),
          fft (transform),
          responses ((size_t) speakers * (size_t) levelShape.numPartitions * 4 * (size_t) planeSize),
          spectra ((size_t) speakers * (size_t) numSlots * 2 * (size_t) planeSize),
          accumulator (4 * (size_t) planeSize)
    {
    }

    float* responsesOf (int speaker) noexcept
    {
        return responses.data() + (size_t) speaker * (size_t) shape.numPartitions * 4 * (size_t) planeSize;
    }

    /** The spectrum slot of a speaker's block: a ring of numSlots blocks. */
    float* spectrumOf (int speaker, int64_t block) noexcept
    {
        const auto slot = (size_t) wrap (block, numSlots);
        return spectra.data() + ((size_t) speaker * (size_t) numSlots + slot) * 2 * (size_t) planeSize;
    }

    /** Lays out the period's work as jobs and decides how many are done by the end of each of
        its head blocks, so that every block gets about the same share. */
    void scheduleJobs (int speakers, int headBlockSize)
    {
        std::vector<double> costs;
        const auto chunks = std::max (1, (planeSize + binsPerChunk / 2) / binsPerChunk);
        const auto vectors = planeSize / 8;

        for (int speaker = 0; speaker < speakers; ++speaker)
        {
            jobs.push_back ({ Job::transform, speaker });
            costs.push_back (transformCost (2 * shape.blockSize));

            for (int chunk = 0; chunk < chunks; ++chunk)
            {
                const auto firstBin = 8 * (vectors * chunk / chunks);
                const auto endBin = 8 * (vectors * (chunk + 1) / chunks);
                jobs.push_back ({ Job::multiply, speaker, firstBin, endBin });
                costs.push_back ((double) shape.numPartitions * (endBin - firstBin));
            }
        }

        for (int ear = 0; ear < 2; ++ear)
        {
            jobs.push_back ({ Job::inverse, ear });
            costs.push_back (transformCost (2 * shape.blockSize) + shape.blockSize);
        }

        double total = 0.0;
        for (auto cost : costs)
            total += cost;

        const auto blocksPerPeriod = shape.blockSize / headBlockSize;
        jobsDueBy.assign ((size_t) blocksPerPeriod, (int) jobs.size());
        double done = 0.0;
        int next = 0;

        for (int block = 0; block + 1 < blocksPerPeriod; ++block)
        {
            const auto target = total * (block + 1) / blocksPerPeriod;

            while (next < (int) jobs.size() && done + 0.5 * costs[(size_t) next] <= target)
                done += costs[(size_t) next++];

            jobsDueBy[(size_t) block] = next;
        }
    }

    size_t getMemoryFootprint() const noexcept
    {
        return (responses.size() + spectra.size() + accumulator.size()) * sizeof (float)
               + jobs.size() * sizeof (Job) + jobsDueBy.size() * sizeof (int);
    }

    const PartitionPlan::Level shape;
    const int numBins;
    const int planeSize;
    const int numSlots;
    const RealFft& fft;

    AlignedFloats responses;    // [speaker][partition][left re, left im, right re, right im]
    AlignedFloats spectra;      // [speaker][slot][re, im]
    AlignedFloats accumulator;  // [left re, left im, right re, right im]

    std::vector<Job> jobs;
    std::vector<int> jobsDueBy;
    int64_t periodBlock = -1;   // the block of this level whose products are being formed
    int nextJob = 0;
};

//==============================================================================
struct BinauralConvolutionEngine::DirectPath
{
    DirectPath (int speakers, int maxPartitionsOfAny, int planeSize, int head, bool isCorrected)
        : maxPartitions (maxPartitionsOfAny),
          partitionFloats (4 * (size_t) planeSize),
          responses ((size_t) speakers * (size_t) maxPartitions * partitionFloats),
          uncorrected (isCorrected ? responses.size() : 0),
          headTaps ((size_t) speakers * 2 * (size_t) head),
          uncorrectedHeadTaps (isCorrected ? headTaps.size() : 0),
          accumulator (partitionFloats),
          headOutput (2 * (size_t) head),
          rest (2 * (size_t) head)
    {
    }

    float* responsesOf (int speaker) noexcept { return responses.data() + (size_t) speaker * (size_t) maxPartitions * partitionFloats; }
    const float* uncorrectedOf (int speaker) const noexcept { return uncorrected.data() + (size_t) speaker * (size_t) maxPartitions * partitionFloats; }

    size_t getMemoryFootprint() const noexcept
    {
        return (responses.size() + uncorrected.size() + headTaps.size() + uncorrectedHeadTaps.size() + accumulator.size()
                + headOutput.size() + rest.size()) * sizeof (float) + partitions.size() * sizeof (int);
    }

    std::vector<int> partitions;        // [speaker]: the head partitions its direct sound reaches
    std::vector<char> isStale;          // [speaker]: its corrections changed since they were taken
    const int maxPartitions;
    const size_t partitionFloats;
    AlignedFloats responses;            // [speaker][partition][left re, left im, right re, right im], corrected
    AlignedFloats uncorrected;          // the same before corrections, where there are corrections
    AlignedFloats headTaps;             // [speaker][ear][tap]: the first head taps, reversed, corrected
    AlignedFloats uncorrectedHeadTaps;
    AlignedFloats accumulator;          // [left re, left im, right re, right im]
    AlignedFloats headOutput;           // [ear][sample]: the first partition's, of a completed head block
    AlignedFloats rest;                 // [ear][sample]: the later partitions', for the block restBlock
    int64_t restBlock = -1;
};

//==============================================================================
BinauralConvolutionEngine::BinauralConvolutionEngine (const std::vector<BinauralResponse>& responses, int head,
                                                      int directSoundTaps, const std::vector<BinauralResponse>& directSounds)
    : numSpeakers ((int) responses.size()),
      plan (PartitionPlan::forResponse (longestResponse (responses), head, headBlocksFor (directSoundTaps, head))),
      headSize (head),
      kernels (SpectralKernels::forThisProcessor())
{
    if (head < 8 || (head & (head - 1)) != 0)
        throw std::invalid_argument ("the head block is a power of two of at least 8 samples");

    if (! directSounds.empty() && directSounds.size() != responses.size())
        throw std::invalid_argument ("a direct sound for every response, or none");

    // A direct sound reaches at least as far as the corrections, which it takes too, and the
    // head level keeps the input spectra of as many blocks as the longest reaches.
    const auto correctedPartitions = headBlocksFor (directSoundTaps, head);
    std::vector<int> directPartitions;

    // A direct sound longer than the head level can hold (a low-frequency speaker's, at the
    // highest rates) is cut short.
    for (const auto& sound : directSounds)
    {
        const auto taps = (int) std::max (sound.left.size(), sound.right.size());
        directPartitions.push_back (std::clamp (headBlocksFor (taps, head), std::max (1, correctedPartitions), maxPartitionsPerLevel));
    }

    const auto longestDirect = directPartitions.empty() ? 0 : *std::max_element (directPartitions.begin(), directPartitions.end());

    for (const auto& shape : plan.levels)
    {
        if (shape.numPartitions > maxPartitionsPerLevel)
            throw std::invalid_argument ("the response is too long for the partition plan");

        ffts.push_back (std::make_unique<RealFft> (2 * shape.blockSize));
        levels.push_back (std::make_unique<Level> (shape, numSpeakers, *ffts.back(), levels.empty() ? longestDirect : 0));
    }

    const auto largest = plan.getLargestBlockSize();

    // A level reads its input from up to three of its blocks back, by the end of its period.
    historySize = nextPowerOfTwo (3 * largest + head);
    history = AlignedFloats ((size_t) std::max (1, numSpeakers) * (size_t) historySize);

    // The furthest ahead a level adds its output, past the oldest sample not yet rendered.
    int furthest = 2 * head;
    for (const auto& shape : plan.levels)
        furthest = std::max (furthest, shape.firstTap + shape.blockSize + 2 * head);
    pendingSize = nextPowerOfTwo (furthest);
    pending = AlignedFloats (2 * (size_t) pendingSize);

    timeScratch = AlignedFloats (2 * (size_t) largest);
    spectrumScratch = AlignedFloats (2 * ((size_t) largest + 1));
    const auto headPlane = levels.front()->planeSize;
    headSpectrum = AlignedFloats (2 * (size_t) headPlane);
    headAccumulator = AlignedFloats (4 * (size_t) headPlane);
    headOutput = AlignedFloats (2 * (size_t) head);
    headTaps = AlignedFloats ((size_t) std::max (1, numSpeakers) * 2 * (size_t) head);

    // Every partition's spectrum, scaled by 1 / size: FFTW's transforms do not scale.
    for (auto& level : levels)
    {
        const auto& shape = level->shape;
        const auto scale = 1.0f / (float) (2 * shape.blockSize);

        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& taps = ear == 0 ? responses[(size_t) speaker].left : responses[(size_t) speaker].right;

                for (int partition = 0; partition < shape.numPartitions; ++partition)
                {
                    std::fill (timeScratch.data(), timeScratch.data() + 2 * shape.blockSize, 0.0f);
                    const auto first = (size_t) (shape.firstTap + partition * shape.blockSize);

                    for (size_t i = 0; i < (size_t) shape.blockSize && first + i < taps.size(); ++i)
                        timeScratch.data()[i] = taps[first + i] * scale;

                    level->fft.forward (timeScratch.data(), spectrumScratch.data());
                    auto* planes = level->responsesOf (speaker) + (size_t) partition * 4 * (size_t) level->planeSize;
                    splitComplex (spectrumScratch.data(), planes + 2 * ear * level->planeSize,
                                  planes + (2 * ear + 1) * level->planeSize, level->numBins);
                }

                auto* reversed = headTaps.data() + ((size_t) speaker * 2 + (size_t) ear) * (size_t) head;
                for (int i = 0; i < head; ++i)
                    reversed[head - 1 - i] = (size_t) i < taps.size() ? taps[(size_t) i] : 0.0f;
            }
        }

        if (level.get() != levels.front().get())
            level->scheduleJobs (numSpeakers, head);
    }

    // What corrections of the first taps start from, and what a change needs to cross-fade.
    if (directSoundTaps > 0)
    {
        auto& headLevel = *levels.front();
        directSoundPartitions = headBlocksFor (directSoundTaps, head);
        const auto partitionFloats = (size_t) numSpeakers * (size_t) directSoundPartitions * 4 * (size_t) headLevel.planeSize;
        uncorrectedHead = AlignedFloats (partitionFloats);
        replacedByChange = AlignedFloats (partitionFloats);
        fadeAccumulator = AlignedFloats (4 * (size_t) headLevel.planeSize);
        fadeOutput = AlignedFloats ((size_t) head);
        uncorrectedHeadTaps = AlignedFloats (headTaps.size());

        for (int speaker = 0; speaker < numSpeakers; ++speaker)
            std::memcpy (uncorrectedHead.data() + (size_t) speaker * (size_t) directSoundPartitions * 4 * (size_t) headLevel.planeSize,
                         headLevel.responsesOf (speaker), (size_t) directSoundPartitions * 4 * (size_t) headLevel.planeSize * sizeof (float));

        std::memcpy (uncorrectedHeadTaps.data(), headTaps.data(), headTaps.size() * sizeof (float));
    }

    if (! directSounds.empty())
    {
        auto& headLevel = *levels.front();
        direct = std::make_unique<DirectPath> (numSpeakers, longestDirect, headLevel.planeSize, head, directSoundPartitions > 0);
        direct->partitions = directPartitions;
        direct->isStale.assign ((size_t) numSpeakers, 0);
        const auto scale = 1.0f / (float) (2 * head);

        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& taps = ear == 0 ? directSounds[(size_t) speaker].left : directSounds[(size_t) speaker].right;

                for (int partition = 0; partition < directPartitions[(size_t) speaker]; ++partition)
                {
                    std::fill (timeScratch.data(), timeScratch.data() + 2 * head, 0.0f);
                    const auto first = (size_t) (partition * head);

                    for (size_t i = 0; i < (size_t) head && first + i < taps.size(); ++i)
                        timeScratch.data()[i] = taps[first + i] * scale;

                    headLevel.fft.forward (timeScratch.data(), spectrumScratch.data());
                    auto* planes = direct->responsesOf (speaker) + (size_t) partition * direct->partitionFloats;
                    splitComplex (spectrumScratch.data(), planes + 2 * ear * headLevel.planeSize,
                                  planes + (2 * ear + 1) * headLevel.planeSize, headLevel.numBins);
                }

                auto* reversed = direct->headTaps.data() + ((size_t) speaker * 2 + (size_t) ear) * (size_t) head;
                for (int i = 0; i < head; ++i)
                    reversed[head - 1 - i] = (size_t) i < taps.size() ? taps[(size_t) i] : 0.0f;
            }
        }

        if (directSoundPartitions > 0)
        {
            std::memcpy (direct->uncorrected.data(), direct->responses.data(), direct->responses.size() * sizeof (float));
            std::memcpy (direct->uncorrectedHeadTaps.data(), direct->headTaps.data(), direct->headTaps.size() * sizeof (float));
        }
    }

    checkInvariants();
    reset();
}

void BinauralConvolutionEngine::checkInvariants() const noexcept
{
    const auto isAligned = [] (const AlignedFloats& buffer)
    {
        return buffer.size() == 0 || reinterpret_cast<std::uintptr_t> (buffer.data()) % AlignedFloats::alignment == 0;
    };

    // The levels tile the response from tap 0, each a whole number of head blocks, and each
    // larger level starts late enough for its spread-out work to be done when its output is due.
    int nextTap = 0;

    for (const auto& level : levels)
    {
        const auto& shape = level->shape;
        jassert (shape.firstTap == nextTap);
        jassert (shape.blockSize % headSize == 0);
        jassert (level.get() == levels.front().get() || shape.firstTap >= 2 * shape.blockSize - headSize);
        jassert (isAligned (level->responses) && isAligned (level->spectra) && isAligned (level->accumulator));
        jassert (level->planeSize % 8 == 0);
        nextTap = shape.endTap();
    }

    // Corrections reach no further than the head level.
    jassert (directSoundPartitions <= levels.front()->shape.numPartitions);

    // The history ring holds whole head blocks, and as far back as the largest level reads.
    jassert ((historySize & (historySize - 1)) == 0 && historySize % headSize == 0);
    jassert (historySize >= 3 * plan.getLargestBlockSize() + headSize);
    jassert ((pendingSize & (pendingSize - 1)) == 0);

    for (const auto* buffer : { &history, &pending, &headTaps, &timeScratch, &spectrumScratch,
                                &headSpectrum, &headAccumulator, &headOutput })
    {
        jassert (isAligned (*buffer));
        juce::ignoreUnused (buffer);
    }

    juce::ignoreUnused (isAligned, nextTap);
}

BinauralConvolutionEngine::~BinauralConvolutionEngine() = default;

size_t BinauralConvolutionEngine::getMemoryFootprint() const noexcept
{
    size_t bytes = sizeof (*this);

    for (const auto& level : levels)
        bytes += sizeof (Level) + level->getMemoryFootprint();

    for (const auto* buffer : { &history, &pending, &headTaps, &timeScratch, &spectrumScratch,
                                &headSpectrum, &headAccumulator, &headOutput, &uncorrectedHead,
                                &uncorrectedHeadTaps, &replacedByChange, &fadeAccumulator, &fadeOutput })
        bytes += buffer->size() * sizeof (float);

    if (direct != nullptr)
        bytes += sizeof (DirectPath) + direct->getMemoryFootprint();

    return bytes;
}

void BinauralConvolutionEngine::reset() noexcept
{
    history.clear();
    pending.clear();

    for (auto& level : levels)
    {
        level->spectra.clear();
        level->accumulator.clear();
        level->periodBlock = -1;
        level->nextJob = 0;
    }

    clock = 0;
    crossfadeBlock = -1;

    if (direct != nullptr)
        direct->restBlock = -1;
}

//==============================================================================
void BinauralConvolutionEngine::process (const float* const* speakerInputs, int numSpeakerInputs,
                                         float* left, float* right, int numSamples,
                                         float* directLeft, float* directRight) noexcept
{
    const auto wantsDirect = direct != nullptr && directLeft != nullptr && directRight != nullptr;
    const auto correctsDirect = wantsDirect && directSoundPartitions > 0;

    // The first block starts with the corrections in force then, with nothing to fade from.
    if (clock == 0 && numSamples > 0 && directSoundSource != nullptr && directSoundPartitions > 0)
    {
        if (const auto corrections = directSoundSource->correctionsFrom (0); corrections.numSpeakers > 0)
            applyCorrections (corrections, 0);

        crossfadeBlock = -1;
    }

    for (int done = 0; done < numSamples;)
    {
        // The samples of the current head block before `fill` were rendered by earlier calls.
        const auto fill = (int) (clock % headSize);
        const auto count = std::min (numSamples - done, headSize - fill);
        const auto blockStart = clock - fill;

        // The later partitions of the direct sounds come from blocks already played, with the
        // corrections this block started with. A whole block that does not cross-fade takes
        // them with its first partition, in one pass.
        const auto block = blockStart / headSize;

        if (correctsDirect)
            updateDirectCorrections();

        if (wantsDirect && (count < headSize || block == crossfadeBlock))
            prepareDirectRest (block);

        storeInput (speakerInputs, numSpeakerInputs, done, count);

        if (fill + count == headSize)
        {
            finishHeadBlock (wantsDirect);
            std::memcpy (left + done, headOutput.data() + fill, (size_t) count * sizeof (float));
            std::memcpy (right + done, headOutput.data() + headSize + fill, (size_t) count * sizeof (float));

            if (wantsDirect)
            {
                std::memcpy (directLeft + done, direct->headOutput.data() + fill, (size_t) count * sizeof (float));
                std::memcpy (directRight + done, direct->headOutput.data() + headSize + fill, (size_t) count * sizeof (float));
            }
        }
        else
        {
            renderHead (fill, fill + count, left + done, right + done,
                        wantsDirect ? directLeft + done : nullptr, wantsDirect ? directRight + done : nullptr);
        }

        takePending (blockStart + fill, left + done, right + done, count);

        if (wantsDirect && direct->restBlock == block)
        {
            const auto* restLeft = direct->rest.data() + fill;
            const auto* restRight = restLeft + headSize;

            for (int i = 0; i < count; ++i)
            {
                directLeft[done + i] += restLeft[i];
                directRight[done + i] += restRight[i];
            }
        }

        done += count;
    }
}

void BinauralConvolutionEngine::storeInput (const float* const* speakerInputs, int numSpeakerInputs,
                                            int offset, int numSamples) noexcept
{
    // A head block never straddles the end of the ring: the ring holds whole head blocks.
    const auto position = (size_t) (clock & (historySize - 1));

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        auto* destination = history.data() + (size_t) speaker * (size_t) historySize + position;
        const auto* source = speaker < numSpeakerInputs ? speakerInputs[speaker] : nullptr;

        if (source != nullptr)
            std::memcpy (destination, source + offset, (size_t) numSamples * sizeof (float));
        else
            std::fill (destination, destination + numSamples, 0.0f);
    }

    clock += numSamples;
}

void BinauralConvolutionEngine::copyHistory (int speaker, int64_t time, int numSamples, float* destination) const noexcept
{
    const auto* ring = history.data() + (size_t) speaker * (size_t) historySize;
    const auto start = (int) (time & (historySize - 1));
    const auto first = std::min (numSamples, historySize - start);

    std::memcpy (destination, ring + start, (size_t) first * sizeof (float));
    std::memcpy (destination + first, ring, (size_t) (numSamples - first) * sizeof (float));
}

const float* BinauralConvolutionEngine::historyWindow (int speaker, int64_t time, int numSamples) noexcept
{
    // Windows start on whole blocks, so one that does not wrap around the ring is as aligned as
    // the transforms want and can be read where it is.
    const auto start = (int) (time & (historySize - 1));

    if (start + numSamples <= historySize)
        return history.data() + (size_t) speaker * (size_t) historySize + (size_t) start;

    copyHistory (speaker, time, numSamples, timeScratch.data());
    return timeScratch.data();
}

void BinauralConvolutionEngine::takePending (int64_t time, float* left, float* right, int numSamples) noexcept
{
    for (int ear = 0; ear < 2; ++ear)
    {
        auto* ring = pending.data() + (size_t) ear * (size_t) pendingSize;
        auto* output = ear == 0 ? left : right;
        auto position = (int) (time & (pendingSize - 1));

        for (int i = 0; i < numSamples; ++i)
        {
            output[i] += ring[position];
            ring[position] = 0.0f;
            position = (position + 1) & (pendingSize - 1);
        }
    }
}

void BinauralConvolutionEngine::addToPending (int ear, int64_t time, const float* samples, int numSamples) noexcept
{
    auto* ring = pending.data() + (size_t) ear * (size_t) pendingSize;
    const auto start = (int) (time & (pendingSize - 1));

    for (int i = 0; i < numSamples; ++i)
        ring[(start + i) & (pendingSize - 1)] += samples[i];
}

void BinauralConvolutionEngine::transformInput (Level& level, int speaker, int64_t block) noexcept
{
    // A block's spectrum covers it and the block before, as partitioned convolution overlaps them.
    const auto blockSize = level.shape.blockSize;
    auto* spectrum = level.spectrumOf (speaker, block);
    level.fft.forward (historyWindow (speaker, (block - 1) * blockSize, 2 * blockSize), spectrumScratch.data());
    splitComplex (spectrumScratch.data(), spectrum, spectrum + level.planeSize, level.numBins);
}

const float* BinauralConvolutionEngine::inverseOfEar (const Level& level, const float* accumulator, int ear) noexcept
{
    const auto* real = accumulator + 2 * (size_t) ear * (size_t) level.planeSize;
    joinComplex (real, real + level.planeSize, spectrumScratch.data(), level.numBins);
    level.fft.inverse (spectrumScratch.data(), timeScratch.data());
    return timeScratch.data();
}

//==============================================================================
void BinauralConvolutionEngine::finishHeadBlock (bool withDirect) noexcept
{
    auto& head = *levels.front();
    const auto block = clock / headSize - 1;
    const auto numPartitions = head.shape.numPartitions;
    const auto planeSize = head.planeSize;
    const auto partitionFloats = 4 * (size_t) planeSize;
    const auto isFading = block == crossfadeBlock;
    std::array<const float*, maxPartitionsPerLevel> slots; // only the first numPartitions are read

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
        transformInput (head, speaker, block);

    // This block's own head, with the filters this block started with.
    std::fill (headAccumulator.data(), headAccumulator.data() + headAccumulator.size(), 0.0f);

    if (isFading)
        fadeAccumulator.clear();

    if (withDirect)
        direct->accumulator.clear();

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        slots[0] = head.spectrumOf (speaker, block);
        kernels.multiplyAccumulate (headAccumulator.data(), slots.data(), head.responsesOf (speaker), 1, planeSize, 0, planeSize);

        if (isFading && speaker >= firstFadingSpeaker && speaker < endFadingSpeaker)
            kernels.multiplyAccumulate (fadeAccumulator.data(), slots.data(),
                                        replacedByChange.data() + (size_t) speaker * (size_t) directSoundPartitions * partitionFloats,
                                        1, planeSize, 0, planeSize);

        // The direct sounds' first partition; and their later ones too, unless this block's
        // earlier pieces took them already.
        if (withDirect)
        {
            const auto partitions = direct->restBlock == block ? 1 : direct->partitions[(size_t) speaker];

            for (int partition = 1; partition < partitions; ++partition)
                slots[(size_t) partition] = head.spectrumOf (speaker, block - partition);

            kernels.multiplyAccumulate (direct->accumulator.data(), slots.data(), direct->responsesOf (speaker), partitions,
                                        planeSize, 0, planeSize);
        }
    }

    for (int ear = 0; ear < 2; ++ear)
    {
        auto* output = headOutput.data() + ear * headSize;
        std::memcpy (output, inverseOfEar (head, headAccumulator.data(), ear) + headSize, (size_t) headSize * sizeof (float));
        auto* directOutput = withDirect ? direct->headOutput.data() + ear * headSize : nullptr;

        if (withDirect)
            std::memcpy (directOutput, inverseOfEar (head, direct->accumulator.data(), ear) + headSize, (size_t) headSize * sizeof (float));

        if (isFading)
            addFadingDifference (ear, 0, headSize, output, directOutput);
    }

    // The next block starts with whatever corrections are in force from then on.
    const auto nextBlock = block + 1;

    if (directSoundSource != nullptr && directSoundPartitions > 0)
        if (const auto corrections = directSoundSource->correctionsFrom (clock); corrections.numSpeakers > 0)
            applyCorrections (corrections, nextBlock);

    // What the rest of the head level adds to the next block, and the part of a change's
    // cross-fade that comes from blocks already played.
    const auto nextIsFading = nextBlock == crossfadeBlock;

    if (numPartitions > 1)
    {
        if (nextIsFading)
            fadeAccumulator.clear();

        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            const auto* responses = head.responsesOf (speaker);

            for (int partition = 1; partition < numPartitions; ++partition)
                slots[(size_t) partition - 1] = head.spectrumOf (speaker, nextBlock - partition);

            kernels.multiplyAccumulate (head.accumulator.data(), slots.data(), responses + partitionFloats,
                                        numPartitions - 1, planeSize, 0, planeSize);

            if (nextIsFading && directSoundPartitions > 1 && speaker >= firstFadingSpeaker && speaker < endFadingSpeaker)
                kernels.multiplyAccumulate (fadeAccumulator.data(), slots.data(),
                                            replacedByChange.data() + ((size_t) speaker * (size_t) directSoundPartitions + 1) * partitionFloats,
                                            directSoundPartitions - 1, planeSize, 0, planeSize);
        }

        for (int ear = 0; ear < 2; ++ear)
        {
            addToPending (ear, clock, inverseOfEar (head, head.accumulator.data(), ear) + headSize, headSize);

            if (nextIsFading && directSoundPartitions > 1)
            {
                fadeOutput.clear();
                addFadingDifference (ear, 0, headSize, fadeOutput.data());
                addToPending (ear, clock, fadeOutput.data(), headSize);
            }
        }

        head.accumulator.clear();
    }

    for (size_t index = 1; index < levels.size(); ++index)
        advanceLevel (*levels[index], block);
}

void BinauralConvolutionEngine::applyCorrections (const DirectSoundCorrections& corrections, int64_t block) noexcept
{
    auto& head = *levels.front();
    const auto planeSize = (size_t) head.planeSize;
    const auto partitionFloats = 4 * planeSize;
    const auto correctedTaps = (size_t) getDirectSoundTaps();
    const auto scale = 1.0f / (float) (2 * headSize);

    firstFadingSpeaker = std::clamp (corrections.firstSpeaker, 0, numSpeakers);
    endFadingSpeaker = std::clamp (corrections.firstSpeaker + corrections.numSpeakers, firstFadingSpeaker, numSpeakers);

    for (int speaker = firstFadingSpeaker; speaker < endFadingSpeaker; ++speaker)
    {
        auto* responses = head.responsesOf (speaker);
        const auto* uncorrected = uncorrectedHead.data() + (size_t) speaker * (size_t) directSoundPartitions * partitionFloats;
        auto* replaced = replacedByChange.data() + (size_t) speaker * (size_t) directSoundPartitions * partitionFloats;

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto* taps = corrections.taps + ((size_t) (speaker - corrections.firstSpeaker) * 2 + (size_t) ear) * correctedTaps;

            for (int partition = 0; partition < directSoundPartitions; ++partition)
            {
                auto* time = timeScratch.data();
                std::fill (time + headSize, time + 2 * headSize, 0.0f);

                for (int i = 0; i < headSize; ++i)
                    time[i] = taps[(size_t) (partition * headSize + i)] * scale;

                head.fft.forward (time, spectrumScratch.data());

                // In planes, like the filters, so that the loop below runs on vectors. The head's
                // spectrum scratch is free between head blocks.
                auto* correctionReal = headSpectrum.data();
                auto* correctionImaginary = correctionReal + planeSize;
                splitComplex (spectrumScratch.data(), correctionReal, correctionImaginary, head.numBins);

                const auto offset = (size_t) partition * partitionFloats + 2 * (size_t) ear * planeSize;
                auto* real = responses + offset;
                auto* imaginary = real + planeSize;
                const auto* plainReal = uncorrected + offset;
                const auto* plainImaginary = plainReal + planeSize;
                auto* replacedReal = replaced + offset;
                auto* replacedImaginary = replacedReal + planeSize;

                // The old filter minus the new one, for the cross-fade; then the new one.
                for (int bin = 0; bin < head.numBins; ++bin)
                {
                    const auto newReal = plainReal[bin] + correctionReal[bin];
                    const auto newImaginary = plainImaginary[bin] + correctionImaginary[bin];
                    replacedReal[bin] = real[bin] - newReal;
                    replacedImaginary[bin] = imaginary[bin] - newImaginary;
                    real[bin] = newReal;
                    imaginary[bin] = newImaginary;
                }
            }

            // The first taps, reversed, for heads rendered directly.
            const auto tapsOffset = ((size_t) speaker * 2 + (size_t) ear) * (size_t) headSize;
            auto* reversed = headTaps.data() + tapsOffset;
            const auto* plain = uncorrectedHeadTaps.data() + tapsOffset;

            for (int i = 0; i < headSize; ++i)
                reversed[headSize - 1 - i] = plain[headSize - 1 - i] + taps[i];
        }

        // The direct sound alone changes by the same correction, once it is asked for.
        if (direct != nullptr)
            direct->isStale[(size_t) speaker] = 1;
    }

    crossfadeBlock = block;
}

void BinauralConvolutionEngine::addFadingDifference (int ear, int firstSample, int endSample, float* destination,
                                                     float* alsoTo) noexcept
{
    // The block starts wholly on the old filters and ends wholly on the new: the difference
    // fades out linearly across it.
    const auto* difference = inverseOfEar (*levels.front(), fadeAccumulator.data(), ear) + headSize;
    const auto step = 1.0f / (float) headSize;

    for (int i = firstSample; i < endSample; ++i)
        destination[i - firstSample] += (1.0f - (float) (i + 1) * step) * difference[i];

    if (alsoTo != nullptr)
        for (int i = firstSample; i < endSample; ++i)
            alsoTo[i - firstSample] += (1.0f - (float) (i + 1) * step) * difference[i];
}

void BinauralConvolutionEngine::updateDirectCorrections() noexcept
{
    // The corrections in force are what the whole responses' first partitions hold beyond
    // their uncorrected selves.
    auto& head = *levels.front();
    const auto partitionFloats = direct->partitionFloats;

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        if (direct->isStale[(size_t) speaker] == 0)
            continue;

        direct->isStale[(size_t) speaker] = 0;
        const auto floats = (size_t) directSoundPartitions * partitionFloats;
        const auto* corrected = head.responsesOf (speaker);
        const auto* plain = uncorrectedHead.data() + (size_t) speaker * floats;
        const auto* directPlain = direct->uncorrectedOf (speaker);
        auto* directCorrected = direct->responsesOf (speaker);

        for (size_t i = 0; i < floats; ++i)
            directCorrected[i] = directPlain[i] + (corrected[i] - plain[i]);

        const auto tapsOffset = (size_t) speaker * 2 * (size_t) headSize;

        for (size_t i = tapsOffset; i < tapsOffset + 2 * (size_t) headSize; ++i)
            direct->headTaps.data()[i] = direct->uncorrectedHeadTaps.data()[i] + (headTaps.data()[i] - uncorrectedHeadTaps.data()[i]);
    }
}

void BinauralConvolutionEngine::prepareDirectRest (int64_t block) noexcept
{
    if (direct->restBlock == block)
        return;

    direct->restBlock = block;
    auto& head = *levels.front();
    const auto planeSize = head.planeSize;
    const auto partitionFloats = 4 * (size_t) planeSize;
    const auto isFading = block == crossfadeBlock && directSoundPartitions > 1;
    std::array<const float*, maxPartitionsPerLevel> slots; // only the first partitions - 1 are read

    direct->accumulator.clear();

    if (isFading)
        fadeAccumulator.clear();

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        const auto laterPartitions = direct->partitions[(size_t) speaker] - 1;

        for (int partition = 1; partition <= laterPartitions; ++partition)
            slots[(size_t) partition - 1] = head.spectrumOf (speaker, block - partition);

        if (laterPartitions > 0)
            kernels.multiplyAccumulate (direct->accumulator.data(), slots.data(), direct->responsesOf (speaker) + partitionFloats,
                                        laterPartitions, planeSize, 0, planeSize);

        // The part of a change's cross-fade that comes from blocks already played, as the
        // whole responses have it.
        if (isFading && speaker >= firstFadingSpeaker && speaker < endFadingSpeaker)
            kernels.multiplyAccumulate (fadeAccumulator.data(), slots.data(),
                                        replacedByChange.data() + ((size_t) speaker * (size_t) directSoundPartitions + 1) * partitionFloats,
                                        directSoundPartitions - 1, planeSize, 0, planeSize);
    }

    for (int ear = 0; ear < 2; ++ear)
    {
        auto* rest = direct->rest.data() + ear * headSize;
        std::memcpy (rest, inverseOfEar (head, direct->accumulator.data(), ear) + headSize, (size_t) headSize * sizeof (float));

        if (isFading)
            addFadingDifference (ear, 0, headSize, rest);
    }
}

void BinauralConvolutionEngine::advanceLevel (Level& level, int64_t headBlock) noexcept
{
    const auto blocksPerPeriod = level.shape.blockSize / headSize;
    const auto blockInPeriod = (int) ((headBlock + 1) % blocksPerPeriod);

    // A period begins when one of this level's blocks of input is complete.
    if (blockInPeriod == 0)
    {
        level.periodBlock = (headBlock + 1) / blocksPerPeriod - 1;
        level.nextJob = 0;
        level.accumulator.clear();
    }

    if (level.periodBlock < 0)
        return;

    for (const auto due = level.jobsDueBy[(size_t) blockInPeriod]; level.nextJob < due; ++level.nextJob)
        runJob (level, level.nextJob);
}

void BinauralConvolutionEngine::runJob (Level& level, int jobIndex) noexcept
{
    const auto& job = level.jobs[(size_t) jobIndex];
    const auto blockSize = level.shape.blockSize;
    const auto planeSize = level.planeSize;
    const auto block = level.periodBlock;

    switch (job.kind)
    {
        case Level::Job::transform:
            transformInput (level, job.index, block);
            break;

        case Level::Job::multiply:
        {
            std::array<const float*, maxPartitionsPerLevel> slots; // only the first numPartitions are read
            for (int partition = 0; partition < level.shape.numPartitions; ++partition)
                slots[(size_t) partition] = level.spectrumOf (job.index, block - partition);

            kernels.multiplyAccumulate (level.accumulator.data(), slots.data(), level.responsesOf (job.index),
                                        level.shape.numPartitions, planeSize, job.firstBin, job.endBin);
            break;
        }

        case Level::Job::inverse:
            // The level's output for its block lands firstTap samples later.
            addToPending (job.index, block * blockSize + level.shape.firstTap,
                          inverseOfEar (level, level.accumulator.data(), job.index) + blockSize, blockSize);
            break;
    }
}

//==============================================================================
void BinauralConvolutionEngine::renderHead (int firstSample, int endSample, float* left, float* right,
                                            float* directLeft, float* directRight) noexcept
{
    // A block that cross-fades needs the difference of the filters too, which only the
    // frequency domain has.
    const auto block = (clock - endSample) / headSize;

    if (endSample - firstSample <= longestDirectPiece && block != crossfadeBlock)
        renderHeadDirectly (firstSample, endSample, left, right, directLeft, directRight);
    else
        renderHeadInFrequencyDomain (firstSample, endSample, left, right, directLeft, directRight);
}

void BinauralConvolutionEngine::renderHeadDirectly (int firstSample, int endSample, float* left, float* right,
                                                    float* directLeft, float* directRight) noexcept
{
    // The head taps reach back into the previous block, so the window covers both.
    const auto windowStart = clock - endSample - headSize;
    const auto count = endSample - firstSample;

    const auto filter = [this, firstSample, count] (const float* reversedTaps, float* leftOut, float* rightOut)
    {
        const auto* leftTaps = reversedTaps;
        const auto* rightTaps = leftTaps + headSize;

        for (int i = 0; i < count; ++i)
        {
            // Output sample t of the block uses the window's samples t + 1 .. t + headSize.
            const auto* window = timeScratch.data() + firstSample + i + 1;
            float sumsLeft[8] = {}, sumsRight[8] = {};

            for (int tap = 0; tap < headSize; tap += 8)
                for (int lane = 0; lane < 8; ++lane)
                {
                    sumsLeft[lane] += leftTaps[tap + lane] * window[tap + lane];
                    sumsRight[lane] += rightTaps[tap + lane] * window[tap + lane];
                }

            for (int lane = 0; lane < 8; ++lane)
            {
                leftOut[i] += sumsLeft[lane];
                rightOut[i] += sumsRight[lane];
            }
        }
    };

    std::fill (left, left + count, 0.0f);
    std::fill (right, right + count, 0.0f);

    if (directLeft != nullptr)
    {
        std::fill (directLeft, directLeft + count, 0.0f);
        std::fill (directRight, directRight + count, 0.0f);
    }

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        copyHistory (speaker, windowStart, headSize + endSample, timeScratch.data());
        filter (headTaps.data() + (size_t) speaker * 2 * (size_t) headSize, left, right);

        if (directLeft != nullptr)
            filter (direct->headTaps.data() + (size_t) speaker * 2 * (size_t) headSize, directLeft, directRight);
    }
}

void BinauralConvolutionEngine::renderHeadInFrequencyDomain (int firstSample, int endSample, float* left, float* right,
                                                             float* directLeft, float* directRight) noexcept
{
    // The block so far, with silence where its input has not arrived: the outputs up to its
    // last sample do not depend on what follows.
    auto& head = *levels.front();
    const auto planeSize = head.planeSize;
    const auto windowStart = clock - endSample - headSize;
    const auto isFading = (clock - endSample) / headSize == crossfadeBlock;
    std::fill (headAccumulator.data(), headAccumulator.data() + headAccumulator.size(), 0.0f);

    if (isFading)
        fadeAccumulator.clear();

    if (directLeft != nullptr)
        direct->accumulator.clear();

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        copyHistory (speaker, windowStart, headSize + endSample, timeScratch.data());
        std::fill (timeScratch.data() + headSize + endSample, timeScratch.data() + 2 * headSize, 0.0f);
        head.fft.forward (timeScratch.data(), spectrumScratch.data());
        splitComplex (spectrumScratch.data(), headSpectrum.data(), headSpectrum.data() + planeSize, head.numBins);

        const float* slot = headSpectrum.data();
        kernels.multiplyAccumulate (headAccumulator.data(), &slot, head.responsesOf (speaker), 1, planeSize, 0, planeSize);

        if (directLeft != nullptr)
            kernels.multiplyAccumulate (direct->accumulator.data(), &slot, direct->responsesOf (speaker), 1, planeSize, 0, planeSize);

        if (isFading && speaker >= firstFadingSpeaker && speaker < endFadingSpeaker)
            kernels.multiplyAccumulate (fadeAccumulator.data(), &slot,
                                        replacedByChange.data() + (size_t) speaker * (size_t) directSoundPartitions * 4 * (size_t) planeSize,
                                        1, planeSize, 0, planeSize);
    }

    for (int ear = 0; ear < 2; ++ear)
    {
        auto* output = ear == 0 ? left : right;
        std::memcpy (output, inverseOfEar (head, headAccumulator.data(), ear) + headSize + firstSample,
                     (size_t) (endSample - firstSample) * sizeof (float));
        auto* directOutput = directLeft == nullptr ? nullptr : ear == 0 ? directLeft : directRight;

        if (directOutput != nullptr)
            std::memcpy (directOutput, inverseOfEar (head, direct->accumulator.data(), ear) + headSize + firstSample,
                         (size_t) (endSample - firstSample) * sizeof (float));

        if (isFading)
            addFadingDifference (ear, firstSample, endSample, output, directOutput);
    }
}

} // namespace velnor

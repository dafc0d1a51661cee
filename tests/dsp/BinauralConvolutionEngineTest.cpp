#include "dsp/BinauralConvolutionEngine.h"
#include "dsp/BinauralRenderer.h"
#include "dsp/RealFft.h"
#include "dsp/SpectralKernels.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace velnor
{

namespace
{
    std::vector<BinauralResponse> randomResponses (int numSpeakers, int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<BinauralResponse> responses ((size_t) numSpeakers);

        for (auto& response : responses)
            for (auto* ear : { &response.left, &response.right })
            {
                ear->resize ((size_t) length);
                for (int i = 0; i < length; ++i)
                    (*ear)[(size_t) i] = uniform (random) * std::exp (-3.0f * (float) i / (float) length);
            }

        return responses;
    }

    /** Noise on every speaker for the first `active` samples, silence after. */
    std::vector<std::vector<float>> noiseInput (int numSpeakers, int length, int active, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<std::vector<float>> input ((size_t) numSpeakers, std::vector<float> ((size_t) length, 0.0f));

        for (auto& channel : input)
            for (int i = 0; i < active; ++i)
                channel[(size_t) i] = uniform (random);

        return input;
    }

    /** Both ears by direct convolution in double precision, summed over the speakers. */
    std::array<std::vector<double>, 2> directConvolution (const std::vector<BinauralResponse>& responses,
                                                         const std::vector<std::vector<float>>& input, int active)
    {
        const auto length = input.front().size();
        std::array<std::vector<double>, 2> ears { std::vector<double> (length, 0.0), std::vector<double> (length, 0.0) };

        for (size_t speaker = 0; speaker < responses.size(); ++speaker)
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& h = ear == 0 ? responses[speaker].left : responses[speaker].right;

                for (size_t n = 0; n < (size_t) active; ++n)
                {
                    const auto x = (double) input[speaker][n];
                    for (size_t k = 0; k < h.size() && n + k < length; ++k)
                        ears[(size_t) ear][n + k] += x * h[k];
                }
            }

        return ears;
    }

    /** Renders the input with call lengths taken from `nextLength`. */
    std::array<std::vector<float>, 2> render (BinauralConvolutionEngine& engine, const std::vector<std::vector<float>>& input,
                                              const std::function<int()>& nextLength)
    {
        const auto length = (int) input.front().size();
        std::array<std::vector<float>, 2> ears { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        std::vector<const float*> channels (input.size());

        for (int done = 0; done < length;)
        {
            const auto count = std::min (nextLength(), length - done);

            for (size_t speaker = 0; speaker < input.size(); ++speaker)
                channels[speaker] = input[speaker].data() + done;

            engine.process (channels.data(), (int) channels.size(), ears[0].data() + done, ears[1].data() + done, count);
            done += count;
        }

        return ears;
    }

    /** The largest error on either ear, relative to the reference's peak. */
    double relativeError (const std::array<std::vector<float>, 2>& rendered, const std::array<std::vector<double>, 2>& reference)
    {
        double peak = 0.0, error = 0.0;

        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t i = 0; i < reference[ear].size(); ++i)
            {
                peak = std::max (peak, std::abs (reference[ear][i]));
                error = std::max (error, std::abs (rendered[ear][i] - reference[ear][i]));
            }

        return peak > 0.0 ? error / peak : error;
    }

    struct CallPattern
    {
        const char* name;
        std::function<std::function<int()>()> make;
    };

    std::vector<CallPattern> callPatterns()
    {
        std::vector<CallPattern> patterns;

        for (const auto size : { 1, 32, 64, 1000, 4096 })
            patterns.push_back ({ "fixed", [size] { return std::function<int()> ([size] { return size; }); } });

        patterns.push_back ({ "ragged 1-512", []
        {
            auto random = std::make_shared<std::mt19937> (7);
            return std::function<int()> ([random] { return std::uniform_int_distribution<int> (1, 512) (*random); });
        } });

        // Lengths that straddle head blocks in every way, short pieces included.
        patterns.push_back ({ "ragged 1-100", []
        {
            auto random = std::make_shared<std::mt19937> (11);
            return std::function<int()> ([random] { return std::uniform_int_distribution<int> (1, 100) (*random); });
        } });

        return patterns;
    }

    std::set<int> speakerCountsOfTheCatalogue()
    {
        std::set<int> counts;
        for (const auto& layout : selectableLayouts())
            counts.insert ((int) layout.speakers.size());
        return counts;
    }
} // namespace

TEST (BinauralConvolutionEngine, MatchesADirectConvolutionForEveryLayoutSizeAndCallPattern)
{
    // 2100 taps reach the third partition level of a 64-sample head; the input is active for
    // long enough to cross several of its blocks, and the render runs on past the end of the
    // response. Every call pattern meets the head sizes planned for short calls (a large
    // declared maximum) and for blocks of 512, which most calls here only fill in part.
    constexpr int taps = 2100, length = 4608, active = 1500;

    for (const auto numSpeakers : speakerCountsOfTheCatalogue())
    {
        const auto responses = randomResponses (numSpeakers, taps, (unsigned) numSpeakers);
        const auto input = noiseInput (numSpeakers, length, active, 100u + (unsigned) numSpeakers);
        const auto reference = directConvolution (responses, input, active);

        for (const auto declaredMaximum : { 8192, 512 })
        {
            BinauralConvolutionEngine engine (responses, headSizeForBlocksOf (declaredMaximum));

            for (const auto& pattern : callPatterns())
            {
                engine.reset();
                const auto error = relativeError (render (engine, input, pattern.make()), reference);
                EXPECT_LT (error, 1.0e-5) << numSpeakers << " speakers, declared " << declaredMaximum << ", " << pattern.name;
            }
        }
    }
}

TEST (BinauralConvolutionEngine, MatchesADirectConvolutionOfFullLengthResponses)
{
    // 8192 taps: the responses' length at 48 kHz, with every level of the partition plan busy.
    struct Case { int numSpeakers, length, active; };

    for (const auto& [numSpeakers, length, active] : { Case { 2, 20000, 20000 }, Case { 24, 12000, 600 } })
    for (const auto head : { 64, 128, 256 })
    {
        const auto responses = randomResponses (numSpeakers, 8192, 3);
        const auto input = noiseInput (numSpeakers, length, active, 4);
        const auto reference = directConvolution (responses, input, active);
        BinauralConvolutionEngine engine (responses, head);

        for (const auto& pattern : callPatterns())
        {
            engine.reset();
            EXPECT_LT (relativeError (render (engine, input, pattern.make()), reference), 1.0e-5)
                << numSpeakers << " speakers, head " << head << ", " << pattern.name;
        }
    }
}

TEST (BinauralConvolutionEngine, MissingSpeakersAreSilentAndResetForgetsThePast)
{
    const auto responses = randomResponses (3, 3000, 9);
    auto input = noiseInput (3, 6000, 2000, 10);
    BinauralConvolutionEngine engine (responses);
    const auto every64 = [] { return 64; };

    // Two inputs given: the third speaker is rendered as silence.
    std::vector<std::vector<float>> firstTwo (input.begin(), input.begin() + 2);
    const auto rendered = render (engine, firstTwo, every64);
    std::fill (input[2].begin(), input[2].end(), 0.0f);
    EXPECT_LT (relativeError (rendered, directConvolution (responses, input, 2000)), 1.0e-5);

    // After a reset the same input renders the same output, nothing of before mixed in.
    engine.reset();
    const auto again = render (engine, firstTwo, every64);
    EXPECT_EQ (again[0], rendered[0]);
    EXPECT_EQ (again[1], rendered[1]);
}

namespace
{
    /** Each response's first taps: a direct sound as long as `lengths` says, speaker by speaker. */
    std::vector<BinauralResponse> firstTapsOf (const std::vector<BinauralResponse>& responses, const std::vector<int>& lengths)
    {
        std::vector<BinauralResponse> firsts;

        for (size_t speaker = 0; speaker < responses.size(); ++speaker)
        {
            const auto taps = (size_t) lengths[speaker % lengths.size()];
            firsts.push_back ({ { responses[speaker].left.begin(), responses[speaker].left.begin() + (long) taps },
                                { responses[speaker].right.begin(), responses[speaker].right.begin() + (long) taps } });
        }

        return firsts;
    }

    /** Corrections of the first taps that change every few head blocks, for every speaker. */
    class ChangingCorrections final : public DirectSoundSource
    {
    public:
        ChangingCorrections (int speakers, int taps) : numSpeakers (speakers), numTaps (taps),
                                                        values ((size_t) speakers * 2 * (size_t) taps) {}

        DirectSoundCorrections correctionsFrom (int64_t time) noexcept override
        {
            if (time % 448 != 0 && time != 0)
                return {};

            for (auto& value : values)
                value = uniform (random) * 0.3f;

            return { values.data(), 0, numSpeakers };
        }

    private:
        const int numSpeakers, numTaps;
        std::vector<float> values;
        std::mt19937 random { 5 };
        std::uniform_real_distribution<float> uniform { -1.0f, 1.0f };
    };
} // namespace

TEST (BinauralConvolutionEngine, RendersTheDirectSoundsApartWhenAskedAndTheWholeAsEver)
{
    // Direct sounds of a few head blocks, one longer than the head level (7 blocks of 64), asked
    // for in some calls and not in others, of ragged lengths; with and without corrections of
    // the first taps that change while it plays.
    constexpr int taps = 2100, length = 6000, active = 4000;
    const auto responses = randomResponses (5, taps, 21);
    const auto directSounds = firstTapsOf (responses, { 150, 300, 700, 64, 1 });
    const auto input = noiseInput (5, length, active, 22);
    const auto wholeReference = directConvolution (responses, input, active);
    const auto directReference = directConvolution (directSounds, input, active);

    std::vector<BinauralResponse> rooms;
    for (size_t speaker = 0; speaker < responses.size(); ++speaker)
    {
        auto room = responses[speaker];
        std::fill (room.left.begin(), room.left.begin() + (long) directSounds[speaker].left.size(), 0.0f);
        std::fill (room.right.begin(), room.right.begin() + (long) directSounds[speaker].right.size(), 0.0f);
        rooms.push_back (room);
    }
    const auto roomReference = directConvolution (rooms, input, active);

    for (const auto corrected : { false, true })
    for (const auto& pattern : callPatterns())
    {
        BinauralConvolutionEngine plain (responses, 64, corrected ? 256 : 0);
        BinauralConvolutionEngine engine (responses, 64, corrected ? 256 : 0, directSounds);
        ASSERT_TRUE (engine.hasDirectSounds());
        ChangingCorrections plainCorrections (5, plain.getDirectSoundTaps()), corrections (5, engine.getDirectSoundTaps());

        if (corrected)
        {
            plain.setDirectSoundSource (&plainCorrections);
            engine.setDirectSoundSource (&corrections);
        }

        auto nextLength = pattern.make();
        std::array<std::vector<float>, 2> plainEars, ears, directEars;
        for (auto* buffers : { &plainEars, &ears, &directEars })
            for (auto& ear : *buffers)
                ear.assign ((size_t) length, 0.0f);

        std::vector<bool> asked ((size_t) length, false);
        std::vector<const float*> channels (input.size());
        int call = 0;

        for (int done = 0; done < length; ++call)
        {
            const auto count = std::min (nextLength(), length - done);
            const auto ask = (call / 3) % 2 == 1;

            for (size_t speaker = 0; speaker < input.size(); ++speaker)
                channels[speaker] = input[speaker].data() + done;

            plain.process (channels.data(), 5, plainEars[0].data() + done, plainEars[1].data() + done, count);
            engine.process (channels.data(), 5, ears[0].data() + done, ears[1].data() + done, count,
                            ask ? directEars[0].data() + done : nullptr, ask ? directEars[1].data() + done : nullptr);
            std::fill (asked.begin() + done, asked.begin() + done + count, ask);
            done += count;
        }

        const auto what = std::string (corrected ? "corrected, " : "") + pattern.name;

        // The whole render does not change for being able to give the direct sounds apart.
        EXPECT_EQ (ears[0], plainEars[0]) << what;
        EXPECT_EQ (ears[1], plainEars[1]) << what;

        if (! corrected)
        {
            EXPECT_LT (relativeError (ears, wholeReference), 1.0e-5) << what;
        }

        // Wherever they were asked for, the direct sounds; with corrections, which change both
        // alike, what the whole has beyond them is still the rooms alone.
        double peak = 0.0, error = 0.0;

        for (int ear = 0; ear < 2; ++ear)
            for (size_t i = 0; i < (size_t) length; ++i)
            {
                const auto& reference = corrected ? roomReference[(size_t) ear] : directReference[(size_t) ear];
                peak = std::max (peak, std::abs (reference[i]));

                if (! asked[i])
                    continue;

                const auto rendered = corrected ? (double) ears[(size_t) ear][i] - directEars[(size_t) ear][i] : (double) directEars[(size_t) ear][i];
                error = std::max (error, std::abs (rendered - reference[i]));
            }

        EXPECT_LT (error / peak, 2.0e-5) << what;
    }
}

TEST (BinauralConvolutionEngine, PartitionPlansMeetTheirDeadlines)
{
    for (const auto head : { 16, 32, 64, 128 })
        for (const auto length : { 1, 40, 64, 65, 500, 1365, 2100, 7526, 8192, 16384, 32768, 65536 })
        {
            const auto plan = PartitionPlan::forResponse (length, head);
            ASSERT_FALSE (plan.levels.empty());
            EXPECT_EQ (plan.levels.front().blockSize, head);
            EXPECT_EQ (plan.levels.front().firstTap, 0);
            EXPECT_GE (plan.levels.back().endTap(), length);

            for (size_t k = 1; k < plan.levels.size(); ++k)
            {
                const auto& level = plan.levels[k];
                EXPECT_EQ (level.firstTap, plan.levels[k - 1].endTap()) << "levels leave no gap";
                EXPECT_GE (level.firstTap, 2 * level.blockSize - head) << "level " << k << " of " << length << " taps";
                EXPECT_EQ (level.blockSize % head, 0);
            }
        }

    // The responses at 48 kHz: few partitions where 128 uniform ones would be needed.
    EXPECT_EQ (PartitionPlan::forResponse (8192, 64).getNumPartitions(), 20);
    EXPECT_EQ (PartitionPlan::forResponse (8192, 512).getNumPartitions(), 10);

    // Heads follow whole blocks up to 512; a maximum beyond any interface's buffer gets 64.
    for (const auto& [declared, head] : { std::pair { 1, 64 }, { 64, 64 }, { 100, 64 }, { 128, 128 }, { 480, 256 },
                                          { 512, 512 }, { 1024, 512 }, { 1025, 64 }, { 8192, 64 } })
        EXPECT_EQ (headSizeForBlocksOf (declared), head) << declared;
}

TEST (SpectralKernels, TheFastestAndTheBaselineAgreeWithPlainArithmetic)
{
    constexpr int planeSize = 40, numPartitions = 5;
    std::mt19937 random (1);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const auto fill = [&] (AlignedFloats& floats) { std::generate (floats.data(), floats.data() + floats.size(), [&] { return uniform (random); }); };

    // Vector loads want aligned planes.
    AlignedFloats spectra (numPartitions * 2 * planeSize), responses (numPartitions * 4 * planeSize), start (4 * planeSize);
    fill (spectra);
    fill (responses);
    fill (start);

    std::vector<const float*> slots;
    for (int p = 0; p < numPartitions; ++p)
        slots.push_back (spectra.data() + p * 2 * planeSize);

    // Bins 8 to 32 only: the others stay as they were.
    std::vector<float> expected (start.data(), start.data() + start.size());
    for (int p = 0; p < numPartitions; ++p)
        for (int bin = 8; bin < 32; ++bin)
        {
            const auto xr = (double) slots[(size_t) p][bin], xi = (double) slots[(size_t) p][planeSize + bin];
            const auto* h = responses.data() + p * 4 * planeSize;

            for (int ear = 0; ear < 2; ++ear)
            {
                const auto hr = (double) h[2 * ear * planeSize + bin], hi = (double) h[(2 * ear + 1) * planeSize + bin];
                expected[(size_t) (2 * ear * planeSize + bin)] += (float) (xr * hr - xi * hi);
                expected[(size_t) ((2 * ear + 1) * planeSize + bin)] += (float) (xr * hi + xi * hr);
            }
        }

    for (const auto& kernels : { SpectralKernels::forThisProcessor(), SpectralKernels::baseline() })
    {
        AlignedFloats accumulator (start.size());
        std::copy (start.data(), start.data() + start.size(), accumulator.data());
        kernels.multiplyAccumulate (accumulator.data(), slots.data(), responses.data(), numPartitions, planeSize, 8, 32);

        for (size_t i = 0; i < start.size(); ++i)
            EXPECT_NEAR (accumulator.data()[i], expected[i], 1.0e-5f) << kernels.name << " at " << i;
    }
}

} // namespace velnor

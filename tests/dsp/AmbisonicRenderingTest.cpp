// Ambisonic scenes rendered through the measured room. The scenes are encoded here, with the
// real spherical harmonics written out by hand (ACN order, SN3D), and the references are the
// 22.2 layout's own speakers rendered by the same chain, measured with a simple model of the
// interaural cues: the lag of the ears' cross-correlation below 1.5 kHz, and their level
// difference between 1 and 8 kHz, over the direct sound.

#include "dsp/MainChain.h"
#include "parameters/ParameterIDs.h"
#include "support/TestOwner.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <complex>
#include <tuple>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double pi = 3.14159265358979323846;
    constexpr int renderLength = 4800;

    struct Vec
    {
        double x, y, z;
    };

    Vec directionOf (double azimuthDegrees, double elevationDegrees)
    {
        const auto az = azimuthDegrees * pi / 180.0, el = elevationDegrees * pi / 180.0;
        return { std::cos (el) * std::cos (az), std::cos (el) * std::sin (az), std::sin (el) };
    }

    /** The ACN/SN3D harmonics of a unit vector up to the third order, written out. */
    std::vector<double> encode (const Vec& d, int order)
    {
        const auto x = d.x, y = d.y, z = d.z;
        const auto s3 = std::sqrt (3.0), s58 = std::sqrt (5.0 / 8.0), s15 = std::sqrt (15.0), s38 = std::sqrt (3.0 / 8.0);
        const std::vector<double> all {
            1.0,
            y, z, x,
            s3 * x * y, s3 * y * z, 0.5 * (3.0 * z * z - 1.0), s3 * x * z, 0.5 * s3 * (x * x - y * y),
            s58 * y * (3.0 * x * x - y * y), s15 * x * y * z, s38 * y * (5.0 * z * z - 1.0), 0.5 * z * (5.0 * z * z - 3.0),
            s38 * x * (5.0 * z * z - 1.0), 0.5 * s15 * z * (x * x - y * y), s58 * x * (x * x - 3.0 * y * y)
        };
        return { all.begin(), all.begin() + (order + 1) * (order + 1) };
    }

    /** A head held or turned by the test. */
    class TestHead final : public HeadTrackingInput
    {
    public:
        bool isEnabled() const noexcept override { return true; }
        Rotation getOrientation() const noexcept override
        {
            return Rotation::fromYawPitchRoll (yaw.load(), pitch.load(), roll.load());
        }

        std::atomic<double> yaw { 0.0 }, pitch { 0.0 }, roll { 0.0 };
    };

    /** An impulse (or any mono signal) as a plane wave of this order from a direction. */
    juce::AudioBuffer<float> planeWave (const std::vector<double>& gains, const float* signal, int length)
    {
        juce::AudioBuffer<float> scene ((int) gains.size(), length);

        for (int channel = 0; channel < scene.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
                scene.setSample (channel, i, (float) gains[(size_t) channel] * signal[i]);

        return scene;
    }

    juce::AudioBuffer<float> impulseWave (const std::vector<double>& gains)
    {
        std::vector<float> impulse (renderLength, 0.0f);
        impulse[0] = 1.0f;
        return planeWave (gains, impulse.data(), renderLength);
    }

    std::vector<double> lowPass (const float* samples, int length, double cutoff)
    {
        // A windowed sinc, applied as a plain convolution and its delay taken off.
        constexpr int half = 96;
        std::vector<double> taps (2 * half + 1);

        for (int k = -half; k <= half; ++k)
        {
            const auto x = 2.0 * cutoff / sampleRate;
            const auto sinc = k == 0 ? x : std::sin (pi * x * k) / (pi * k);
            taps[(size_t) (k + half)] = sinc * (0.54 + 0.46 * std::cos (pi * k / half));
        }

        std::vector<double> out ((size_t) length, 0.0);

        for (int i = 0; i < length; ++i)
            for (int k = -half; k <= half; ++k)
                if (i - k >= 0 && i - k < length)
                    out[(size_t) i] += taps[(size_t) (k + half)] * samples[i - k];

        return out;
    }

    double bandEnergy (const float* samples, int start, int length, double low, double high)
    {
        constexpr int transform = 2048;
        double energy = 0.0;

        for (int bin = (int) std::ceil (low * transform / sampleRate); bin <= (int) (high * transform / sampleRate); ++bin)
        {
            std::complex<double> sum;
            for (int i = 0; i < length; ++i)
                sum += (double) samples[start + i] * std::polar (1.0, -2.0 * pi * bin * i / transform);
            energy += std::norm (sum);
        }

        return energy;
    }

    double levelOf (const juce::AudioBuffer<float>& ears)
    {
        double energy = 0.0;

        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < ears.getNumSamples(); ++i)
                energy += (double) ears.getSample (ear, i) * ears.getSample (ear, i);

        return 10.0 * std::log10 (energy);
    }

    struct Cues
    {
        double itdMicroseconds; // positive when the left ear leads
        double ildDb;           // left over right, 1 to 8 kHz
    };

    /** The cues of the direct sound: from 0.5 ms before the first arrival at either ear to
        2.5 ms after it. */
    Cues cuesOf (const juce::AudioBuffer<float>& ears)
    {
        const auto onset = std::min (test::onsetOf (ears.getReadPointer (0), renderLength),
                                     test::onsetOf (ears.getReadPointer (1), renderLength));
        const auto start = std::max (0, (int) onset - 24), length = 144;

        const auto left = lowPass (ears.getReadPointer (0), renderLength, 1500.0);
        const auto right = lowPass (ears.getReadPointer (1), renderLength, 1500.0);
        const auto correlation = [&] (int lag)
        {
            double sum = 0.0;
            for (int i = start; i < start + length; ++i)
                if (i + lag >= 0 && i + lag < renderLength)
                    sum += left[(size_t) i] * right[(size_t) (i + lag)];
            return sum;
        };

        constexpr int maxLag = 48;
        auto best = -maxLag;
        for (int lag = -maxLag; lag <= maxLag; ++lag)
            if (correlation (lag) > correlation (best))
                best = lag;

        const auto before = correlation (best - 1), at = correlation (best), after = correlation (best + 1);
        const auto denominator = before - 2.0 * at + after;
        const auto lag = best + (denominator != 0.0 ? 0.5 * (before - after) / denominator : 0.0);

        return { 1.0e6 * lag / sampleRate,
                 10.0 * std::log10 (bandEnergy (ears.getReadPointer (0), start, length, 1000.0, 8000.0)
                                    / bandEnergy (ears.getReadPointer (1), start, length, 1000.0, 8000.0)) };
    }
} // namespace

class AmbisonicRendering : public ::testing::Test
{
protected:
    std::unique_ptr<MainChain> makeChain (SpeakerLayoutID layout, const HeadTrackingInput* head = nullptr,
                                          AmbisonicNormalisation normalisation = AmbisonicNormalisation::sn3d, int blockSize = 480,
                                          std::shared_ptr<const HeadTrackingSet> listenersSet = nullptr)
    {
        auto controls = owner.controls();
        controls.headTracking = head;
        controls.listenersSet = std::move (listenersSet);
        normalisations.push_back (std::make_unique<std::atomic<int>> ((int) normalisation));
        controls.ambisonicNormalisation = normalisations.back().get();
        return std::make_unique<MainChain> (layout, controls, sampleRate, blockSize, 24);
    }

    static juce::AudioBuffer<float> render (MainChain& chain, const juce::AudioBuffer<float>& input, int blockSize = 480,
                                            const std::function<void()>& beforeBlock = {})
    {
        chain.reset();
        auto ears = test::renderBlocks (input, blockSize, 24, [&] (auto& block)
        {
            if (beforeBlock)
                beforeBlock();
            chain.process (block);
        });
        ears.setSize (2, ears.getNumSamples(), true);
        return ears;
    }

    /** Each full-range speaker of 22.2 with its direction and its own rendering's cues. */
    struct Speaker
    {
        juce::String label;
        double azimuth, elevation;
        Cues cues;
        double levelDb; // both ears' energy
    };

    static const std::vector<Speaker>& speakers()
    {
        static const auto list = []
        {
            test::TestOwner referenceOwner;
            MainChain chain (SpeakerLayoutID::surround222, referenceOwner.controls(), sampleRate, 480, 24);
            const auto& layout = findLayout (SpeakerLayoutID::surround222);
            std::vector<Speaker> result;

            for (int index = 0; index < (int) layout.speakers.size(); ++index)
            {
                const auto& speaker = layout.speakers[(size_t) index];

                if (speaker.isLfe != 0)
                    continue;

                const auto ears = render (chain, test::makeImpulse (24, renderLength, index));
                result.push_back ({ speaker.label, speaker.azimuth, speaker.elevation, cuesOf (ears), levelOf (ears) });
            }

            return result;
        }();

        return list;
    }

    test::TestOwner owner;
    std::vector<std::unique_ptr<std::atomic<int>>> normalisations;
};

TEST_F (AmbisonicRendering, PlaneWavesAtTheSpeakersComeCloseToTheSpeakersCues)
{
    // A plane wave from a speaker's direction, against that speaker alone. A decoder of order
    // N spreads the wave's energy over the speakers within about 137.9° / (N + 1.51) of it
    // (max-rE), so the neighbours' cues mix in: most of all into the lateral speakers' level
    // differences, which any neighbour nearer the median plane lowers; the direct sounds' fit
    // takes most of that back. The bounds are the design's measured errors (worst and mean
    // over the 22 speakers: third order 92 µs and 3.9 dB, 17 µs and 1.2 dB; second 189 µs and
    // 3.9 dB, 42 µs and 1.3 dB; first 294 µs and 4.2 dB, 70 µs and 1.3 dB) with a little
    // room, so that a fault of the encoding, the conventions, the decoder's geometry, its
    // bands or the fit shows at once.
    struct Case { SpeakerLayoutID layout; int order; double worstItd, worstIld, meanItd, meanIld; };

    for (const auto& c : { Case { SpeakerLayoutID::ambisonic3, 3, 105.0, 4.4, 25.0, 1.5 },
                           Case { SpeakerLayoutID::ambisonic2, 2, 210.0, 4.4, 50.0, 1.6 },
                           Case { SpeakerLayoutID::ambisonic1, 1, 320.0, 4.7, 80.0, 1.6 } })
    {
        auto chain = makeChain (c.layout);
        double sumItd = 0.0, sumIld = 0.0;

        for (const auto& speaker : speakers())
        {
            const auto cues = cuesOf (render (*chain, impulseWave (encode (directionOf (speaker.azimuth, speaker.elevation), c.order))));
            const auto itdError = cues.itdMicroseconds - speaker.cues.itdMicroseconds;
            const auto ildError = cues.ildDb - speaker.cues.ildDb;
            std::printf ("order %d %-8s ITD %7.1f us (speaker %7.1f, %+6.1f)  ILD %6.2f dB (speaker %6.2f, %+5.2f)\n", c.order,
                         speaker.label.toRawUTF8(), cues.itdMicroseconds, speaker.cues.itdMicroseconds, itdError,
                         cues.ildDb, speaker.cues.ildDb, ildError);

            EXPECT_LT (std::abs (itdError), c.worstItd) << "order " << c.order << " " << speaker.label;
            EXPECT_LT (std::abs (ildError), c.worstIld) << "order " << c.order << " " << speaker.label;

            if (std::abs (speaker.cues.itdMicroseconds) > 100.0)
            {
                EXPECT_GT (cues.itdMicroseconds * speaker.cues.itdMicroseconds, 0.0) << "the wrong side: " << speaker.label;
            }
            sumItd += std::abs (itdError);
            sumIld += std::abs (ildError);
        }

        const auto count = (double) speakers().size();
        EXPECT_LT (sumItd / count, c.meanItd) << "order " << c.order;
        EXPECT_LT (sumIld / count, c.meanIld) << "order " << c.order;
        std::printf ("order %d: mean error %.1f us, %.2f dB\n", c.order, sumItd / count, sumIld / count);
    }
}

TEST_F (AmbisonicRendering, APlaneWaveGoingRoundTheHorizonKeepsItsLoudness)
{
    // The decoder's part: the energy the wave puts into the virtual speakers, which is what
    // panning between them must keep. The ears' part follows the head: a lateral source is
    // louder in its near ear than a frontal one in both (the room's own speakers on the ring
    // differ by more than 4 dB), so the rendering is held to move smoothly, with no step of
    // more than a fraction of a decibel from one position to the next, and to span less than
    // the ring's own speakers do.
    const VirtualSpeakerFeeds decoder (VirtualSpeakers::of (findLayout (ambisonicDecodingLayout), 3));
    juce::AudioBuffer<float> feeds (24, 1);
    auto chain = makeChain (SpeakerLayoutID::ambisonic3);
    std::vector<double> decoded, rendered;

    for (int azimuth = -180; azimuth <= 180; azimuth += 5)
    {
        const auto wave = encode (directionOf (azimuth, 0.0), 3);
        const auto scene = planeWave (wave, std::vector<float> { 1.0f }.data(), 1);
        decoder.process (scene, feeds, 1);

        double energy = 0.0;
        for (int feed = 0; feed < feeds.getNumChannels(); ++feed)
            energy += (double) feeds.getSample (feed, 0) * feeds.getSample (feed, 0);

        decoded.push_back (10.0 * std::log10 (energy));
        rendered.push_back (levelOf (render (*chain, impulseWave (wave))));
    }

    const auto [lowest, highest] = std::minmax_element (decoded.begin(), decoded.end());
    const auto middle = 0.5 * (*lowest + *highest);
    std::printf ("decoded energy from %.2f to %.2f dB: +-%.2f dB\n", *lowest, *highest, 0.5 * (*highest - *lowest));
    EXPECT_LT (*highest - middle, 1.0);
    EXPECT_LT (middle - *lowest, 1.0);
    EXPECT_NEAR (middle, 0.0, 1.0) << "a plane wave carries about one speaker's energy";

    double largestStep = 0.0;
    for (size_t i = 1; i < rendered.size(); ++i)
        largestStep = std::max (largestStep, std::abs (rendered[i] - rendered[i - 1]));

    // Where a ring speaker stands, the wave is about as loud as the speaker.
    double levelAgainstSpeakers = 0.0;
    int ringSpeakers = 0;

    for (const auto& speaker : speakers())
    {
        if (speaker.elevation != 0.0)
            continue;

        const auto index = (size_t) std::lround ((speaker.azimuth + 180.0) / 5.0);
        levelAgainstSpeakers += rendered[index] - speaker.levelDb;
        ++ringSpeakers;
    }

    levelAgainstSpeakers /= ringSpeakers;
    std::printf ("rendered against the ring's speakers: %+.2f dB on average\n", levelAgainstSpeakers);
    EXPECT_NEAR (levelAgainstSpeakers, 0.0, 2.0);

    const auto [quietest, loudest] = std::minmax_element (rendered.begin(), rendered.end());
    std::printf ("rendered from %.2f to %.2f dB, largest 5-degree step %.2f dB\n", *quietest, *loudest, largestStep);
    EXPECT_LT (largestStep, 0.5);

    // The ring's own speakers span more than the wave does.
    double ringLowest = 1.0e9, ringHighest = -1.0e9;
    for (const auto& speaker : speakers())
        if (speaker.elevation == 0.0)
        {
            ringLowest = std::min (ringLowest, speaker.levelDb);
            ringHighest = std::max (ringHighest, speaker.levelDb);
        }

    std::printf ("the ring's speakers from %.2f to %.2f dB\n", ringLowest, ringHighest);
    EXPECT_LT (*loudest - *quietest, ringHighest - ringLowest);
}

TEST_F (AmbisonicRendering, ATurnedHeadHearsTheSceneTurnedTheOtherWay)
{
    // Positive yaw turns the head left, positive pitch looks up, positive roll tilts the head
    // towards the right shoulder (and so lifts the left ear). Each case's wave lies where the
    // turned head faces (or, for roll, on its left ear's axis), so it must render as the wave
    // straight ahead (or at the left ear) with the head still.
    struct Case { const char* name; double yaw, pitch, roll, azimuth, elevation, stillAzimuth, stillElevation; };

    const Case cases[] = {
        { "yaw +30", 30.0, 0.0, 0.0, 30.0, 0.0, 0.0, 0.0 },
        { "yaw -90", -90.0, 0.0, 0.0, -90.0, 0.0, 0.0, 0.0 },
        { "pitch +30", 0.0, 30.0, 0.0, 0.0, 30.0, 0.0, 0.0 },
        { "roll +30", 0.0, 0.0, 30.0, 90.0, 30.0, 90.0, 0.0 },
        { "yaw +30, wave at 60", 30.0, 0.0, 0.0, 60.0, 0.0, 30.0, 0.0 },
    };

    TestHead head;
    auto turned = makeChain (SpeakerLayoutID::ambisonic3, &head);
    auto still = makeChain (SpeakerLayoutID::ambisonic3);

    for (const auto& c : cases)
    {
        head.yaw = c.yaw;
        head.pitch = c.pitch;
        head.roll = c.roll;

        const auto heard = render (*turned, impulseWave (encode (directionOf (c.azimuth, c.elevation), 3)));
        const auto expected = render (*still, impulseWave (encode (directionOf (c.stillAzimuth, c.stillElevation), 3)));
        const auto heardCues = cuesOf (heard), expectedCues = cuesOf (expected);

        EXPECT_NEAR (heardCues.itdMicroseconds, expectedCues.itdMicroseconds, 60.0) << c.name;
        EXPECT_NEAR (heardCues.ildDb, expectedCues.ildDb, 2.0) << c.name;

        // The rotation is exact: the renders agree to the rounding of single precision.
        const auto peak = expected.getMagnitude (0, renderLength);
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT (test::maxAbsDifference (heard.getReadPointer (ear), expected.getReadPointer (ear), renderLength), 1.0e-4f * peak)
                << c.name << ", ear " << ear;
    }
}

TEST_F (AmbisonicRendering, ALowSineStaysALowSineWhileTheHeadTurns)
{
    // A 200 Hz plane wave from the front, the head turning at 180 degrees a second while it nods
    // and tilts: a switched matrix would be broadband, a smooth rotation keeps everything above
    // 2 kHz at least 60 dB under the output.
    for (const auto blockSize : { 64, 512 })
    {
        TestHead head;
        auto chain = makeChain (SpeakerLayoutID::ambisonic3, &head, AmbisonicNormalisation::sn3d, blockSize);

        const int length = 2 * 48000;
        const auto sine = test::makeSine (1, length, 200.0, sampleRate, 0.5f);
        const auto scene = planeWave (encode (directionOf (0.0, 0.0), 3), sine.getReadPointer (0), length);
        int start = 0;

        const auto output = render (*chain, scene, blockSize, [&]
        {
            const auto seconds = start / sampleRate;
            head.yaw = std::fmod (180.0 * seconds + 180.0, 360.0) - 180.0;
            head.pitch = 10.0 * std::sin (2.0 * pi * 0.7 * seconds);
            head.roll = 8.0 * std::sin (2.0 * pi * 0.45 * seconds);
            start += blockSize;
        });

        const int analysed = 32768;

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto ratioDb = test::powerAboveDb (output.getReadPointer (ear) + length - analysed, analysed, sampleRate, 2000.0);
            std::printf ("blocks of %d, ear %d: above 2 kHz %.1f dB under the output\n", blockSize, ear, -ratioDb);
            EXPECT_LT (ratioDb, -60.0) << "blocks of " << blockSize << ", ear " << ear;
        }
    }
}

TEST_F (AmbisonicRendering, FumaAndN3dInputsRenderTheSameSceneAsSn3d)
{
    // The same waves in the other conventions, converted here: N3D scales order n by √(2n + 1);
    // FuMa (first order) is W X Y Z with W at 1/√2.
    struct Case { SpeakerLayoutID layout; int order; AmbisonicNormalisation normalisation; const char* name; };

    const Case cases[] = {
        { SpeakerLayoutID::ambisonic1, 1, AmbisonicNormalisation::fuma, "FuMa" },
        { SpeakerLayoutID::ambisonic1, 1, AmbisonicNormalisation::n3d, "N3D, first order" },
        { SpeakerLayoutID::ambisonic3, 3, AmbisonicNormalisation::n3d, "N3D, third order" },
    };

    for (const auto& c : cases)
    {
        auto reference = makeChain (c.layout);
        auto converted = makeChain (c.layout, nullptr, c.normalisation);

        for (const auto& [azimuth, elevation] : { std::pair { 40.0, 10.0 }, std::pair { -120.0, -30.0 }, std::pair { 0.0, 80.0 } })
        {
            const auto sn3d = encode (directionOf (azimuth, elevation), c.order);
            auto other = sn3d;

            if (c.normalisation == AmbisonicNormalisation::fuma)
                other = { sn3d[0] / std::sqrt (2.0), sn3d[3], sn3d[1], sn3d[2] };
            else
                for (size_t channel = 0; channel < other.size(); ++channel)
                    other[channel] *= std::sqrt (2.0 * std::floor (std::sqrt ((double) channel)) + 1.0);

            const auto expected = render (*reference, impulseWave (sn3d));
            const auto heard = render (*converted, impulseWave (other));
            const auto peak = expected.getMagnitude (0, renderLength);

            for (int ear = 0; ear < 2; ++ear)
                EXPECT_LT (test::maxAbsDifference (heard.getReadPointer (ear), expected.getReadPointer (ear), renderLength), 1.0e-5f * peak)
                    << c.name << " at " << azimuth << ", " << elevation;
        }
    }
}

TEST_F (AmbisonicRendering, TheScenesResponsesRenderWhatTheVirtualSpeakersFeedsRender)
{
    // The chain renders the scene's channels through responses that fold the decoding in; with
    // a listener's own set it decodes into the 22.2 speakers' feeds and renders those. With the
    // same direct sounds on both sides (the built-in set as "the listener's"), the two agree.
    // Tracking stays off, so the set only replaces every direct sound by the built-in one.
    const auto set = std::make_shared<const HeadTrackingSet> (HeadTrackingSet::embedded (sampleRate));
    auto folded = makeChain (SpeakerLayoutID::ambisonic3);
    auto throughFeeds = makeChain (SpeakerLayoutID::ambisonic3, nullptr, AmbisonicNormalisation::sn3d, 480, set);

    test::TestOwner referenceOwner;
    auto controls = referenceOwner.controls();
    controls.listenersSet = set;
    MainChain speakers (SpeakerLayoutID::surround222, controls, sampleRate, 480, 24);

    const auto wave = encode (directionOf (-70.0, 20.0), 3);
    const auto viaFeeds = render (*throughFeeds, impulseWave (wave));
    const auto viaScene = render (*folded, impulseWave (wave));

    // The feeds' path against the speakers rendered one by one with the decoding gains.
    const auto decoder = VirtualSpeakers::of (findLayout (ambisonicDecodingLayout), 3);
    juce::AudioBuffer<float> speakerInput (24, renderLength);
    speakerInput.clear();

    for (int speaker = 0; speaker < decoder.decoder.numSpeakers; ++speaker)
    {
        double gain = 0.0;
        for (size_t channel = 0; channel < wave.size(); ++channel)
            gain += decoder.decoder.gain (speaker, (int) channel) * wave[channel];
        speakerInput.setSample (decoder.channels[(size_t) speaker], 0, (float) gain);
    }

    const auto expected = render (speakers, speakerInput);
    const auto peak = expected.getMagnitude (0, renderLength);
    ASSERT_GT (peak, 1.0e-3f);

    for (int ear = 0; ear < 2; ++ear)
    {
        EXPECT_LT (test::maxAbsDifference (viaFeeds.getReadPointer (ear), expected.getReadPointer (ear), renderLength), 1.0e-5f * peak);

        // The folded responses carry the built-in direct sounds as measured, not the set's
        // modelled ones: the same wave, a close but not an identical rendering.
        EXPECT_GT (viaScene.getRMSLevel (ear, 0, renderLength), 0.8f * expected.getRMSLevel (ear, 0, renderLength));
        EXPECT_LT (viaScene.getRMSLevel (ear, 0, renderLength), 1.25f * expected.getRMSLevel (ear, 0, renderLength));
    }

    // A wave from the right is louder in the right ear either way.
    EXPECT_GT (viaScene.getRMSLevel (1, 0, renderLength), viaScene.getRMSLevel (0, 0, renderLength));
    EXPECT_GT (viaFeeds.getRMSLevel (1, 0, renderLength), viaFeeds.getRMSLevel (0, 0, renderLength));
}

TEST_F (AmbisonicRendering, SwitchedOffTheSceneLeavesAsAPairOfCardioidsFacingLeftAndRight)
{
    // Tarn Off passes the first two channels of what the renderer renders; for a scene those
    // are the coincident pair (W ± Y) / 2, which a wave from the left puts wholly in the left
    // channel and one from the front in both at half level.
    owner.setParameterValue (ParameterIDs::tarnOn, 0.0f);
    auto chain = makeChain (SpeakerLayoutID::ambisonic1);

    for (const auto& [azimuth, left, right] : { std::tuple { 90.0, 1.0f, 0.0f }, std::tuple { 0.0, 0.5f, 0.5f }, std::tuple { -90.0, 0.0f, 1.0f } })
    {
        const auto ears = render (*chain, impulseWave (encode (directionOf (azimuth, 0.0), 1)));
        EXPECT_NEAR (ears.getSample (0, 0), left, 1.0e-6f) << azimuth;
        EXPECT_NEAR (ears.getSample (1, 0), right, 1.0e-6f) << azimuth;
        EXPECT_EQ (ears.getMagnitude (0, 1, renderLength - 1), 0.0f);
    }
}

} // namespace velnor

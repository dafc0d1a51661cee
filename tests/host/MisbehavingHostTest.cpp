// Hosts that do what they should not, through the VST 3 interfaces: processing before
// activation, activating twice, blocks of 0 samples or of ragged sizes, any sample rate
// from 8 kHz to 384 kHz, NaN and infinity in the input, restoring states while audio runs, and
// deleting an instance while work for it is still pending.

#include "Vst3TestHost.h"

#include "layouts/SpeakerLayoutCatalogue.h"
#include "support/TestUtilities.h"

#include <atomic>
#include <complex>
#include <thread>

namespace velnor::vst3test
{
namespace
{
    bool isSane (const juce::AudioBuffer<float>& buffer, int numSamples, float limit = 2.0f)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < numSamples; ++i)
                if (const auto x = buffer.getSample (channel, i); ! std::isfinite (x) || std::abs (x) > limit)
                    return false;

        return true;
    }

    /** Plays signals through an active instance block by block and collects the ear signals. */
    class Player
    {
    public:
        Player (Instance& instanceToPlay, int numInputs, int blockSizeToUse)
            : instance (instanceToPlay), blockSize (blockSizeToUse), buffers (numInputs, 2, blockSizeToUse)
        {
        }

        /** The ears' response to a unit impulse on one input channel at the start of a block;
            `length` is rounded up to whole blocks so that every probe meets the same alignment. */
        juce::AudioBuffer<float> impulseResponse (int channel, int length)
        {
            const auto numBlocks = (length + blockSize - 1) / blockSize;
            juce::AudioBuffer<float> response (2, numBlocks * blockSize);

            for (int block = 0; block < numBlocks; ++block)
            {
                buffers.input.clear();
                if (block == 0)
                    buffers.input.setSample (channel, 0, 1.0f);

                if (instance.process (buffers, blockSize) != kResultOk)
                    ADD_FAILURE() << "process failed";

                for (int ear = 0; ear < 2; ++ear)
                    response.copyFrom (ear, block * blockSize, buffers.output, ear, 0, blockSize);
            }

            return response;
        }

        /** Probes until two impulse responses in a row agree and sound in both ears: the chain
            is built and every fade is over. Returns the last response, or an empty buffer on timeout. */
        juce::AudioBuffer<float> settle (int channel, int length, int timeoutMs = 30000)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            auto previous = impulseResponse (channel, length);

            while (juce::Time::getMillisecondCounter() < deadline)
            {
                auto current = impulseResponse (channel, length);

                // Both ears: a chain of another bus layout passes the input through unrendered.
                const auto rendered = current.getMagnitude (0, 0, current.getNumSamples()) > 1.0e-3f
                                      && current.getMagnitude (1, 0, current.getNumSamples()) > 1.0e-3f;

                if (rendered && maxDifference (current, previous) < 1.0e-6f)
                    return current;

                previous = std::move (current);
                juce::Thread::sleep (5);
            }

            return {};
        }

        void playSilence (int numSamples)
        {
            for (int done = 0; done < numSamples; done += blockSize)
            {
                buffers.input.clear();
                instance.process (buffers, blockSize);
            }
        }

        static float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
        {
            if (a.getNumSamples() != b.getNumSamples())
                return std::numeric_limits<float>::infinity();

            float difference = 0.0f;
            for (int ear = 0; ear < 2; ++ear)
                for (int i = 0; i < a.getNumSamples(); ++i)
                    difference = std::max (difference, std::abs (a.getSample (ear, i) - b.getSample (ear, i)));

            return difference;
        }

        Instance& instance;
        const int blockSize;
        AudioBuffers buffers;
    };

    /** How much later the right ear hears than the left, in ms: the lag of the largest
        cross-correlation within ±1.5 ms. */
    double interauralDelayMs (const juce::AudioBuffer<float>& response, double sampleRate)
    {
        const auto maxLag = (int) std::ceil (0.0015 * sampleRate);
        const auto* left = response.getReadPointer (0);
        const auto* right = response.getReadPointer (1);
        const auto n = response.getNumSamples();
        double best = -1.0;
        int bestLag = 0;

        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            double sum = 0.0;
            for (int i = std::max (0, -lag); i < std::min (n, n - lag); ++i)
                sum += (double) left[i] * right[i + lag];

            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }

        return 1000.0 * bestLag / sampleRate;
    }

    /** The left ear's gain at one frequency, in dB, from its impulse response. */
    double gainAtDb (const juce::AudioBuffer<float>& response, double frequency, double sampleRate)
    {
        std::complex<double> sum;
        for (int i = 0; i < response.getNumSamples(); ++i)
            sum += (double) response.getSample (0, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

        return juce::Decibels::gainToDecibels (std::abs (sum), -200.0);
    }

    /** Longer than every response at any rate (they last 0.17 s). */
    int probeLength (double sampleRate) { return (int) (0.25 * sampleRate); }
} // namespace

TEST_F (RawVst3HostTest, ProcessBeforeActivationAndActivatingTwiceAreHarmless)
{
    ASSERT_EQ (plugin->setInputArrangement (SpeakerArr::kStereo), kResultTrue);

    // Before any setup: whatever the wrapper does, nothing may crash or come out broken.
    AudioBuffers early (2, 2, 512);
    early.input.setSample (0, 0, 1.0f);
    plugin->process (early, 512);
    EXPECT_TRUE (isSane (early.output, 512));

    ASSERT_EQ (plugin->start (44100.0, 512), kResultOk);
    ASSERT_EQ (plugin->start (48000.0, 512), kResultOk);

    Player player (*plugin, 2, 512);
    const auto response = player.settle (0, probeLength (48000.0));
    ASSERT_GT (response.getNumSamples(), 0) << "never settled";

    // It plays at the rate of the second activation: the left speaker reaches the left ear
    // about a quarter of a millisecond before the right.
    EXPECT_NEAR (interauralDelayMs (response, 48000.0), 0.25, 0.06);
}

TEST_F (RawVst3HostTest, EmptyAndRaggedBlocks)
{
    ASSERT_EQ (plugin->setInputArrangement (SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ (plugin->start (48000.0, 512), kResultOk);

    Player player (*plugin, 2, 512);
    ASSERT_GT (player.settle (0, probeLength (48000.0)).getNumSamples(), 0);

    AudioBuffers buffers (2, 2, 512);
    juce::Random random (11);
    const int sizes[] = { 0, 1, 7, 0, 512, 100, 511, 3, 0, 256 };

    for (int block = 0; block < 200; ++block)
    {
        const auto numSamples = sizes[(size_t) block % std::size (sizes)];

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                buffers.input.setSample (channel, i, 0.5f * (random.nextFloat() - 0.5f));

        EXPECT_EQ (plugin->process (buffers, numSamples), kResultOk);
        EXPECT_TRUE (isSane (buffers.output, numSamples)) << block;
    }

    // Whole blocks play as before.
    EXPECT_GT (player.settle (0, probeLength (48000.0)).getNumSamples(), 0);
}

TEST_F (RawVst3HostTest, PlaysAtEverySampleRateFrom8To384kHz)
{
    ASSERT_EQ (plugin->setInputArrangement (SpeakerArr::kStereo), kResultTrue);

    // The responses are made at one rate and resampled to the host's: the delay between the
    // ears and the level at low frequencies must come out the same at every rate (measured:
    // within 0.008 dB of 48 kHz from 22.05 kHz up). Below that the resampler's low-pass rings
    // for longer before the direct sound than the responses' 1 ms of lead-in, and what would
    // ring before their start is cut: 0.13 and 0.28 dB at 11.025 and 8 kHz.
    struct Measured { double delayMs, gainDb; };
    std::optional<Measured> at48k;

    for (const auto rate : { 48000.0, 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        plugin->processor->setProcessing (false);
        plugin->component->setActive (false);
        ASSERT_EQ (plugin->start (rate, 512), kResultOk) << rate;

        Player player (*plugin, 2, 512);
        const auto response = player.settle (0, probeLength (rate));
        ASSERT_GT (response.getNumSamples(), 0) << "never settled at " << rate;
        EXPECT_TRUE (isSane (response, response.getNumSamples(), 1.0f)) << rate;

        const Measured measured { interauralDelayMs (response, rate), gainAtDb (response, 500.0, rate) };

        if (! at48k.has_value())
            at48k = measured;

        EXPECT_NEAR (measured.delayMs, at48k->delayMs, 1000.0 / rate + 0.03) << rate;
        EXPECT_NEAR (measured.gainDb, at48k->gainDb, rate >= 22050.0 ? 0.02 : 0.35) << rate;
    }
}

TEST_F (RawVst3HostTest, NanAndInfinityInTheInputLeaveNoTrace)
{
    ASSERT_EQ (plugin->setInputArrangement (SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ (plugin->start (48000.0, 256), kResultOk);

    Player player (*plugin, 2, 256);
    const auto length = probeLength (48000.0);
    const auto before = player.settle (0, length);
    ASSERT_GT (before.getNumSamples(), 0);

    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::signaling_NaN() };
    juce::Random random (13);

    for (int block = 0; block < 50; ++block)
    {
        auto& input = player.buffers.input;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                input.setSample (channel, i, random.nextInt (8) == 0 ? poison[random.nextInt (4)] : random.nextFloat() - 0.5f);

        plugin->process (player.buffers, 256);
        EXPECT_TRUE (isSane (player.buffers.output, 256)) << block;
    }

    // Once the input is clean and the last of it has died away, an impulse sounds exactly as
    // before: nothing of the poison stayed in the convolutions.
    player.playSilence (length);
    const auto after = player.impulseResponse (0, length);
    EXPECT_LT (Player::maxDifference (before, after), 1.0e-6f);
}

TEST_F (RawVst3HostTest, StatesRestoredWhileAudioRuns)
{
    ASSERT_EQ (plugin->setInputArrangement (juce::getVst3SpeakerArrangement (juce::AudioChannelSet::create5point1())), kResultTrue);
    ASSERT_EQ (plugin->start (48000.0, 256), kResultOk);

    std::atomic<bool> running { true }, broken { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        AudioBuffers buffers (6, 2, 256);
        juce::Random random (17);

        while (running)
        {
            for (int channel = 0; channel < 6; ++channel)
                for (int i = 0; i < 256; ++i)
                    buffers.input.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

            if (plugin->process (buffers, 256) != kResultOk || ! isSane (buffers.output, 256))
                broken = true;

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const SpeakerLayoutID layouts[] = { SpeakerLayoutID::stereo, SpeakerLayoutID::surround51,
                                        SpeakerLayoutID::lcr, SpeakerLayoutID::quadraphonic };
    juce::Random random (19);
    double lastGain = 0.0;

    for (int step = 0; step < 16; ++step)
    {
        lastGain = -30.0 + step;
        EXPECT_EQ (plugin->setState (makeState (toIndex (layouts[step % 4]), lastGain)), kResultOk);
        juce::Thread::sleep (random.nextInt (150));
    }

    // The last restore wins.
    const auto expected = "value=&quot;" + juce::String (lastGain, 1) + "&quot;";
    bool restored = false;
    for (int attempt = 0; attempt < 500 && ! restored; ++attempt)
    {
        juce::Thread::sleep (10);
        restored = plugin->getState().contains (expected);
    }

    running = false;
    audio.join();

    EXPECT_TRUE (restored);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_FALSE (broken.load());
}

TEST_F (RawVst3HostTest, DeletingAnInstanceWithWorkStillPending)
{
    // Each instance gets a state to restore (deferred to the message thread), which switches
    // to a large layout (its chain is built on the message thread); the host deletes it after
    // a varying time, so that some go while the restore is pending and others while the chain
    // is being built.
    const SpeakerLayoutID layouts[] = { SpeakerLayoutID::surround222, SpeakerLayoutID::surround714Tp45 };

    for (const auto delayMs : { 0, 1, 5, 20, 50, 100, 200, 400, 700 })
    {
        auto instance = std::make_unique<Instance> (*module.factory, hostContext);
        ASSERT_TRUE (instance->isComplete());
        ASSERT_EQ (instance->start (48000.0, 256), kResultOk);

        AudioBuffers buffers (24, 2, 256);
        instance->process (buffers, 256);
        instance->setState (makeState (toIndex (layouts[delayMs % 2]), -6.0));
        instance->process (buffers, 256);

        juce::Thread::sleep (delayMs);
        instance.reset();
    }

    // The module still makes working instances.
    plugin->start (48000.0, 256);
    Player player (*plugin, 24, 256);
    EXPECT_GT (player.settle (0, probeLength (48000.0)).getNumSamples(), 0);
}

TEST_F (RawVst3HostTest, ABlockLongerThanDeclaredRendersLikeItsPieces)
{
    // Hosts that send more than they declared get the whole block rendered: the same as the
    // same audio in blocks of the declared size, on a second instance. Running the framework's
    // client unmended, this wrote past the end of its buffers (the sanitizer build runs it).
    Instance other (*module.factory, hostContext);
    ASSERT_TRUE (other.isComplete());

    for (auto* instance : { plugin.get(), &other })
    {
        auto in = juce::getVst3SpeakerArrangement (host::namedChannelSet (6));
        auto out = SpeakerArr::kStereo;
        ASSERT_EQ (instance->processor->setBusArrangements (&in, 1, &out, 1), kResultTrue);
        ASSERT_EQ (instance->setState (makeState (toIndex (SpeakerLayoutID::surround51), 0.0)), kResultOk);
        ASSERT_EQ (instance->start (48000.0, 512), kResultOk);
    }

    test::runMessageLoop (50);
    const auto input = test::makeNoise (6, 3 * 1024, 31);
    AudioBuffers whole (6, 2, 1024), piece (6, 2, 512);

    for (int block = 0; block < 3; ++block)
    {
        for (int channel = 0; channel < 6; ++channel)
            whole.input.copyFrom (channel, 0, input, channel, block * 1024, 1024);

        ASSERT_EQ (plugin->process (whole, 1024), kResultOk);

        for (int half = 0; half < 2; ++half)
        {
            for (int channel = 0; channel < 6; ++channel)
                piece.input.copyFrom (channel, 0, input, channel, block * 1024 + half * 512, 512);

            ASSERT_EQ (other.process (piece, 512), kResultOk);

            for (int ear = 0; ear < 2; ++ear)
                EXPECT_EQ (test::maxAbsDifference (whole.output.getReadPointer (ear) + half * 512, piece.output.getReadPointer (ear), 512), 0.0f)
                    << "block " << block << ", half " << half << ", ear " << ear;
        }

        EXPECT_GT (whole.output.getRMSLevel (0, 512, 512), 0.0f);
    }
}

} // namespace velnor::vst3test

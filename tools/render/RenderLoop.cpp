#include "RenderLoop.h"

#include "HeadMotion.h"
#include "HostedRenderer.h"
#include "Interruption.h"
#include "Loudness.h"
#include "OutputFile.h"
#include "ProgressBar.h"
#include "SpeakerSource.h"
#include "core/EarCeiling.h"

namespace velnor::render
{

namespace
{
    /** Measures and writes the blocks of one pass. What an integer file cannot hold is clipped
        here as the file would clip it, so that the figures are those of the samples written. */
    class MeasuredWriter
    {
    public:
        MeasuredWriter (OutputFile& destination, double sampleRate, juce::int64 expectedFrames, int blockSize)
            : output (destination), loudness (sampleRate), progress (expectedFrames, sampleRate), written (2, blockSize)
        {
        }

        void write (const juce::AudioBuffer<float>& ears, int numFrames)
        {
            const auto& samples = output.clipsAtFullScale() ? clipToFullScale (ears, numFrames) : ears;
            output.write (samples, numFrames);
            result.levels.add (samples, numFrames);
            loudness.add (samples, numFrames);
            result.framesWritten += numFrames;
            progress.update (result.framesWritten);
        }

        RenderResult finish()
        {
            progress.finish();
            result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            result.loudnessLufs = loudness.integratedLufs();
            result.truePeakDb = loudness.truePeakDb();
            return result;
        }

    private:
        const juce::AudioBuffer<float>& clipToFullScale (const juce::AudioBuffer<float>& ears, int numFrames)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto* source = ears.getReadPointer (ear);
                auto* destination = written.getWritePointer (ear);

                for (int i = 0; i < numFrames; ++i)
                {
                    result.clippedOnWriting += std::abs (source[i]) > 1.0f ? 1 : 0;
                    destination[i] = juce::jlimit (-1.0f, 1.0f, source[i]);
                }
            }

            return written;
        }

        OutputFile& output;
        Loudness loudness;
        ProgressBar progress;
        RenderResult result;
        juce::AudioBuffer<float> written;
        double started = juce::Time::getMillisecondCounterHiRes();
    };

    juce::int64 samplesAtCeiling (const juce::AudioBuffer<float>& ears, int numFrames)
    {
        juce::int64 count = 0;

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto* samples = ears.getReadPointer (ear);

            for (int i = 0; i < numFrames; ++i)
                count += std::abs (samples[i]) >= earCeiling ? 1 : 0;
        }

        return count;
    }
} // namespace

RenderResult renderFile (SpeakerSource& input, HostedRenderer& renderer, OutputFile& output, const RenderPass& pass)
{
    const auto blockSize = pass.blockSize;
    const auto moving = pass.headMotion != nullptr && ! pass.headMotion->isStill();
    juce::int64 blockStart = 0, inputFrames = 0, clippedByPlugin = 0;

    const auto expectedFrames = input.getLengthInFrames();
    MeasuredWriter writer (output, input.getSampleRate(), expectedFrames >= 0 ? expectedFrames + pass.tailFrames : -1, blockSize);

    juce::AudioBuffer<float> speakers (input.getNumChannels(), blockSize);
    juce::AudioBuffer<float> ears (2, blockSize);
    auto inputEnded = false;

    for (juce::int64 tailLeft = pass.tailFrames; ! inputEnded || tailLeft > 0;)
    {
        throwIfInterrupted();
        speakers.clear();
        auto numFrames = 0;

        // The plug-in always gets whole blocks; past the end of the input they hold silence.
        if (! inputEnded)
        {
            numFrames = input.read (speakers, blockSize);
            inputFrames += numFrames;
            inputEnded = numFrames < blockSize;
        }

        if (inputEnded)
        {
            const auto fromTail = (int) juce::jmin ((juce::int64) (blockSize - numFrames), tailLeft);
            numFrames += fromTail;
            tailLeft -= fromTail;
        }

        if (moving)
            renderer.setHeadOrientation (pass.headMotion->at ((double) blockStart / input.getSampleRate()));

        renderer.process (speakers, blockSize, ears);
        blockStart += blockSize;

        if (numFrames > 0)
        {
            clippedByPlugin += samplesAtCeiling (ears, numFrames);

            if (pass.gainAfterPlugin != 1.0f)
                ears.applyGain (0, numFrames, pass.gainAfterPlugin);

            writer.write (ears, numFrames);
        }
    }

    auto result = writer.finish();
    result.inputFrames = inputFrames;
    result.clippedByPlugin = clippedByPlugin;
    return result;
}

RenderResult copyScaled (SpeakerSource& rendered, OutputFile& output, float gain, int blockSize)
{
    MeasuredWriter writer (output, rendered.getSampleRate(), rendered.getLengthInFrames(), blockSize);
    juce::AudioBuffer<float> ears (2, blockSize);

    for (;;)
    {
        throwIfInterrupted();
        const auto numFrames = rendered.read (ears, blockSize);
        ears.applyGain (0, numFrames, gain);

        if (numFrames > 0)
            writer.write (ears, numFrames);

        if (numFrames < blockSize)
            break;
    }

    return writer.finish();
}

} // namespace velnor::render

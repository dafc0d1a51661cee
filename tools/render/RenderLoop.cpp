#include "RenderLoop.h"

#include "HeadMotion.h"
#include "HostedRenderer.h"
#include "Interruption.h"
#include "Loudness.h"
#include "OutputFile.h"
#include "ProgressBar.h"
#include "SpeakerSource.h"

namespace velnor::render
{

namespace
{
    /** Measures and writes the blocks of one pass. */
    class MeasuredWriter
    {
    public:
        MeasuredWriter (OutputFile& destination, double sampleRate, juce::int64 expectedFrames)
            : output (destination), loudness (sampleRate), progress (expectedFrames, sampleRate)
        {
        }

        void write (const juce::AudioBuffer<float>& ears, int numFrames)
        {
            output.write (ears, numFrames);
            result.levels.add (ears, numFrames);
            loudness.add (ears, numFrames);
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
        OutputFile& output;
        Loudness loudness;
        ProgressBar progress;
        RenderResult result;
        double started = juce::Time::getMillisecondCounterHiRes();
    };
} // namespace

RenderResult renderFile (SpeakerSource& input, HostedRenderer& renderer, OutputFile& output, int blockSize,
                         juce::int64 tailFrames, const HeadMotion* headMotion)
{
    const auto moving = headMotion != nullptr && ! headMotion->isStill();
    juce::int64 blockStart = 0;

    const auto inputFrames = input.getLengthInFrames();
    MeasuredWriter writer (output, input.getSampleRate(), inputFrames >= 0 ? inputFrames + tailFrames : -1);

    juce::AudioBuffer<float> speakers (input.getNumChannels(), blockSize);
    juce::AudioBuffer<float> ears (2, blockSize);
    auto inputEnded = false;

    for (juce::int64 tailLeft = tailFrames; ! inputEnded || tailLeft > 0;)
    {
        throwIfInterrupted();
        speakers.clear();
        auto numFrames = 0;

        // The plug-in always gets whole blocks; past the end of the input they hold silence.
        if (! inputEnded)
        {
            numFrames = input.read (speakers, blockSize);
            inputEnded = numFrames < blockSize;
        }

        if (inputEnded)
        {
            const auto fromTail = (int) juce::jmin ((juce::int64) (blockSize - numFrames), tailLeft);
            numFrames += fromTail;
            tailLeft -= fromTail;
        }

        if (moving)
            renderer.setHeadOrientation (headMotion->at ((double) blockStart / input.getSampleRate()));

        renderer.process (speakers, blockSize, ears);
        blockStart += blockSize;

        if (numFrames > 0)
            writer.write (ears, numFrames);
    }

    return writer.finish();
}

RenderResult copyScaled (SpeakerSource& rendered, OutputFile& output, float gain, int blockSize)
{
    MeasuredWriter writer (output, rendered.getSampleRate(), rendered.getLengthInFrames());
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

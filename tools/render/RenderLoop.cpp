#include "RenderLoop.h"

#include "HostedRenderer.h"
#include "Interruption.h"
#include "OutputFile.h"
#include "ProgressBar.h"

namespace velnor::render
{

RenderResult renderFile (juce::AudioFormatReader& input, HostedRenderer& renderer, OutputFile& output,
                         int blockSize, juce::int64 tailFrames)
{
    RenderResult result;
    const auto inputFrames = input.lengthInSamples;
    const auto totalFrames = inputFrames + tailFrames;

    juce::AudioBuffer<float> speakers ((int) input.numChannels, blockSize);
    juce::AudioBuffer<float> ears (2, blockSize);
    ProgressBar progress (totalFrames, input.sampleRate);

    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 position = 0; position < totalFrames; position += blockSize)
    {
        throwIfInterrupted();
        const auto numFrames = (int) juce::jmin ((juce::int64) blockSize, totalFrames - position);
        speakers.clear();

        // The plug-in always gets whole blocks; past the end of the input they hold silence.
        if (position < inputFrames)
            input.read (&speakers, 0, (int) juce::jmin ((juce::int64) blockSize, inputFrames - position), position, true, true);

        renderer.process (speakers, blockSize, ears);
        output.write (ears, numFrames);
        result.levels.add (ears, numFrames);
        result.framesWritten += numFrames;
        progress.update (result.framesWritten);
    }

    progress.finish();
    result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return result;
}

} // namespace velnor::render

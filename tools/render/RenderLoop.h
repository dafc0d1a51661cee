#pragma once

#include "EarLevels.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velnor::render
{

class HostedRenderer;
class OutputFile;

/** What a finished render measured. */
struct RenderResult
{
    juce::int64 framesWritten = 0;
    double seconds = 0.0;  // wall time of the render itself, after the plug-in settled
    EarLevels levels;
};

/** Streams the input through the plug-in into the output, block by block, followed by
    `tailFrames` of silence so that the responses ring out. */
RenderResult renderFile (juce::AudioFormatReader& input, HostedRenderer& renderer, OutputFile& output,
                         int blockSize, juce::int64 tailFrames);

} // namespace velnor::render

#pragma once

#include "EarLevels.h"

#include <juce_core/juce_core.h>

namespace velnor::render
{

class HeadMotion;
class HostedRenderer;
class OutputFile;
class SpeakerSource;

/** What a finished pass measured of what it wrote. */
struct RenderResult
{
    juce::int64 framesWritten = 0;
    double seconds = 0.0;  // wall time of the pass itself (after the plug-in settled)
    EarLevels levels;
    double loudnessLufs = 0.0;  // integrated, EBU R 128
    double truePeakDb = 0.0;
};

/** Streams the input through the plug-in into the output, block by block, followed by
    `tailFrames` of silence so that the responses ring out. A moving head, when given, is
    turned to where it is at the start of each block. */
RenderResult renderFile (SpeakerSource& input, HostedRenderer& renderer, OutputFile& output, int blockSize,
                         juce::int64 tailFrames, const HeadMotion* headMotion = nullptr);

/** Copies a finished stereo render into the output, every sample multiplied by `gain`. */
RenderResult copyScaled (SpeakerSource& rendered, OutputFile& output, float gain, int blockSize);

} // namespace velnor::render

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
    juce::int64 inputFrames = 0;     // read from the source
    juce::int64 framesWritten = 0;
    double seconds = 0.0;  // wall time of the pass itself (after the plug-in settled)
    EarLevels levels;
    double loudnessLufs = 0.0;  // integrated, EBU R 128
    double truePeakDb = 0.0;

    juce::int64 clippedByPlugin = 0;   // ear samples the plug-in's ceiling held at +6 dBFS
    juce::int64 clippedOnWriting = 0;  // ear samples an integer file held at full scale
};

/** How one pass through the plug-in runs. */
struct RenderPass
{
    int blockSize = 512;
    juce::int64 tailFrames = 0;              // silence after the input, so that the responses ring out
    const HeadMotion* headMotion = nullptr;  // none: the head stays where the settings put it
    float gainAfterPlugin = 1.0f;            // makes up for a plug-in gain set lower than asked
};

/** Streams the input through the plug-in into the output, block by block, followed by the tail
    of silence. A moving head is turned to where it is at the start of each block. */
RenderResult renderFile (SpeakerSource& input, HostedRenderer& renderer, OutputFile& output, const RenderPass& pass);

/** Copies a finished stereo render into the output, every sample multiplied by `gain`. */
RenderResult copyScaled (SpeakerSource& rendered, OutputFile& output, float gain, int blockSize);

} // namespace velnor::render

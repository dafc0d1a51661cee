#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velnor::render
{

/** Where the speaker signal comes from, read once from start to end: a file, standard input or the
    demo signal. Its channels are the layout's speakers, in the layout's channel order. */
class SpeakerSource
{
public:
    virtual ~SpeakerSource() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;

    /** The frames it holds; -1 when only its end tells (a stream). */
    virtual juce::int64 getLengthInFrames() const = 0;

    /** What it is, for the summary: "WAV (Microsoft), Signed 24 bit PCM". */
    virtual juce::String describe() const = 0;

    /** Fills the first `numFrames` frames (at most the buffer's size) of `speakers` with the next
        frames, and returns how many it had; fewer only at the end. Throws RenderError when the
        source turns out to be damaged or incomplete. */
    virtual int read (juce::AudioBuffer<float>& speakers, int numFrames) = 0;
};

} // namespace velnor::render

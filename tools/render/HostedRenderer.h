#pragma once

#include "PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor::render
{

/** The frames after the end of the input that the responses still sound for at this rate: the
    length of a response, 32768 frames at 192 kHz (170.7 ms), or of a listener's own room's
    longest (tailSeconds, when longer), rounded up. */
juce::int64 responseTailFrames (double sampleRate, double tailSeconds = 0.0) noexcept;

/** The plug-in, loaded from its bundle through the VST 3 interface as a DAW loads it, with an
    input bus of the file's channel count and a stereo output.

    configure() hands it the settings and returns only once the plug-in renders exactly with
    them: it switches layouts on its own message thread, fades the old chain out and the new one
    in, and fades every speaker in, all of which would otherwise colour the start of the file.
    After that, an impulse at the first input sample comes out at the first output sample
    through the full responses. */
class HostedRenderer
{
public:
    /** Loads the bundle; throws RenderError when it cannot be loaded or refuses the buses. */
    HostedRenderer (const juce::File& bundle, double sampleRate, int blockSize, int numChannels);
    ~HostedRenderer();

    void configure (const PluginSettings& settings);

    /** Renders `numSamples` frames (at most the block size): `speakers` holds one channel per speaker
        in the layout's channel order; the two ears are written to `ears`. */
    void process (const juce::AudioBuffer<float>& speakers, int numSamples, juce::AudioBuffer<float>& ears);

    /** Turns the listener's head from the next block on, as a host's automation does; the
        plug-in glides there. Only after configure() with a head. */
    void setHeadOrientation (const HeadAngles& angles);

    juce::String pluginDescription() const;

private:
    /** Throws a RenderError with the reason when the layout's renderer cannot be built here. */
    void checkRendererCanBeBuilt (const PluginSettings& settings) const;
    void waitForParameters (const PluginSettings& settings);
    void checkSpeakerActivity (const PluginSettings& settings);
    void settle (const PluginSettings& settings);
    std::vector<float> renderProbe (juce::int64 tailFrames);
    /** Renders whole blocks of silence covering `numFrames`, then runs the message loop. */
    void renderSilence (juce::int64 numFrames, int pumpMilliseconds);
    juce::int64 pumpIntervalFrames() const noexcept;
    void processHostBlock (int numSamples);
    juce::AudioProcessorParameter& parameterNamed (const juce::String& name) const;

    double sampleRate;
    int blockSize;
    int numChannels;

    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    juce::AudioBuffer<float> hostBuffer;  // the host's buffer, in the framework's channel order
    std::vector<int> hostChannelOfSpeaker;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (HostedRenderer)
};

} // namespace velnor::render

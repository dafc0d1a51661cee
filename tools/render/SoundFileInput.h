#pragma once

#include "ChannelMask.h"
#include "SpeakerSource.h"

#include <sndfile.h>

#include <vector>

namespace velnor::render
{

/** The most input channels the plug-in's input bus takes. */
constexpr int maxInputChannels = 24;

/** An audio file, or standard input, read through libsndfile: WAV, RF64, W64, AIFF, CAF, FLAC and
    Ogg among others, recognised by their contents rather than their names.

    Opening throws RenderError, naming the file and the problem, when it is missing, a folder,
    unreadable, of another kind, damaged, holds less audio than its header announces, or has a
    channel count or sample rate the renderer cannot take. A read that finds the stream damaged or
    ended early throws too, rather than passing on silence: what is rendered is the file. */
class SoundFileInput final : public SpeakerSource
{
public:
    static std::unique_ptr<SoundFileInput> openFile (const juce::File& file);
    static std::unique_ptr<SoundFileInput> openStandardInput();

    ~SoundFileInput() override;

    /** What its header says of its channels (a WAV file's channel mask, a CAF file's layout). */
    const FileChannels& getChannels() const noexcept { return channels; }

    /** From now on the source has one channel per entry: speaker k is channel
        `fileChannelOfSpeaker[k]` of the file, or silent where that is -1. */
    void takeSpeakersFrom (std::vector<int> fileChannelOfSpeaker);

    juce::String getName() const { return name; }

    /** The speakers it feeds, which takeSpeakersFrom() chose; at first, the file's channels. */
    int getNumChannels() const override { return (int) channelOfSpeaker.size(); }
    double getSampleRate() const override { return (double) info.samplerate; }
    juce::int64 getLengthInFrames() const override { return lengthInFrames; }
    juce::String describe() const override;
    int read (juce::AudioBuffer<float>& speakers, int numFrames) override;

private:
    SoundFileInput (std::unique_ptr<juce::InputStream> source, const juce::String& displayName, bool lengthIsKnown);

    void open (bool lengthIsKnown);
    void readChannelMap();
    [[noreturn]] void throwIncomplete (const juce::String& found) const;

    std::unique_ptr<juce::InputStream> stream;
    juce::String name;
    SF_VIRTUAL_IO io {};
    SF_INFO info {};
    SNDFILE* file = nullptr;

    juce::int64 lengthInFrames = -1;
    juce::int64 position = 0;
    FileChannels channels;
    std::vector<int> channelOfSpeaker;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (SoundFileInput)
};

} // namespace velnor::render

#include "BinauralProcessor.h"

#include "ImpulseResponseResampler.h"
#include "layouts/ImpulseResponseSet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <optional>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr int speakerChannelsLimit = 24;
} // namespace

std::vector<BinauralResponse> loadResponsesForLayout (SpeakerLayoutID layoutId, double sampleRate)
{
    const auto& resources = getImpulseResponseSet (layoutId);

    if (! (sampleRate >= 1.0))
        throw std::runtime_error ("The renderer cannot run at a sample rate of " + std::to_string (sampleRate) + " Hz.");

    constexpr auto responseLength = BinauralProcessor::responseFrames;
    juce::WavAudioFormat wav;
    std::vector<BinauralResponse> responses;
    responses.reserve (resources.size());
    std::optional<ImpulseResponseResampler> resampler;

    for (const auto& resource : resources)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));

        if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples != responseLength)
            throw std::runtime_error ("An embedded impulse response cannot be decoded.");

        juce::AudioBuffer<float> pair (2, responseLength);
        reader->read (&pair, 0, responseLength, 0, true, true);

        // Resampled here rather than by the convolution, with a filter that removes what lies
        // above the new Nyquist limit instead of folding it back into the audible band.
        if (! resampler.has_value() || resampler->getSourceRate() != std::round (reader->sampleRate))
            resampler.emplace (reader->sampleRate, sampleRate);

        const auto resampled = resampler->resample (pair);

        auto& response = responses.emplace_back();
        response.left.assign (resampled.getReadPointer (0), resampled.getReadPointer (0) + resampled.getNumSamples());
        response.right.assign (resampled.getReadPointer (1), resampled.getReadPointer (1) + resampled.getNumSamples());
    }

    return responses;
}

int headSizeForBlocksOf (int maximumBlockSize)
{
    // A host that calls with whole blocks of the first partition's size does that partition's
    // work once per call; the larger that partition, the fewer partitions and levels there are.
    // A declared maximum beyond any audio interface's buffer says nothing of the calls to come
    // (validators declare 8192 and then call with 64): plan for short calls there.
    constexpr int smallest = 64, largest = 512, declaredForShortCalls = 1024;

    if (maximumBlockSize > declaredForShortCalls)
        return 64;

    int head = smallest;
    while (head * 2 <= juce::jmin (maximumBlockSize, largest))
        head *= 2;

    return head;
}

std::unique_ptr<BinauralConvolutionEngine> createConvolutionEngineForLayout (SpeakerLayoutID layoutId, double sampleRate,
                                                                            int maximumBlockSize)
{
    return std::make_unique<BinauralConvolutionEngine> (loadResponsesForLayout (layoutId, sampleRate),
                                                        headSizeForBlocksOf (maximumBlockSize));
}

BinauralProcessor::BinauralProcessor (SpeakerLayoutID id) : layoutId (id) {}

BinauralProcessor::~BinauralProcessor() = default;

void BinauralProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto maxBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    auto newEngine = createConvolutionEngineForLayout (layoutId, sampleRate, maxBlockSize);

    stereoBuffer.setSize (2, maxBlockSize, false, false, true);
    engine = std::move (newEngine);
    preparedSampleRate = sampleRate;

    dryWetMixer.setWetLatency (0.0f);
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    dryWetMixer.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });

    // A stream starts with the renderer on or off as switched, not crossfading from "on".
    settle();
}

void BinauralProcessor::settle() noexcept
{
    wetMixProportion = bypassed.load() ? 0.0 : 1.0;
    dryWetMixer.setWetMixProportion ((float) wetMixProportion);
    dryWetMixer.reset();
}

void BinauralProcessor::releaseResources()
{
    reset();
}

void BinauralProcessor::reset()
{
    engine.reset();
}

void BinauralProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = juce::jmin (stereoBuffer.getNumSamples(), buffer.getNumSamples());
    const auto isBypassed = bypassed.load();
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const auto numSpeakers = engine != nullptr ? juce::jmin (engine->getNumSpeakers(), numInputs) : 0;

    if (n <= 0)
        return;

    for (int channel = numSpeakers; channel < numInputs; ++channel)
        buffer.clear (channel, 0, n);

    // Everything below works on the first n samples, so the mixer's 50 ms ramp runs in audio
    // time whatever the host's block sizes are.
    auto stereo = juce::dsp::AudioBlock<float> (stereoBuffer).getSubBlock (0, (size_t) n);

    stereo.clear();
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        stereoBuffer.copyFrom (channel, 0, buffer, channel, 0, n);

    dryWetMixer.pushDrySamples (stereo);

    if (engine != nullptr)
    {
        std::array<const float*, speakerChannelsLimit> speakers {};
        const auto numRendered = juce::jmin (numSpeakers, speakerChannelsLimit);

        for (int speaker = 0; speaker < numRendered; ++speaker)
            speakers[(size_t) speaker] = buffer.getReadPointer (speaker);

        engine->process (speakers.data(), numRendered, stereoBuffer.getWritePointer (0), stereoBuffer.getWritePointer (1), n);
    }
    else
    {
        stereo.clear();
    }

    const auto step = preparedSampleRate * 0.03 * n;
    wetMixProportion = juce::jlimit (0.0, 1.0, wetMixProportion + (isBypassed ? -step : step));
    dryWetMixer.setWetMixProportion ((float) wetMixProportion);
    dryWetMixer.mixWetSamples (stereo);

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.copyFrom (channel, 0, stereoBuffer, channel, 0, n);
}

} // namespace velnor

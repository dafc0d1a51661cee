#include "BinauralProcessor.h"

#include "ImpulseResponseResampler.h"
#include "layouts/ImpulseResponseSet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace velnor
{

namespace
{
    constexpr int responseLength = 32768;

    // A freshly prepared juce::dsp::Convolution holds a unit impulse and passes its input
    // through until its background thread has built the real engine; the engine is then
    // installed by the next process call and cross-faded in over 50 ms. Rendering with it
    // before then would put the plain sum of all speakers into both ears. So the preparing
    // thread drives every convolution with silence until each holds its response and the
    // cross-fade is over; silence leaves no trace in the convolution state.
    class ConvolutionWarmUp
    {
    public:
        ConvolutionWarmUp (double sampleRate, int blockSize, double responseSampleRate)
            : silence (1, blockSize), output (1, blockSize),
              loadedLength (resampledLength (responseLength, responseSampleRate, sampleRate)),
              crossFadeBlocks ((int) std::ceil (0.05 * sampleRate / (double) blockSize) + 1)
        {
            silence.clear();
        }

        /** Returns false when the responses did not arrive within the time limit. */
        bool run (ConvolutionList& convolutions)
        {
            const auto deadline = std::chrono::steady_clock::now() + timeLimit;

            while (! allLoaded (convolutions))
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                processSilence (convolutions);
            }

            for (int block = 0; block < crossFadeBlocks; ++block)
                processSilence (convolutions);

            return true;
        }

    private:
        // The placeholder response is a resampled unit impulse of a few samples; the loaded one
        // has the response's full length at the processing rate.
        bool allLoaded (const ConvolutionList& convolutions) const
        {
            return std::all_of (convolutions.begin(), convolutions.end(), [this] (const auto& convolution)
                                { return convolution->getCurrentIRSize() == loadedLength; });
        }

        void processSilence (ConvolutionList& convolutions)
        {
            juce::dsp::AudioBlock<const float> in (silence);
            juce::dsp::AudioBlock<float> out (output);

            for (auto& convolution : convolutions)
                convolution->process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
        }

        static constexpr auto timeLimit = std::chrono::seconds (2);

        juce::AudioBuffer<float> silence, output;
        const int loadedLength;
        const int crossFadeBlocks;
    };

    /** A convolution holding one ear's response, which is already at the processing rate. */
    std::unique_ptr<juce::dsp::Convolution> createConvolution (const juce::AudioBuffer<float>& responses, int earChannel,
                                                               const juce::dsp::ProcessSpec& spec)
    {
        auto convolution = std::make_unique<juce::dsp::Convolution>();

        juce::AudioBuffer<float> response (1, responses.getNumSamples());
        response.copyFrom (0, 0, responses, earChannel, 0, responses.getNumSamples());

        // Prepared for two channels although it processes one, as the renderer always has.
        convolution->prepare (spec);
        convolution->reset();
        convolution->loadImpulseResponse (std::move (response), spec.sampleRate,
                                          juce::dsp::Convolution::Stereo::no,
                                          juce::dsp::Convolution::Trim::no,
                                          juce::dsp::Convolution::Normalise::no);
        return convolution;
    }
} // namespace

ConvolutionList createConvolutionsForLayout (SpeakerLayoutID layoutId, double sampleRate, int blockSize)
{
    const auto& responses = getImpulseResponseSet (layoutId);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
    ConvolutionList convolutions;
    convolutions.reserve (responses.size() * 2);

    double responseSampleRate = 192000.0;

    for (const auto& resource : responses)
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (resource.data, (size_t) resource.size, true);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

        if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples != responseLength)
            throw std::runtime_error ("An embedded impulse response cannot be decoded.");

        responseSampleRate = reader->sampleRate;

        // The framework's own resampling of responses lets much of what lies above the new
        // Nyquist limit fold back into the audible band (at 44.1 kHz the level at 500 Hz moved
        // by 0.7 dB, at 11.025 kHz by 5 dB), so the responses arrive at the processing rate.
        juce::AudioBuffer<float> pair (2, responseLength);
        reader->read (&pair, 0, responseLength, 0, true, true);
        const auto resampled = resampleImpulseResponse (pair, responseSampleRate, sampleRate);

        for (int ear = 0; ear < 2; ++ear)
            convolutions.push_back (createConvolution (resampled, ear, spec));
    }

    if (! ConvolutionWarmUp (sampleRate, blockSize, responseSampleRate).run (convolutions))
        convolutions.clear(); // silence is better than an unrendered sum of every speaker

    return convolutions;
}

BinauralProcessor::BinauralProcessor (SpeakerLayoutID id) : layoutId (id) {}

BinauralProcessor::~BinauralProcessor() = default;

void BinauralProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto maxBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    auto newConvolutions = createConvolutionsForLayout (layoutId, sampleRate, maxBlockSize);

    stereoBuffer.setSize (2, maxBlockSize, false, false, true);
    monoBuffer.setSize (1, maxBlockSize, false, false, true);
    convolutions = std::move (newConvolutions);
    preparedSampleRate = sampleRate;

    dryWetMixer.setWetLatency (convolutions.empty() ? 0.0f : (float) convolutions.front()->getLatency());
    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    dryWetMixer.prepare ({ sampleRate, (juce::uint32) maxBlockSize, 2 });
}

void BinauralProcessor::releaseResources()
{
    reset();
}

void BinauralProcessor::reset()
{
    convolutions.clear();
}

void BinauralProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = juce::jmin (stereoBuffer.getNumSamples(), buffer.getNumSamples());
    const auto isBypassed = bypassed.load();
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const auto numSpeakers = juce::jmin ((int) convolutions.size() / 2, numInputs);

    if (n <= 0)
        return;

    for (int channel = numSpeakers; channel < numInputs; ++channel)
        buffer.clear (channel, 0, n);

    // Everything below works on the first n samples, so the mixer's 50 ms ramp runs in audio
    // time whatever the host's block sizes are.
    juce::dsp::AudioBlock<float> stereo = juce::dsp::AudioBlock<float> (stereoBuffer).getSubBlock (0, (size_t) n);
    juce::dsp::AudioBlock<float> mono = juce::dsp::AudioBlock<float> (monoBuffer).getSubBlock (0, (size_t) n);

    stereo.clear();
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        stereoBuffer.copyFrom (channel, 0, buffer, channel, 0, n);

    dryWetMixer.pushDrySamples (stereo);

    stereo.clear();
    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        const auto input = juce::dsp::AudioBlock<float> (buffer).getSingleChannelBlock ((size_t) speaker)
                                                                .getSubBlock (0, (size_t) n);

        for (int ear = 0; ear < 2; ++ear)
        {
            mono.clear();
            convolutions[(size_t) (2 * speaker + ear)]->process (
                juce::dsp::ProcessContextNonReplacing<float> (input, mono));
            stereo.getSingleChannelBlock ((size_t) ear).add (mono);
        }
    }

    const auto step = preparedSampleRate * 0.03 * n;
    wetMixProportion = juce::jlimit (0.0, 1.0, wetMixProportion + (isBypassed ? -step : step));
    dryWetMixer.setWetMixProportion ((float) wetMixProportion);
    dryWetMixer.mixWetSamples (stereo);

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.copyFrom (channel, 0, stereoBuffer, channel, 0, n);
}

} // namespace velnor

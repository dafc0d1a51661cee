#include "BinauralRenderer.h"

#include "ImpulseResponseResampler.h"
#include "VirtualSpeakers.h"
#include "layouts/ImpulseResponseSet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <optional>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr int maxSpeakers = 24;
} // namespace

std::vector<BinauralResponse> loadResponsesForLayout (SpeakerLayoutID layoutId, double sampleRate)
{
    if (const auto& layout = findLayout (layoutId); layout.isAmbisonic())
        return ambisonicSceneResponses (VirtualSpeakers::of (findLayout (ambisonicDecodingLayout), layout.ambisonicOrder),
                                        loadResponsesForLayout (ambisonicDecodingLayout, sampleRate), true, sampleRate);

    const auto& resources = getImpulseResponseSet (layoutId);

    if (! (sampleRate >= 1.0))
        throw std::runtime_error ("The renderer cannot run at a sample rate of " + std::to_string (sampleRate) + " Hz.");

    constexpr auto responseLength = BinauralRenderer::responseFrames;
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

BinauralRenderer::BinauralRenderer (SpeakerLayoutID layoutId, double sampleRate, int maximumBlockSize,
                                    const HeadTrackingInput* headTracking, std::shared_ptr<const HeadTrackingSet> listenersSet)
{
    const auto maxBlockSize = juce::jmax (1, maximumBlockSize);
    auto responses = loadResponsesForLayout (layoutId, sampleRate);

    if (listenersSet != nullptr)
        tracker = std::make_unique<DirectSoundTracker> (findLayout (layoutId), responses, std::move (listenersSet),
                                                        headTracking, DirectSoundTracker::Replacement::always);
    else if (headTracking != nullptr)
        tracker = std::make_unique<DirectSoundTracker> (findLayout (layoutId), responses,
                                                        std::make_shared<const HeadTrackingSet> (HeadTrackingSet::embedded (sampleRate)),
                                                        headTracking);

    engine = std::make_unique<BinauralConvolutionEngine> (responses, headSizeForBlocksOf (maxBlockSize),
                                                          tracker != nullptr ? tracker->getCorrectionTaps() : 0);
    jassert (engine->getNumSpeakers() <= maxSpeakers);

    if (tracker != nullptr)
    {
        tracker->prepare (engine->getDirectSoundTaps(), engine->getHeadSize());
        engine->setDirectSoundSource (tracker.get());
    }

    ears.setSize (2, maxBlockSize);
    wetProportion.reset (sampleRate, crossfadeSeconds);
    settle();
}

BinauralRenderer::~BinauralRenderer() = default;

void BinauralRenderer::settle() noexcept
{
    wetProportion.setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);

    if (tracker != nullptr)
        tracker->settle();
}

void BinauralRenderer::reset() noexcept
{
    engine->reset();
}

void BinauralRenderer::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    jassert (numSamples <= ears.getNumSamples() && buffer.getNumChannels() >= 2);

    std::array<const float*, maxSpeakers> speakers {};
    const auto numInputs = juce::jmin (engine->getNumSpeakers(), buffer.getNumChannels(), maxSpeakers);

    for (int speaker = 0; speaker < numInputs; ++speaker)
        speakers[(size_t) speaker] = buffer.getReadPointer (speaker);

    engine->process (speakers.data(), numInputs, ears.getWritePointer (0), ears.getWritePointer (1), numSamples);

    wetProportion.setTargetValue (bypassed ? 0.0f : 1.0f);

    if (! wetProportion.isSmoothing())
    {
        // Fully off leaves the first two channels as they came in: the dry signal.
        if (wetProportion.getCurrentValue() > 0.0f)
            for (int ear = 0; ear < 2; ++ear)
                buffer.copyFrom (ear, 0, ears, ear, 0, numSamples);

        return;
    }

    // The dry signal is the first two input channels, which the ears replace.
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto* wetLeft = ears.getReadPointer (0);
    const auto* wetRight = ears.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto wet = wetProportion.getNextValue();
        left[i] += wet * (wetLeft[i] - left[i]);
        right[i] += wet * (wetRight[i] - right[i]);
    }
}

} // namespace velnor

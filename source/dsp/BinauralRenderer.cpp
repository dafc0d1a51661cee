#include "BinauralRenderer.h"

#include "DirectSoundWindow.h"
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

    /** Each response under its direct-sound window (DirectSoundWindow), as long as the window. */
    std::vector<BinauralResponse> directSoundsOf (const LayoutResponses& responses, const SpeakerLayoutDefinition& layout,
                                                  double sampleRate)
    {
        jassert (responses.pairs.size() == layout.speakers.size() && responses.onsets.size() == responses.pairs.size());
        std::vector<BinauralResponse> sounds;

        for (size_t speaker = 0; speaker < responses.pairs.size(); ++speaker)
        {
            const auto isLowFrequency = layout.speakers[speaker].isLfe != 0;
            const auto onset = responses.onsets[speaker];
            const auto window = DirectSoundWindow::shape (onset, sampleRate, DirectSoundWindow::lengthFor (onset, sampleRate, isLowFrequency),
                                                          isLowFrequency);
            auto& sound = sounds.emplace_back();

            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& taps = ear == 0 ? responses.pairs[speaker].left : responses.pairs[speaker].right;
                auto& part = ear == 0 ? sound.left : sound.right;
                part.resize (std::min (window.size(), taps.size()));

                for (size_t n = 0; n < part.size(); ++n)
                    part[n] = window[n] * taps[n];
            }
        }

        return sounds;
    }
} // namespace

LayoutResponses loadResponsesForLayout (SpeakerLayoutID layoutId, double sampleRate, const MeasuredRoom* ownRoom)
{
    const auto& layout = findLayout (layoutId);

    if (layout.isAmbisonic())
        return ambisonicSceneResponses (VirtualSpeakers::of (findLayout (ambisonicDecodingLayout), layout.ambisonicOrder),
                                        loadResponsesForLayout (ambisonicDecodingLayout, sampleRate, ownRoom), true, sampleRate);

    if (ownRoom != nullptr)
    {
        auto responses = ownRoom->responsesFor (layout, sampleRate);
        responses.directSounds = directSoundsOf (responses, layout, sampleRate);
        return responses;
    }

    const auto& resources = getImpulseResponseSet (layoutId);

    if (! (sampleRate >= 1.0))
        throw std::runtime_error ("The renderer cannot run at a sample rate of " + std::to_string (sampleRate) + " Hz.");

    constexpr auto responseLength = BinauralRenderer::responseFrames;
    juce::WavAudioFormat wav;
    LayoutResponses responses;
    responses.pairs.reserve (resources.size());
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

        // Found on the responses as they are stored, as the library's own tables find it.
        const auto onset = findLeadingOnset (pair.getReadPointer (0), pair.getReadPointer (1), pair.getNumSamples());
        responses.onsets.push_back (onset * sampleRate / reader->sampleRate);

        auto& response = responses.pairs.emplace_back();
        response.left.assign (resampled.getReadPointer (0), resampled.getReadPointer (0) + resampled.getNumSamples());
        response.right.assign (resampled.getReadPointer (1), resampled.getReadPointer (1) + resampled.getNumSamples());
    }

    responses.directSounds = directSoundsOf (responses, findLayout (layoutId), sampleRate);
    return responses;
}


namespace
{
    /** The energies that keep the level fair: of the layout's front pair where it has one, as
        the library is calibrated, else of the stereo layout's. */
    RoomBalance::Energies roomEnergiesFor (const SpeakerLayoutDefinition& layout, const LayoutResponses& responses,
                                           const std::vector<BinauralResponse>& directSounds, double sampleRate,
                                           const MeasuredRoom* ownRoom)
    {
        std::vector<BinauralResponse> pair, pairDirect;

        for (const auto* label : { "L30", "R30" })
            for (size_t speaker = 0; speaker < layout.speakers.size(); ++speaker)
                if (layout.speakers[speaker].label == label)
                {
                    pair.push_back (responses.pairs[speaker]);
                    pairDirect.push_back (directSounds[speaker]);
                    break;
                }

        if (pair.size() == 2)
            return RoomBalance::measure (pair, pairDirect, sampleRate);

        const auto stereoResponses = loadResponsesForLayout (SpeakerLayoutID::stereo, sampleRate, ownRoom);
        return RoomBalance::measure (stereoResponses.pairs, stereoResponses.directSounds, sampleRate);
    }
} // namespace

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
                                    const HeadTrackingInput* headTracking, std::shared_ptr<const HeadTrackingSet> listenersSet,
                                    std::shared_ptr<const MeasuredRoom> ownRoom)
{
    const auto maxBlockSize = juce::jmax (1, maximumBlockSize);
    const auto& layout = findLayout (layoutId);
    const auto responses = loadResponsesForLayout (layoutId, sampleRate, ownRoom.get());
    auto directSounds = responses.directSounds;
    room = std::make_unique<RoomBalance> (roomEnergiesFor (layout, responses, directSounds, sampleRate, ownRoom.get()), sampleRate);

    // A low-frequency speaker's room (the room's modes, ringing long after its low-pass) holds
    // a larger share of its energy than the gain that keeps the other speakers fair makes up
    // for: its direct sound is scaled to its whole response's level under that gain, and it
    // stays within a dB of its level at every amount.
    for (size_t speaker = 0; speaker < directSounds.size(); ++speaker)
    {
        if (layout.speakers[speaker].isLfe == 0)
            continue;

        const auto own = RoomBalance::measure ({ responses.pairs[speaker] }, { directSounds[speaker] }, sampleRate);
        const auto scale = own.direct > 0.0 ? (float) std::sqrt (own.whole() / own.direct) / room->gainFor (0.0f) : 1.0f;

        for (auto* ear : { &directSounds[speaker].left, &directSounds[speaker].right })
            for (auto& tap : *ear)
                tap *= scale;
    }

    // A listener's own set replaces every direct sound; the built-in set moves them with the
    // head. An own room brings its speakers' matches to the set, whichever grid it has.
    const auto replacement = listenersSet != nullptr ? DirectSoundTracker::Replacement::always
                                                     : DirectSoundTracker::Replacement::whereTheHeadTurns;
    auto trackingSet = std::move (listenersSet);

    if (trackingSet == nullptr && headTracking != nullptr)
        trackingSet = std::make_shared<const HeadTrackingSet> (HeadTrackingSet::embedded (sampleRate));

    if (trackingSet != nullptr && ownRoom != nullptr)
        trackingSet = std::make_shared<const HeadTrackingSet> (trackingSet->withSpeakers (ownRoom->trackedSpeakersFor (layout, sampleRate)));

    if (trackingSet != nullptr)
        tracker = std::make_unique<DirectSoundTracker> (layout, responses.pairs, std::move (trackingSet), headTracking, replacement);

    engine = std::make_unique<BinauralConvolutionEngine> (responses.pairs, headSizeForBlocksOf (maxBlockSize),
                                                          tracker != nullptr ? tracker->getCorrectionTaps() : 0, directSounds);
    jassert (engine->getNumSpeakers() <= maxSpeakers);

    if (tracker != nullptr)
    {
        tracker->prepare (engine->getDirectSoundTaps(), engine->getHeadSize());
        engine->setDirectSoundSource (tracker.get());
    }

    ears.setSize (2, maxBlockSize);
    directEars.setSize (2, maxBlockSize);
    wetProportion.reset (sampleRate, crossfadeSeconds);
    settle();
}

BinauralRenderer::~BinauralRenderer() = default;

void BinauralRenderer::settle() noexcept
{
    wetProportion.setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);
    room->settle();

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

    if (room->isWholeRoom())
    {
        engine->process (speakers.data(), numInputs, ears.getWritePointer (0), ears.getWritePointer (1), numSamples);
    }
    else
    {
        engine->process (speakers.data(), numInputs, ears.getWritePointer (0), ears.getWritePointer (1), numSamples,
                         directEars.getWritePointer (0), directEars.getWritePointer (1));
        room->apply (ears.getWritePointer (0), ears.getWritePointer (1), directEars.getReadPointer (0), directEars.getReadPointer (1),
                     numSamples);
    }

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

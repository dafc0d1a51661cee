#include "AmbisonicSceneDecoder.h"

#include <cmath>
#include <cstring>

namespace velnor
{

AmbisonicSceneDecoder::AmbisonicSceneDecoder (const AmbisonicDecoderDesign& decoder, std::vector<int> feeds, int numFeeds,
                                              const std::atomic<int>* normalisation, const HeadTrackingInput* headTracking,
                                              double sampleRate)
    : order (decoder.order),
      channels (SphericalHarmonics::numChannels (decoder.order)),
      input (headTracking),
      normalisationSource (normalisation),
      feedOfSpeaker (std::move (feeds))
{
    jassert ((int) feedOfSpeaker.size() == decoder.numSpeakers);
    juce::ignoreUnused (numFeeds);

    decoding.resize ((size_t) (decoder.numSpeakers * channels));

    for (int speaker = 0; speaker < decoder.numSpeakers; ++speaker)
    {
        jassert (juce::isPositiveAndBelow (feedOfSpeaker[(size_t) speaker], numFeeds));

        for (int channel = 0; channel < channels; ++channel)
            decoding[(size_t) (speaker * channels + channel)] = (float) decoder.gain (speaker, channel);
    }

    for (int kind = 0; kind < numNormalisations; ++kind)
    {
        const auto toSn3d = toAmbiX (static_cast<AmbisonicNormalisation> (kind), order);

        for (int row = 0; row < channels; ++row)
            for (int column = 0; column < channels; ++column)
                conversions[kind][row][column] = toSn3d[(size_t) row][(size_t) column];
    }

    stepSize = juce::jmax (1, (int) std::lround (stepSeconds * sampleRate));
    stepFraction = 1.0 - std::exp (-stepSize / (sampleRate * glideSeconds));
    rotated.setSize (channels, stepSize);
    ramped.setSize (channels, stepSize);
    ramp.resize ((size_t) stepSize);
    applied = readNormalisation();
    computeMatrix (rendered, applied, current);
}

AmbisonicNormalisation AmbisonicSceneDecoder::readNormalisation() const noexcept
{
    const auto kind = normalisationSource != nullptr ? normalisationSource->load (std::memory_order_relaxed) : 0;
    return juce::isPositiveAndBelow (kind, numNormalisations) ? static_cast<AmbisonicNormalisation> (kind) : AmbisonicNormalisation::sn3d;
}

std::unique_ptr<AmbisonicSceneDecoder> AmbisonicSceneDecoder::forLayouts (const SpeakerLayoutDefinition& scene,
                                                                         const SpeakerLayoutDefinition& speakers,
                                                                         const std::atomic<int>* normalisation,
                                                                         const HeadTrackingInput* headTracking, double sampleRate)
{
    std::vector<Direction> directions;
    std::vector<int> feeds;

    for (size_t index = 0; index < speakers.speakers.size(); ++index)
    {
        const auto& speaker = speakers.speakers[index];

        if (speaker.isLfe == 0)
        {
            directions.push_back (Direction::fromAngles (speaker.azimuth, speaker.elevation));
            feeds.push_back ((int) index);
        }
    }

    return std::make_unique<AmbisonicSceneDecoder> (AmbisonicDecoderDesign::forOrder (directions, scene.ambisonicOrder), std::move (feeds),
                                                    (int) speakers.speakers.size(), normalisation, headTracking, sampleRate);
}

void AmbisonicSceneDecoder::computeMatrix (const Rotation& head, AmbisonicNormalisation normalisation, Matrix& destination) const noexcept
{
    const auto& conversion = conversions[(int) normalisation];
    SphericalHarmonicRotation rotation;
    rotation.setForHead (head);

    // The input's conversion keeps within each order, so the product is block diagonal too.
    for (int n = 0; n <= order; ++n)
    {
        const auto first = n * n, end = (n + 1) * (n + 1);

        for (int row = first; row < end; ++row)
        {
            for (int column = first; column < end; ++column)
            {
                double sum = 0.0;

                for (int k = first; k < end; ++k)
                    sum += rotation.entry (row, k) * conversion[k][column];

                destination[row][column] = (float) sum;
            }
        }
    }
}

void AmbisonicSceneDecoder::process (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& feeds, int numSamples) noexcept
{
    jassert (numSamples <= feeds.getNumSamples());

    for (int offset = 0; offset < numSamples; offset += stepSize)
        processStep (scene, feeds, offset, juce::jmin (stepSize, numSamples - offset));
}

void AmbisonicSceneDecoder::processStep (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& feeds,
                                         int offset, int numSamples) noexcept
{
    const auto target = input != nullptr && input->isEnabled() ? input->getOrientation() : Rotation {};
    const auto normalisation = readNormalisation();
    bool isTurning = false;

    if (! isSettled)
    {
        rendered = target;
        applied = normalisation;
        computeMatrix (rendered, applied, current);
        isSettled = true;
    }
    else if (normalisation != applied)
    {
        applied = normalisation;
        computeMatrix (rendered, applied, next);
        isTurning = true;
    }
    else if (rendered.degreesTo (target) > 0.0)
    {
        // A glide that has come within a thousandth of a degree lands, so that a head at rest
        // is rendered exactly where it is.
        const auto fraction = numSamples == stepSize ? stepFraction
                                                     : 1.0 - std::pow (1.0 - stepFraction, (double) numSamples / stepSize);
        const auto step = rendered.degreesTo (target) < 0.001 ? target : rendered.towards (target, fraction);

        if (step.w != rendered.w || step.x != rendered.x || step.y != rendered.y || step.z != rendered.z)
        {
            rendered = step;
            computeMatrix (rendered, applied, next);
            isTurning = true;
        }
    }

    // Channels the buffer lacks are silent.
    const auto available = juce::jmin (channels, scene.getNumChannels());

    if (isTurning)
    {
        for (int i = 0; i < numSamples; ++i)
            ramp[(size_t) i] = (float) (i + 1) / (float) numSamples;

        for (int channel = 0; channel < available; ++channel)
            juce::FloatVectorOperations::multiply (ramped.getWritePointer (channel), scene.getReadPointer (channel, offset),
                                                   ramp.data(), numSamples);
    }

    // Rotated: Σ current · x, and while turning Σ (next − current) · t x, which crossfades
    // from the one matrix to the other across the step.
    for (int n = 0; n <= order; ++n)
    {
        const auto first = n * n, end = (n + 1) * (n + 1);

        for (int row = first; row < end; ++row)
        {
            auto* out = rotated.getWritePointer (row);
            juce::FloatVectorOperations::clear (out, numSamples);

            for (int column = first; column < juce::jmin (end, available); ++column)
            {
                if (current[row][column] != 0.0f)
                    juce::FloatVectorOperations::addWithMultiply (out, scene.getReadPointer (column, offset), current[row][column], numSamples);

                if (isTurning && next[row][column] != current[row][column])
                    juce::FloatVectorOperations::addWithMultiply (out, ramped.getReadPointer (column),
                                                                  next[row][column] - current[row][column], numSamples);
            }
        }
    }

    if (isTurning)
        std::memcpy (current, next, sizeof (Matrix));

    for (int feed = 0; feed < feeds.getNumChannels(); ++feed)
        juce::FloatVectorOperations::clear (feeds.getWritePointer (feed, offset), numSamples);

    for (size_t speaker = 0; speaker < feedOfSpeaker.size(); ++speaker)
    {
        auto* out = feeds.getWritePointer (feedOfSpeaker[speaker], offset);
        const auto* gains = decoding.data() + speaker * (size_t) channels;

        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::addWithMultiply (out, rotated.getReadPointer (channel), gains[channel], numSamples);
    }
}

} // namespace velnor

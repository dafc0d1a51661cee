#include "AmbisonicSceneRotator.h"

#include <cmath>
#include <cstring>

namespace velnor
{

AmbisonicSceneRotator::AmbisonicSceneRotator (int sceneOrder, const std::atomic<int>* normalisation,
                                              const HeadTrackingInput* headTracking, double sampleRate, bool leadWithStereoPair)
    : order (juce::jlimit (1, SphericalHarmonics::maxOrder, sceneOrder)),
      channels (SphericalHarmonics::numChannels (order)),
      pairsTheFront (leadWithStereoPair),
      input (headTracking),
      normalisationSource (normalisation)
{
    for (int kind = 0; kind < numNormalisations; ++kind)
    {
        const auto toSn3d = toAmbiX (static_cast<AmbisonicNormalisation> (kind), order);

        for (int acn = 0; acn < channels; ++acn)
        {
            for (int in = 0; in < channels; ++in)
            {
                if (toSn3d[(size_t) acn][(size_t) in] != 0.0)
                {
                    sourceChannel[kind][acn] = in;
                    sourceScale[kind][acn] = (float) toSn3d[(size_t) acn][(size_t) in];
                }
            }
        }
    }

    for (int row = 0; row < channels; ++row)
    {
        const auto n = SphericalHarmonics::orderOfChannel (row);
        firstColumn[row] = pairsTheFront && row < 2 ? 0 : n * n;
        endColumn[row] = pairsTheFront && row < 2 ? 4 : (n + 1) * (n + 1);
    }

    stepSize = juce::jlimit (1, (int) std::size (ramp), (int) std::lround (stepSeconds * sampleRate));
    stepFraction = 1.0 - std::exp (-stepSize / (sampleRate * glideSeconds));
    stepOutput.setSize (channels, stepSize);
    applied = readNormalisation();
    computeMatrix (rendered, applied, current);
}

AmbisonicNormalisation AmbisonicSceneRotator::readNormalisation() const noexcept
{
    const auto kind = normalisationSource != nullptr ? normalisationSource->load (std::memory_order_relaxed) : 0;
    return juce::isPositiveAndBelow (kind, numNormalisations) ? static_cast<AmbisonicNormalisation> (kind) : AmbisonicNormalisation::sn3d;
}

void AmbisonicSceneRotator::computeMatrix (const Rotation& head, AmbisonicNormalisation normalisation, Matrix& destination) noexcept
{
    rotation.setForHead (head);
    const auto kind = (int) normalisation;
    std::memset (destination, 0, sizeof (Matrix));

    // The rotation's blocks times the input's conversion: column k of the conversion has one
    // entry, at row sourceChannel's ACN channel, so each product is one term.
    for (int row = 0; row < channels; ++row)
    {
        const auto n = SphericalHarmonics::orderOfChannel (row);

        for (int acn = n * n; acn < (n + 1) * (n + 1); ++acn)
            destination[row][sourceChannel[kind][acn]] += (float) rotation.entry (row, acn) * sourceScale[kind][acn];
    }

    if (pairsTheFront)
    {
        for (int column = 0; column < 4; ++column)
        {
            const auto w = destination[0][column], y = destination[1][column];
            destination[0][column] = 0.5f * (w + y);
            destination[1][column] = 0.5f * (w - y);
        }
    }
}

void AmbisonicSceneRotator::process (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& rotated, int numSamples) noexcept
{
    jassert (rotated.getNumChannels() >= channels && numSamples <= rotated.getNumSamples());

    for (int offset = 0; offset < numSamples; offset += stepSize)
        processStep (scene, rotated, offset, juce::jmin (stepSize, numSamples - offset));
}

void AmbisonicSceneRotator::processStep (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& rotated,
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

    if (isTurning)
        for (int i = 0; i < numSamples; ++i)
            ramp[i] = (float) (i + 1) / (float) numSamples;

    // Channels the buffer lacks are silent.
    const auto available = juce::jmin (channels, scene.getNumChannels());

    // Into a step's own buffer first, so that the scene may be the buffer rotated into.
    for (int row = 0; row < channels; ++row)
    {
        auto* out = stepOutput.getWritePointer (row);
        std::fill (out, out + numSamples, 0.0f);

        for (int column = firstColumn[row]; column < juce::jmin (endColumn[row], available); ++column)
        {
            const auto* in = scene.getReadPointer (column, offset);
            const auto gain = current[row][column];

            if (isTurning)
            {
                // From the one matrix to the other across the step.
                const auto change = next[row][column] - gain;

                if (gain != 0.0f || change != 0.0f)
                    for (int i = 0; i < numSamples; ++i)
                        out[i] += (gain + ramp[i] * change) * in[i];
            }
            else if (gain != 0.0f)
            {
                for (int i = 0; i < numSamples; ++i)
                    out[i] += gain * in[i];
            }
        }
    }

    if (isTurning)
        std::memcpy (current, next, sizeof (Matrix));

    for (int row = 0; row < channels; ++row)
        rotated.copyFrom (row, offset, stepOutput, row, 0, numSamples);
}

} // namespace velnor

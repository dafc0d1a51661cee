#include "HeadTrackingSet.h"

#include "dsp/ImpulseResponseResampler.h"

#include <EmbeddedDataIndex.inc>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velnor
{

namespace
{
    /** Little-endian fields from a block, refusing to read past its end. */
    class ByteReader
    {
    public:
        ByteReader (const void* data, size_t size) : bytes (static_cast<const unsigned char*> (data)), remaining (size) {}

        uint32_t u32()
        {
            const auto* p = take (4);
            return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
        }

        float f32()
        {
            const auto bits = u32();
            float value;
            std::memcpy (&value, &bits, sizeof (value));

            if (! std::isfinite (value))
                throw std::runtime_error ("the head-tracking data holds a value that is not a number");

            return value;
        }

        juce::String text (size_t width)
        {
            const auto* p = take (width);
            return juce::String (juce::CharPointer_ASCII ((const char*) p), (size_t) strnlen ((const char*) p, width));
        }

        size_t getRemaining() const noexcept { return remaining; }

    private:
        const unsigned char* take (size_t count)
        {
            if (count > remaining)
                throw std::runtime_error ("the head-tracking data ends early");

            const auto* p = bytes;
            bytes += count;
            remaining -= count;
            return p;
        }

        const unsigned char* bytes;
        size_t remaining;
    };

    /** Brings single-channel taps to another rate, in pairs for the resampler. */
    std::vector<float> resampled (const ImpulseResponseResampler& resampler, const float* taps, int length)
    {
        juce::AudioBuffer<float> pair (2, length);
        pair.copyFrom (0, 0, taps, length);
        pair.copyFrom (1, 0, taps, length);
        const auto result = resampler.resample (pair);
        return { result.getReadPointer (0), result.getReadPointer (0) + result.getNumSamples() };
    }
} // namespace

HeadTrackingSet HeadTrackingSet::embedded (double sampleRate)
{
    return fromData (tarnwell_head_tracking, (size_t) tarnwell_head_tracking_size, sampleRate);
}

HeadTrackingSet HeadTrackingSet::fromData (const void* data, size_t size, double rate)
{
    if (! (rate >= 1.0))
        throw std::runtime_error ("head tracking cannot run at a sample rate of " + std::to_string (rate) + " Hz");

    ByteReader in (data, size);

    if (in.text (4) != "TWHT" || in.u32() != 1)
        throw std::runtime_error ("the head-tracking data is not in a known format");

    const auto sourceRate = (double) in.u32();
    const auto responseTaps = (int) in.u32();
    const auto correctionTaps = (int) in.u32();

    HeadTrackingSet set;
    set.numAzimuths = (int) in.u32();
    set.numElevations = (int) in.u32();
    set.azimuthStep = in.f32();
    set.elevationStep = in.f32();
    set.lowestElevation = in.f32();
    const auto sourceLead = (double) in.f32();
    const auto numSpeakers = (int) in.u32();

    const auto plausible = sourceRate >= 8000.0 && responseTaps > 0 && responseTaps <= 4096 && correctionTaps > 0
                           && correctionTaps <= 4096 && set.numAzimuths > 1 && set.numAzimuths <= 3600
                           && set.numElevations > 1 && set.numElevations <= 1801
                           && std::abs (set.azimuthStep * set.numAzimuths - 360.0) < 1.0e-3
                           && set.elevationStep > 0.0 && numSpeakers >= 0 && numSpeakers <= 1000;

    if (! plausible)
        throw std::runtime_error ("the head-tracking data's dimensions are not consistent");

    const auto numPoints = (size_t) set.numAzimuths * (size_t) set.numElevations;
    const auto expected = numPoints * 2 * (size_t) (1 + responseTaps) * 4 + (size_t) numSpeakers * (16 + 12 + 4 * (size_t) correctionTaps);

    if (in.getRemaining() != expected)
        throw std::runtime_error ("the head-tracking data is not the size its header announces");

    const ImpulseResponseResampler resampler (sourceRate, rate);
    const auto ratio = rate / sourceRate;
    set.sampleRate = rate;
    set.lead = sourceLead * ratio;

    std::vector<float> taps ((size_t) responseTaps);

    for (size_t point = 0; point < numPoints; ++point)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            set.onsets.push_back ((float) (in.f32() * ratio));

            for (auto& tap : taps)
                tap = in.f32();

            const auto atRate = resampled (resampler, taps.data(), responseTaps);

            if (set.responseLength == 0)
            {
                set.responseLength = (int) atRate.size();
                set.responses.reserve (numPoints * 2 * atRate.size());
            }

            set.responses.insert (set.responses.end(), atRate.begin(), atRate.end());
        }
    }

    std::vector<float> correction ((size_t) correctionTaps);

    for (int index = 0; index < numSpeakers; ++index)
    {
        Speaker speaker;
        speaker.label = in.text (16);
        speaker.azimuth = in.f32();
        speaker.elevation = in.f32();
        speaker.onset = in.f32() * rate / 192000.0; // the library's responses are at 192 kHz

        for (auto& tap : correction)
            tap = in.f32();

        speaker.correction = resampled (resampler, correction.data(), correctionTaps);
        set.speakers.push_back (std::move (speaker));
    }

    return set;
}

const float* HeadTrackingSet::responseOf (int point, int ear) const noexcept
{
    return responses.data() + (size_t) (2 * point + ear) * (size_t) responseLength;
}

const HeadTrackingSet::Speaker* HeadTrackingSet::findSpeaker (const juce::String& label) const noexcept
{
    for (const auto& speaker : speakers)
        if (speaker.label == label)
            return &speaker;

    return nullptr;
}

HeadTrackingSet::Weights HeadTrackingSet::weightsFor (double azimuth, double elevation) const noexcept
{
    // Bilinear in azimuth and elevation: at the poles every azimuth of a row is the same
    // direction, so the weights still move continuously there.
    const auto row = juce::jlimit (0.0, (double) (numElevations - 1), (elevation - lowestElevation) / elevationStep);
    const auto lowerRow = juce::jmin ((int) row, numElevations - 2);
    const auto rowFraction = (float) (row - lowerRow);

    auto column = std::fmod (azimuth / azimuthStep, (double) numAzimuths);
    if (column < 0.0)
        column += numAzimuths;

    const auto leftColumn = juce::jmin ((int) column, numAzimuths - 1);
    const auto rightColumn = (leftColumn + 1) % numAzimuths;
    const auto columnFraction = (float) (column - leftColumn);

    const auto point = [this] (int r, int c) { return r * numAzimuths + c; };

    return { { { point (lowerRow, leftColumn), (1.0f - rowFraction) * (1.0f - columnFraction) },
               { point (lowerRow, rightColumn), (1.0f - rowFraction) * columnFraction },
               { point (lowerRow + 1, leftColumn), rowFraction * (1.0f - columnFraction) },
               { point (lowerRow + 1, rightColumn), rowFraction * columnFraction } } };
}

} // namespace velnor

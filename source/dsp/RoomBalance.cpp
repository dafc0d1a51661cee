#include "RoomBalance.h"

#include "RealFft.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

RoomBalance::Energies RoomBalance::measure (const std::vector<BinauralResponse>& responses,
                                            const std::vector<BinauralResponse>& directSounds, double sampleRate)
{
    jassert (responses.size() == directSounds.size());

    size_t longest = 1;
    for (const auto& response : responses)
        longest = std::max ({ longest, response.left.size(), response.right.size() });

    const auto size = (int) juce::nextPowerOfTwo ((int) longest);
    const RealFft fft (size);
    const auto numBins = size / 2 + 1;
    AlignedFloats time ((size_t) size), spectrum (2 * (size_t) numBins);

    // Per ear, the sums over the speakers of the direct sounds' and the rooms' spectra: the
    // speakers play the same signal.
    std::vector<double> direct (2 * (size_t) numBins), room (2 * (size_t) numBins);
    Energies energies { 0.0, 0.0, 0.0 };

    for (int ear = 0; ear < 2; ++ear)
    {
        std::fill (direct.begin(), direct.end(), 0.0);
        std::fill (room.begin(), room.end(), 0.0);

        for (size_t speaker = 0; speaker < responses.size(); ++speaker)
        {
            const auto& whole = ear == 0 ? responses[speaker].left : responses[speaker].right;
            const auto& first = ear == 0 ? directSounds[speaker].left : directSounds[speaker].right;

            for (int part = 0; part < 2; ++part)
            {
                std::fill (time.data(), time.data() + size, 0.0f);

                for (size_t n = 0; n < whole.size(); ++n)
                {
                    const auto directPart = n < first.size() ? first[n] : 0.0f;
                    time.data()[n] = part == 0 ? directPart : whole[n] - directPart;
                }

                fft.forward (time.data(), spectrum.data());
                auto& sum = part == 0 ? direct : room;

                for (size_t i = 0; i < sum.size(); ++i)
                    sum[i] += spectrum.data()[i];
            }
        }

        // Pink noise over the audible band: every bin weighted by 1 / f.
        const auto highest = std::min (20000.0, 0.45 * sampleRate);

        for (int bin = 1; bin < numBins; ++bin)
        {
            const auto frequency = bin * sampleRate / size;

            if (frequency < 20.0 || frequency > highest)
                continue;

            const auto weight = 1.0 / frequency;
            const auto dr = direct[2 * (size_t) bin], di = direct[2 * (size_t) bin + 1];
            const auto rr = room[2 * (size_t) bin], ri = room[2 * (size_t) bin + 1];
            energies.direct += weight * (dr * dr + di * di);
            energies.cross += weight * (dr * rr + di * ri);
            energies.room += weight * (rr * rr + ri * ri);
        }
    }

    return energies;
}

RoomBalance::RoomBalance (const Energies& measured, double sampleRate)
    : energies (measured)
{
    proportion.reset (sampleRate, glideSeconds);
    proportion.setCurrentAndTargetValue (1.0f);
}

void RoomBalance::setProportion (float newProportion) noexcept
{
    proportion.setTargetValue (juce::jlimit (0.0f, 1.0f, newProportion));
}

void RoomBalance::settle() noexcept
{
    proportion.setCurrentAndTargetValue (proportion.getTargetValue());
}

float RoomBalance::gainFor (float proportionOfRoom) const noexcept
{
    const auto r = (double) proportionOfRoom;
    const auto whole = energies.whole();
    const auto part = energies.direct + 2.0 * r * energies.cross + r * r * energies.room;
    return part > 0.0 && whole > 0.0 ? (float) std::sqrt (whole / part) : 1.0f;
}

void RoomBalance::apply (float* left, float* right, const float* directLeft, const float* directRight, int numSamples) noexcept
{
    if (! proportion.isSmoothing())
    {
        const auto r = proportion.getCurrentValue();
        const auto gain = gainFor (r);
        const auto wholeWeight = gain * r, directWeight = gain * (1.0f - r);

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = wholeWeight * left[i] + directWeight * directLeft[i];
            right[i] = wholeWeight * right[i] + directWeight * directRight[i];
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto r = proportion.getNextValue();
        const auto gain = gainFor (r);
        left[i] = gain * (r * left[i] + (1.0f - r) * directLeft[i]);
        right[i] = gain * (r * right[i] + (1.0f - r) * directRight[i]);
    }
}

} // namespace velnor

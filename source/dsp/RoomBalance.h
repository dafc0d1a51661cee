#pragma once

#include "BinauralConvolutionEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace velnor
{

/** How much of the room a render lets through, at a fair level.

    Every response is its direct sound (under its direct-sound window) and the room after it.
    With a proportion r of the room the ears hear g(r) · (direct + r · room), which is
    g(r) · (r · whole + (1 - r) · direct): the engine's whole render and its direct sounds
    alone, mixed. g keeps the library's calibration at every r: pink noise played alike by a
    stereo pair of speakers reaches each ear at the level it has with the whole room, so that
    a listener comparing settings judges space and not loudness. The level of that pair's ears
    is a quadratic in r, from three pink-weighted spectral sums of its direct sounds and rooms.

    The proportion glides to a new setting over 50 ms, so that a change or an automated sweep
    is smooth. At the whole room and at rest the render is left as it is, to the bit. */
class RoomBalance
{
public:
    /** Pink-weighted energies of a stereo pair's ears (both speakers fed the same signal):
        of the direct sounds, of their product with the rooms (the cross term) and of the
        rooms. */
    struct Energies
    {
        double direct = 1.0, cross = 0.0, room = 0.0;

        double whole() const noexcept { return direct + 2.0 * cross + room; }
    };

    /** The energies of these responses and their direct sounds, played alike, at sampleRate. */
    static Energies measure (const std::vector<BinauralResponse>& responses, const std::vector<BinauralResponse>& directSounds,
                             double sampleRate);

    RoomBalance (const Energies& energies, double sampleRate);

    /** The proportion of the room to glide to, 0 to 1; read once per block. */
    void setProportion (float proportion) noexcept;

    /** Puts the proportion where it is set, at once. */
    void settle() noexcept;

    /** The whole room and no glide: the render needs nothing of this. */
    bool isWholeRoom() const noexcept { return ! proportion.isSmoothing() && proportion.getTargetValue() >= 1.0f; }

    /** The gain g(r) that keeps the level fair with a proportion r of the room. */
    float gainFor (float proportionOfRoom) const noexcept;

    /** Mixes the whole render and the direct sounds alone into the whole render's buffers. */
    void apply (float* left, float* right, const float* directLeft, const float* directRight, int numSamples) noexcept;

    static constexpr double glideSeconds = 0.05;

private:
    const Energies energies;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> proportion;
};

} // namespace velnor

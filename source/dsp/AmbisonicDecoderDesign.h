#pragma once

#include "SphericalHarmonics.h"

#include <vector>

namespace velnor
{

/** An Ambisonic decoder onto a set of loudspeakers: the gain of every speaker for every ACN/SN3D
    channel, designed off the audio thread.

    Why this design. The virtual speakers are the measured room's own (the 22.2 layout's 22
    full-range speakers: a ring of ten, eight above at 40°, one overhead, three low in front),
    so every direction is heard through responses that were measured, and a plane wave from a
    speaker's direction should sound like that speaker. Designs that give even loudness and
    sharp images were measured on the library's responses, through the renderer, against each
    speaker of 22.2 rendered alone (plane waves at the 22 directions; the direct sound's ITD
    below 1.5 kHz and ILD from 1 to 8 kHz; worst and mean errors over the speakers):

    - all-round decoding (AllRAD: panning on the hull's triangles, an imaginary speaker at the
      nadir, projected onto the harmonics; Zotter & Frank, JAES 60(10), 2012), max-rE:
      third order 124 µs / 5.6 dB worst, 53 µs / 1.8 dB mean; second 184 µs / 6.1 dB;
      first 372 µs / 5.8 dB worst, 139 µs / 2.6 dB mean. A plane wave's energy over the
      speakers varies by ±1.4 dB round the horizon at third order: the front's dense ring
      shares it among more speakers than the sides do.
    - energy-preserving decoding (EPAD: D = Yᵀ (Y Yᵀ)^(-1/2), the speakers' orthonormal
      harmonics made orthonormal; Zotter, Pomberger & Noisternig, Acta Acustica 98, 2012),
      max-rE: third order 108 µs / 5.3 dB worst, 38 µs / 1.7 dB mean; second 177 µs /
      5.6 dB; first 374 µs / 7.3 dB worst, 153 µs / 3.1 dB mean. Every plane wave leaves with
      exactly the same energy, from any direction.
    - mode matching (the pseudo-inverse) and either design without max-rE over the whole band:
      worse level differences (third order 6.3 to 6.7 dB worst).

    So orders 2 and 3 are decoded energy-preserving, with the sharper images and even loudness
    by construction, and the first order all-round, whose level differences are 1.5 dB closer
    there. Both weight the orders for the largest energy vector (max-rE, gₙ =
    Pₙ(cos(137.9° / (N + 1.51))); Daniel, Rault & Polack, AES 105, 1998). Below N × 700 Hz,
    where the time differences live, the basic energy-preserving design (no max-rE, its
    velocity vector whole) takes over, folded into the scene's responses (VirtualSpeakers.h):
    with it the third order measured 86 µs / 4.7 dB worst and 20 µs / 1.9 dB mean, the second
    168 µs / 5.1 dB and 45 µs / 2.0 dB, the first 274 µs / 5.8 dB and 82 µs / 2.6 dB.

    No decoder of these orders brings every lateral speaker's level difference within 2 dB:
    the order spreads a plane wave over about ±30° (third order) to ±55° (first), and any
    neighbour nearer the median plane lowers the difference (at FL45, from 12.6 dB to 7.9).
    The scene's responses therefore decode the rooms only, and fit the direct sounds above
    1.5 kHz by magnitude instead (DirectSoundFit): third order 92 µs / 3.9 dB worst and 17 µs /
    1.2 dB mean (21 of the 22 speakers within 60 µs, 17 within 2 dB), second 189 µs / 3.9 dB
    and 42 µs / 1.3 dB, first 294 µs / 4.2 dB and 70 µs / 1.3 dB (18 within 120 µs, 21 within
    4 dB). What is left is largest at the speakers the set surrounds least: the upper side pair
    and the low front centre, with no speaker below or behind them.

    Both designs are scaled so that a plane wave carries one speaker's energy at full level
    (on average over the sphere, for the all-round design), which keeps the library's
    calibration. */
struct AmbisonicDecoderDesign
{
    int order = 0;
    int numSpeakers = 0;
    std::vector<double> gains; // [speaker][ACN channel], numChannels (order) per speaker

    double gain (int speaker, int channel) const noexcept
    {
        return gains[(size_t) (speaker * SphericalHarmonics::numChannels (order) + channel)];
    }

    /** The decoder this renderer uses for an order (1 to 3): see above. Not for the audio
        thread. Throws std::invalid_argument for a set it cannot decode onto. */
    static AmbisonicDecoderDesign forOrder (const std::vector<Direction>& speakers, int order);

    /** All-round decoding: panning on the triangles of the speakers' convex hull, sampled over
        the sphere and projected onto the harmonics. Caps with no speaker within 45° of their
        pole are closed by an imaginary speaker, whose share is dropped, so that sound from
        there fades rather than jumping to a distant speaker. Four or more speakers on one face
        of the hull (the quadrilaterals between two rings) make no arbitrary choice of
        diagonal: a direction there takes the mean of both triangulations, which keeps a
        symmetric set's decoder symmetric. */
    static AmbisonicDecoderDesign allRound (const std::vector<Direction>& speakers, int order);

    /** Energy-preserving decoding: needs at least one speaker per channel; modes the set
        cannot carry at all are left out. */
    static AmbisonicDecoderDesign energyPreserving (const std::vector<Direction>& speakers, int order);

    /** The same without the max-rE weights (every order at full weight, "basic"), which keeps
        a plane wave's velocity vector whole: the decoder for low frequencies, where the
        interaural time difference lives. Scaled so that its omnidirectional part feeds the
        speakers as forOrder's design does, so that the two bands join at one level (scaled
        for a plane wave's pressure instead, the low band would lie 1.5 dB under the high one,
        and the cues near the crossover were measured worse: first order 133 µs mean against
        82). */
    static AmbisonicDecoderDesign energyPreservingBasic (const std::vector<Direction>& speakers, int order);

    /** The max-rE weight of order n in a decoder of order N. */
    static double maxReWeight (int n, int order) noexcept;

private:
    static AmbisonicDecoderDesign energyPreservingWeighted (const std::vector<Direction>& speakers, int order, bool maxRe);
};

} // namespace velnor

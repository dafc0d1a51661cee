#pragma once

#include "BinauralConvolutionEngine.h"
#include "SphericalHarmonics.h"

#include <vector>

namespace velnor
{

/** The direct sounds of a set of measured speakers, fitted in the spherical-harmonic domain: one
    short pair of filters per ACN/SN3D channel, such that a plane wave from each speaker's
    direction renders that speaker's own direct sound as closely as the order allows.

    Decoding onto the speakers spreads a plane wave over its neighbours, and their direct sounds
    add in energy above a kilohertz or two: a lateral speaker's level difference loses several
    decibels to neighbours nearer the median plane. Fitting the direct sounds themselves, the
    low frequencies in full (least squares, where the waveforms and so the time differences
    matter) and above the order's limit their magnitudes only, each bin's phases taken from the
    fit of the bin below (magnitude least squares: Schörkhuber, Zaunschirm & Höldrich, "Binaural
    rendering of Ambisonic signals via magnitude least squares", DAGA 2018), keeps each ear's
    level where the speaker has it: the phases the order cannot follow are given up, and the
    magnitudes, which carry the level differences, are kept.

    Each speaker's direct sound is its response from the start to 2.5 ms after its onset (the
    first sample at a tenth of its peak), faded out over 0.5 ms; the rest is its room. Not for
    the audio thread. */
struct DirectSoundFit
{
    std::vector<BinauralResponse> direct;  // each speaker's direct sound, as long as its response
    std::vector<BinauralResponse> room;    // the rest of each response
    std::vector<BinauralResponse> fitted;  // one pair per ACN channel

    /** Splits the responses (one per direction, at sampleRate) and fits their direct sounds at
        this order, magnitudes only above magnitudeHz. */
    static DirectSoundFit of (const std::vector<Direction>& directions, const std::vector<BinauralResponse>& responses,
                              int order, double sampleRate, double magnitudeHz);
};

} // namespace velnor

#pragma once

#include "SofaHrirSet.h"
#include "StereoResponse.h"

#include <string>
#include <vector>

namespace velnor
{

/** What the plug-in needs to move each speaker's direct sound with the listener's head, in one
    binary block it embeds:

    - the anechoic head-related set on a regular grid of directions (every 5 degrees of azimuth
      and elevation, 48 kHz), each ear shifted by a fraction of a sample so that its onset lies
      at the same lead, with the onset kept beside it: responses of neighbouring directions then
      blend without comb filtering, and the blended onsets put the interaural delay back;
    - per speaker (not the low-frequency ones): its direction, the onset of its direct sound in
      the library (at the library's 192 kHz), and the filter that matches the anechoic set to
      that direct sound (the library's calibration included).

    Layout (little-endian, 32-bit fields): "TWHT", version, sample rate, response taps,
    correction taps, azimuths, elevations, azimuth step, elevation step, lowest elevation, lead,
    speakers; then for each elevation, azimuth and ear: onset and taps; then for each speaker:
    a 16-byte label, azimuth, elevation, library onset and the correction's taps. */
class HeadTrackingData
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int stepDegrees = 5;
    static constexpr int numAzimuths = 360 / stepDegrees;
    static constexpr int numElevations = 180 / stepDegrees + 1;
    static constexpr size_t responseTaps = 128;
    static constexpr size_t correctionTaps = 128;
    static constexpr double leadSamples = 8.0;
    static constexpr unsigned version = 1;
    static constexpr int lowestElevation = -90;

    /** Samples the grid from the set, which must be at 48 kHz. */
    explicit HeadTrackingData (const SofaHrirSet& headResponses);

    /** The grid of encoded data, without its speakers. Throws std::invalid_argument when the
        data is not of this grid's layout. */
    static HeadTrackingData decodeGrid (const unsigned char* encoded, size_t size);

    /** Where a speaker of encoded data stands. */
    struct SpeakerDirection
    {
        std::string label;
        double azimuth = 0.0, elevation = 0.0;
    };

    /** The speakers of encoded data and their directions. Throws std::invalid_argument when the
        data is not of this grid's layout. */
    static std::vector<SpeakerDirection> decodeSpeakerDirections (const unsigned char* encoded, size_t size);

    /** A speaker whose direct sound follows the head. */
    void addSpeaker (const std::string& label, double azimuth, double elevation, double libraryOnset,
                     const std::vector<double>& correction);

    std::vector<unsigned char> encode() const;

    /** The grid's points, row by row from the lowest elevation, each row from azimuth 0. */
    static constexpr int numPoints = numAzimuths * numElevations;
    static double elevationOfPoint (int point) noexcept { return lowestElevation + (point / numAzimuths) * stepDegrees; }

    const std::vector<double>& tapsOf (int point, int ear) const { return grid[(size_t) point].taps[ear]; }
    double onsetOf (int point, int ear) const { return grid[(size_t) point].onset[ear]; }

    /** Filters every response of the grid, keeping its length; onsets stay as they are. */
    void filterGrid (const std::vector<double>& filter);

    /** Bytes of an encoded set whose grid is replaced by this one's, its speakers kept.
        Throws std::invalid_argument when the set is not of this grid's layout. */
    std::vector<unsigned char> replaceGridOf (const std::vector<unsigned char>& encodedSet) const;

private:
    HeadTrackingData() = default;

    struct GridPoint
    {
        double onset[2] {};
        std::vector<double> taps[2];
    };

    struct Speaker
    {
        std::string label;
        double azimuth, elevation, libraryOnset;
        std::vector<double> correction;
    };

    std::vector<GridPoint> grid; // [elevation][azimuth]
    std::vector<Speaker> speakers;
};

} // namespace velnor

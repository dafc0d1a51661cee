#pragma once

#include "AnechoicResponses.h"
#include "SofaFileReader.h"
#include "StereoResponse.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velnor
{

/** A set of anechoic head-related impulse responses read from a SOFA file (SimpleFreeFieldHRIR),
    converted to one sample rate, with responses for any direction.

    Directions are in degrees: azimuth counter-clockwise from the front (positive to the
    listener's left), elevation upwards from the horizontal plane.
*/
class SofaHrirSet final : public AnechoicResponses
{
public:
    struct Direction
    {
        double azimuth = 0.0;
        double elevation = 0.0;
    };

    /** Loads a file that comes with the program (SofaFileReader::read) and resamples every
        response to sampleRate. Throws std::runtime_error that names the file and says what is
        wrong with it. */
    SofaHrirSet (const std::filesystem::path& file, double sampleRate);

    /** From measurements already read; name is what the description calls them. */
    SofaHrirSet (const SofaMeasurements& measurements, const std::string& name, double sampleRate);

    double getSampleRate() const noexcept override          { return sampleRate; }
    size_t size() const noexcept                            { return directions.size(); }
    const Direction& getDirection (size_t index) const      { return directions[index]; }
    const StereoResponse& getMeasurement (size_t index) const { return measurements[index]; }
    const std::string& getDescription() const noexcept      { return description; }
    double getOriginalSampleRate() const noexcept           { return originalSampleRate; }
    size_t getOriginalTaps() const noexcept                 { return originalTaps; }

    /** The largest angle from any direction to the nearest measured one, in degrees, looked
        for every 5 degrees: a few degrees for a dense set, tens for a sparse or horizontal one. */
    double getLargestGapDegrees() const;

    /** The share of the sphere that measurement index stands for (the weights add up to 1). */
    double getSolidAngleWeight (size_t index) const         { return solidAngleWeights[index]; }

    /** The response for any direction. Off the grid it blends the nearest measurements (two on a
        row of equal elevation, between the two nearest rows), each ear time-aligned to the
        blended onset first, so that blending changes the interaural time difference smoothly
        instead of comb-filtering two delayed copies. */
    StereoResponse responseAt (double azimuth, double elevation) const override;

private:
    struct Row
    {
        double elevation = 0.0;
        std::vector<std::pair<double, size_t>> points;     // (azimuth in [0, 360), index), sorted
    };

    std::vector<std::pair<size_t, double>> findNeighbours (double azimuth, double elevation) const;
    void buildRows();

    /** Whether the set's first ear is the left one. */
    bool isLeftEarFirst (const SofaMeasurements& sofa) const;

    double sampleRate = 0.0, originalSampleRate = 0.0;
    size_t originalTaps = 0;
    std::string description;
    std::vector<Direction> directions;
    std::vector<StereoResponse> measurements;
    std::vector<std::pair<double, double>> onsets;            // (left, right) in samples
    std::vector<double> solidAngleWeights;
    std::vector<Row> rows;                                     // sorted by elevation
};

} // namespace velnor

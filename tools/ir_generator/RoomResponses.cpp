#include "RoomResponses.h"

#include "sets/WavReader.h"

#include <cstdio>
#include <stdexcept>

namespace velnor
{

std::unique_ptr<RoomResponses> RoomResponses::create (const std::filesystem::path& dataDirectory,
                                                      const std::filesystem::path& fallbackSofa,
                                                      std::ostream& log)
{
    const auto hasRoom = std::filesystem::is_directory (dataDirectory / MeasuredRoomResponses::roomFolder);
    const auto hasHead = std::filesystem::is_regular_file (dataDirectory / MeasuredRoomResponses::headFile);

    if (hasRoom || hasHead)
        return std::make_unique<MeasuredRoomResponses> (dataDirectory, log);

    log << "\n"
           "************************************************************************************\n"
           "*  WARNING: the measured data is not at " << dataDirectory.generic_string() << "\n"
           "*  Building the FALLBACK library instead: a SIMULATED room around the head-related\n"
           "*  set " << fallbackSofa.generic_string() << "\n"
           "*  It works, but it is not the measured room the plug-in is meant to ship with.\n"
           "************************************************************************************\n\n";

    return std::make_unique<SimulatedRoomResponses> (fallbackSofa, log);
}

//==============================================================================
MeasuredRoomResponses::MeasuredRoomResponses (const std::filesystem::path& dataDirectory, std::ostream& logStream)
    : roomDirectory (dataDirectory / roomFolder),
      hrirs (dataDirectory / headFile, sampleRate),
      splicer (hrirs),
      log (logStream)
{
}

std::string MeasuredRoomResponses::describe() const
{
    return "measured room responses from " + roomDirectory.generic_string() + ", spliced with " + hrirs.getDescription();
}

StereoResponse MeasuredRoomResponses::responseFor (const SpeakerRecipe& recipe)
{
    const auto file = roomDirectory / ("BBCRD_LR_" + recipe.measurementName() + ".wav");
    const auto data = WavReader::read (file);

    if (data.channels.size() != 2 || data.sampleRate != sampleRate)
        throw std::runtime_error (file.string() + " is not a two-channel 48 kHz recording");

    StereoResponse measurement;
    measurement.left = data.channels[0];
    measurement.right = data.channels[1];
    measurement.sampleRate = data.sampleRate;

    if (! recipe.isSpliced())
        return measurement;

    DirectSoundSplicer::Report report;
    auto spliced = splicer.splice (measurement, recipe.measuredAzimuth, recipe.azimuth, &report);

    char line[200];
    std::snprintf (line, sizeof (line), "  spliced %-8s at %+7.1f deg from %s: onset %.2f ms, correction %+.1f to %+.1f dB (100 Hz - 16 kHz)\n",
                   recipe.label, recipe.azimuth, recipe.measurementName().c_str(),
                   1000.0 * report.onsetSamples / sampleRate, report.correctionMinDb, report.correctionMaxDb);
    log << line;

    return spliced;
}

std::vector<double> MeasuredRoomResponses::matchDirectSound (const StereoResponse& response, const SpeakerRecipe& recipe,
                                                             size_t taps) const
{
    return splicer.matchDirectSound (response, recipe.azimuth, recipe.elevation(), taps);
}

//==============================================================================
SimulatedRoomResponses::SimulatedRoomResponses (const std::filesystem::path& sofaFile, std::ostream&)
    : hrirs (sofaFile, sampleRate),
      room (hrirs)
{
}

std::string SimulatedRoomResponses::describe() const
{
    return "SIMULATED room (fallback) around " + hrirs.getDescription();
}

StereoResponse SimulatedRoomResponses::responseFor (const SpeakerRecipe& recipe)
{
    // The tail's noise is seeded by the speaker's position: mirror-image speakers get unrelated
    // tails, as they would in a real room, and a rebuild gets the same ones.
    const auto key = recipe.measurementName() + "@" + std::to_string (recipe.azimuth);
    uint64_t seed = 0xcbf29ce484222325ull;

    for (auto character : key)
        seed = (seed ^ (unsigned char) character) * 0x100000001b3ull;

    return room.responseFor (recipe.azimuth, recipe.elevation(), seed);
}

std::vector<double> SimulatedRoomResponses::matchDirectSound (const StereoResponse& response, const SpeakerRecipe& recipe,
                                                              size_t taps) const
{
    return matcher.matchDirectSound (response, recipe.azimuth, recipe.elevation(), taps);
}

} // namespace velnor

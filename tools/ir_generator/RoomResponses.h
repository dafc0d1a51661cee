#pragma once

#include "sets/DirectSoundSplicer.h"
#include "LibraryTables.h"
#include "SimulatedRoom.h"
#include "sets/SofaHrirSet.h"
#include "sets/StereoResponse.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace velnor
{

/** Where the room responses of the speakers come from, before the steps every response goes
    through alike (trim, low-frequency treatment, resampling, window, calibration). */
class RoomResponses
{
public:
    virtual ~RoomResponses() = default;

    /** The speaker's binaural room response at the source's own rate. */
    virtual StereoResponse responseFor (const SpeakerRecipe& recipe) = 0;

    virtual std::string describe() const = 0;
    virtual bool isFallback() const = 0;

    /** The anechoic head-related set the responses' direct sounds come from, at their rate. */
    virtual const SofaHrirSet& getHeadResponses() const = 0;

    /** The filter that matches that set to the direct sound of a speaker's response. */
    virtual std::vector<double> matchDirectSound (const StereoResponse& response, const SpeakerRecipe& recipe,
                                                  size_t taps) const = 0;

    /** The measured room if its data is in dataDirectory, otherwise the simulated room around the
        fallback set. Progress and the choice are reported to log. */
    static std::unique_ptr<RoomResponses> create (const std::filesystem::path& dataDirectory,
                                                  const std::filesystem::path& fallbackSofa,
                                                  std::ostream& log);
};

/** Measured binaural room responses of real loudspeakers, completed by head-related responses of
    the same dummy-head model where a direction was not measured. */
class MeasuredRoomResponses : public RoomResponses
{
public:
    MeasuredRoomResponses (const std::filesystem::path& dataDirectory, std::ostream& log);

    StereoResponse responseFor (const SpeakerRecipe& recipe) override;
    std::string describe() const override;
    bool isFallback() const override    { return false; }
    const SofaHrirSet& getHeadResponses() const override    { return hrirs; }
    std::vector<double> matchDirectSound (const StereoResponse& response, const SpeakerRecipe& recipe,
                                          size_t taps) const override;

    static constexpr const char* roomFolder = "bbcrd-brirs";
    static constexpr const char* headFile = "thk-ku100-hrir/HRIR_L2702.sofa";
    static constexpr double sampleRate = 48000.0;

private:
    std::filesystem::path roomDirectory;
    SofaHrirSet hrirs;
    DirectSoundSplicer splicer;
    std::ostream& log;
};

/** The simulated treated room around any anechoic head-related set. */
class SimulatedRoomResponses : public RoomResponses
{
public:
    SimulatedRoomResponses (const std::filesystem::path& sofaFile, std::ostream& log);

    StereoResponse responseFor (const SpeakerRecipe& recipe) override;
    std::string describe() const override;
    bool isFallback() const override    { return true; }
    const SofaHrirSet& getHeadResponses() const override    { return hrirs; }
    std::vector<double> matchDirectSound (const StereoResponse& response, const SpeakerRecipe& recipe,
                                          size_t taps) const override;

    static constexpr double sampleRate = 48000.0;

private:
    SofaHrirSet hrirs;
    DirectSoundSplicer matcher { hrirs };
    SimulatedRoom room;
};

} // namespace velnor

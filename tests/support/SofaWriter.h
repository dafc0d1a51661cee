#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velnor::test
{

/** What a SOFA file written for a test holds: by default a well-formed two-ear
    SimpleFreeFieldHRIR set, whose fields a test may spoil one at a time. */
struct SofaContents
{
    struct Direction { double azimuth, elevation; };

    std::string convention = "SimpleFreeFieldHRIR";
    double sampleRate = 48000.0;
    int taps = 256;
    int receivers = 2;
    bool onePositionForAll = false;     // SourcePosition [I C] instead of [M C]

    // Where the receivers are: the left ear first (at y = +0.09 m, the convention), or both
    // ears on the axis, which says nothing of which is which, with the data in the given order.
    enum class Receivers { leftFirst, onTheAxisLeftFirst, onTheAxisRightFirst };
    Receivers receiverOrder = Receivers::leftFirst;
    std::vector<Direction> directions;

    /** Fills one ear's numTaps taps for a direction (ear 0 left, 1 right). */
    std::function<void (const Direction&, int ear, float* taps, int numTaps)> response;

    /** Directions every `step` degrees of azimuth and elevation, over the whole sphere. */
    static std::vector<Direction> sphere (double step);
};

/** Writes a netCDF-4 file in the SOFA layout; false when it cannot. */
bool writeSofa (const std::string& path, const SofaContents& contents);

/** What a room's SOFA file written for a test holds: by default a well-formed MultiSpeakerBRIR
    file, each emitter a loudspeaker at its direction (EmitterPosition, spherical, relative to a
    source at the listener), one measurement per head orientation. */
struct RoomSofaContents
{
    struct Emitter { double azimuth, elevation; };

    std::string convention = "MultiSpeakerBRIR";
    double sampleRate = 48000.0;
    std::vector<double> measurementRates;  // one per measurement, where given: Data.SamplingRate [M]
    int taps = 4800;
    int receivers = 2;
    bool withPositions = true;             // false: every EmitterPosition at the listener
    std::vector<Emitter> emitters;
    std::vector<double> viewAzimuths { 0.0 }; // the head's orientation in each measurement

    /** Fills one ear's taps for an emitter as the head facing viewAzimuths[measurement] hears it. */
    std::function<void (size_t emitter, size_t measurement, int ear, float* taps, int numTaps)> response;
};

bool writeRoomSofa (const std::string& path, const RoomSofaContents& contents);

} // namespace velnor::test

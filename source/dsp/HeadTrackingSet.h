#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

namespace velnor
{

/** The data that moves each speaker's direct sound with the listener's head, embedded with the
    responses and brought to a processing rate:

    - the dummy head's anechoic responses on a regular grid of directions (every 5 degrees of
      azimuth and elevation), each ear moved to a common lead with its onset kept apart;
    - per speaker (the low-frequency ones have none): its direction, the onset of its direct
      sound in its response, and the filter that matches the anechoic set to that direct sound.

    Directions are in degrees: azimuth counter-clockwise from the front (positive to the
    listener's left), elevation upwards. */
class HeadTrackingSet
{
public:
    struct Speaker
    {
        juce::String label;
        double azimuth = 0.0, elevation = 0.0;
        double onset = 0.0;               // of the leading ear, in samples of the response
        std::vector<float> correction;
    };

    /** The rate the embedded data's grid is stored at. */
    static constexpr double dataSampleRate = 48000.0;

    /** The embedded set at sampleRate. Throws std::runtime_error when it cannot be read. */
    static HeadTrackingSet embedded (double sampleRate);

    /** A set read from the embedded layout in `data`, at sampleRate. Throws std::runtime_error
        for data that is not a whole, consistent set. */
    static HeadTrackingSet fromData (const void* data, size_t size, double sampleRate);

    /** The grid points around a direction and their weights, which add up to 1 and move
        continuously with the direction. */
    using Weights = std::array<std::pair<int, float>, 4>;
    Weights weightsFor (double azimuth, double elevation) const noexcept;

    const float* responseOf (int point, int ear) const noexcept;
    float onsetOf (int point, int ear) const noexcept { return onsets[(size_t) (2 * point + ear)]; }

    int getResponseLength() const noexcept { return responseLength; }
    double getLead() const noexcept { return lead; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumPoints() const noexcept { return numAzimuths * numElevations; }

    /** The speaker of this label, or nullptr when its direct sound does not follow the head. */
    const Speaker* findSpeaker (const juce::String& label) const noexcept;

    /** The same grid with another room's speakers (a listener's own measured room), given at
        this set's rate. */
    HeadTrackingSet withSpeakers (std::vector<Speaker> otherSpeakers) const
    {
        auto set = *this;
        set.speakers = std::move (otherSpeakers);
        return set;
    }

private:
    HeadTrackingSet() = default;

    double sampleRate = 0.0, lead = 0.0;
    int numAzimuths = 0, numElevations = 0, responseLength = 0;
    double azimuthStep = 0.0, elevationStep = 0.0, lowestElevation = 0.0;
    std::vector<float> responses; // [point][ear][tap]
    std::vector<float> onsets;    // [point][ear]
    std::vector<Speaker> speakers;
};

} // namespace velnor

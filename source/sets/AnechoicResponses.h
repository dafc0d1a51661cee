#pragma once

#include "StereoResponse.h"

namespace velnor
{

/** Anechoic head-related responses for any direction, at one sample rate: what a room
    response's direct sound is matched to and replaced by. Directions are in degrees: azimuth
    counter-clockwise from the front (positive to the listener's left), elevation upwards. */
class AnechoicResponses
{
public:
    virtual ~AnechoicResponses() = default;

    virtual double getSampleRate() const noexcept = 0;

    /** Both ears' responses from a direction, with their onsets where the set has them. */
    virtual StereoResponse responseAt (double azimuth, double elevation) const = 0;
};

} // namespace velnor

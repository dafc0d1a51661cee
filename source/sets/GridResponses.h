#pragma once

#include "AnechoicResponses.h"
#include "HeadTrackingData.h"

namespace velnor
{

/** The built-in anechoic set as its grid holds it (every 5 degrees, 48 kHz, each ear aligned
    to a common lead with its onset kept apart), for any direction: the four grid points around
    it blended with their onsets aligned, and each ear's onset put back as an exact delay, as
    the renderer's tracker blends them. What a room's unmeasured speakers are completed with. */
class GridResponses final : public AnechoicResponses
{
public:
    explicit GridResponses (HeadTrackingData grid);

    double getSampleRate() const noexcept override { return HeadTrackingData::sampleRate; }
    StereoResponse responseAt (double azimuth, double elevation) const override;

    /** Long enough for the latest onset of the grid and the response after it. */
    static constexpr size_t responseLength = 256;

private:
    HeadTrackingData grid;
};

} // namespace velnor

#include "HeadTrackingLibrary.h"

#include "Filters.h"
#include "LibraryTables.h"
#include "sets/HeadTrackingData.h"

#include <algorithm>

namespace velnor
{

std::vector<unsigned char> buildHeadTrackingData (RoomResponses& source, const LibraryBuilder& library)
{
    HeadTrackingData data (source.getHeadResponses());
    std::vector<std::string> labels;

    for (const auto& layout : getLayouts())
        for (const auto& channel : layout.channels)
            if (std::find (labels.begin(), labels.end(), channel.label) == labels.end())
                labels.emplace_back (channel.label);

    // The library's responses carry their calibration, and the filter gain of being sampled at
    // 192 kHz: brought back to the measurements' 48 kHz, a response is that factor louder than
    // the measurement it came from, and so must the matched direct sound be.
    const auto gain = library.getCalibration().gain * LibraryBuilder::outputSampleRate / HeadTrackingData::sampleRate;

    for (const auto& label : labels)
    {
        const auto& recipe = findRecipe (label);

        if (recipe.lowFrequency)
            continue;

        auto correction = source.matchDirectSound (source.responseFor (recipe), recipe, HeadTrackingData::correctionTaps);

        for (auto& tap : correction)
            tap *= gain;

        data.addSpeaker (label, recipe.azimuth, recipe.elevation(),
                         OnsetDetector::findLeadingOnset (library.getResponse (label)), correction);
    }

    return data.encode();
}

} // namespace velnor

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velnor
{

/** What a SOFA file of headphone responses (SimpleHeadphoneIR) holds, as the set reader hands
    it over: each repositioning's left and right impulse response, at the file's rate.

    Stored form (little-endian): "TWHR", the format version, the rate, the counts, the taps. */
struct HeadphoneMeasurements
{
    static constexpr std::uint32_t formatVersion = 1;

    double sampleRate = 0.0;
    std::vector<std::array<std::vector<float>, 2>> repositionings;

    std::vector<unsigned char> encode() const;

    /** Throws std::runtime_error when the bytes are not whole measurements of this version. */
    static HeadphoneMeasurements decode (const unsigned char* bytes, size_t size);
};

} // namespace velnor

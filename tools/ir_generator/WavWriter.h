#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velnor
{

/** Encodes one impulse response of the library as the exact WAV file the plug-in embeds:
    RIFF, JUNK (28 zero bytes), fmt (IEEE float, 2 channels, 192 kHz), fact, bext (version 1,
    fixed origination date and time so that every build writes the same bytes), data.
*/
class WavWriter
{
public:
    static constexpr uint32_t sampleRate = 192000;
    static constexpr uint32_t numFrames = 32768;
    static constexpr size_t headerSize = 702;
    static constexpr size_t fileSize = headerSize + (size_t) numFrames * 2 * sizeof (float);

    // Year-month-day and hour-minute-second, each joined by hyphens.
    static constexpr const char* originationDate = "2026-01-01";
    static constexpr const char* originationTime = "00-00-00";

    /** @param left, right  exactly numFrames samples each */
    static std::vector<unsigned char> encode (const std::vector<float>& left, const std::vector<float>& right);
};

} // namespace velnor

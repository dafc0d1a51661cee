#include "WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velnor
{

namespace
{
    uint32_t readUint32 (const unsigned char* bytes) noexcept
    {
        return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
    }

    uint16_t readUint16 (const unsigned char* bytes) noexcept
    {
        return (uint16_t) (bytes[0] | (bytes[1] << 8));
    }

    double decodeSample (const unsigned char* bytes, bool isFloat, int bitsPerSample)
    {
        if (isFloat && bitsPerSample == 32)
        {
            const auto bits = readUint32 (bytes);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        if (isFloat && bitsPerSample == 64)
        {
            const auto bits = (uint64_t) readUint32 (bytes) | ((uint64_t) readUint32 (bytes + 4) << 32);
            double value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        switch (bitsPerSample)
        {
            case 16: return (double) (int16_t) readUint16 (bytes) / 32768.0;
            case 24:
            {
                const auto raw = (int32_t) ((uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16));
                return (double) (raw >= 0x800000 ? raw - 0x1000000 : raw) / 8388608.0;
            }
            case 32: return (double) (int32_t) readUint32 (bytes) / 2147483648.0;
            default: break;
        }

        throw std::runtime_error ("unsupported sample format");
    }
}

WavData WavReader::read (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);

    if (! stream)
        throw std::runtime_error ("cannot open " + file.string());

    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    return fromBytes (bytes.data(), bytes.size(), file.string());
}

WavData WavReader::fromBytes (const unsigned char* bytes, size_t size, const std::string& name, double longestSeconds)
{
    if (bytes == nullptr || size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        throw std::runtime_error (name + " is not a RIFF/WAVE file");

    int formatTag = 0, numChannels = 0, bitsPerSample = 0;
    double sampleRate = 0.0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;

    for (size_t offset = 12; offset + 8 <= size;)
    {
        const auto* chunk = bytes + offset;
        const auto chunkSize = (size_t) readUint32 (chunk + 4);
        const auto available = std::min (chunkSize, size - offset - 8);

        if (std::memcmp (chunk, "fmt ", 4) == 0 && available >= 16)
        {
            formatTag = readUint16 (chunk + 8);
            numChannels = readUint16 (chunk + 10);
            sampleRate = (double) readUint32 (chunk + 12);
            bitsPerSample = readUint16 (chunk + 22);

            // The extensible format names the real one in the first two bytes of its sub-format.
            if (formatTag == 0xfffe && available >= 26)
                formatTag = readUint16 (chunk + 32);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = available;
        }

        // Chunks are padded to an even length.
        offset += 8 + chunkSize + (chunkSize & 1u);
    }

    const auto isFloat = formatTag == 3;
    const auto knownSamples = isFloat ? (bitsPerSample == 32 || bitsPerSample == 64)
                                      : (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);

    if (data == nullptr || numChannels <= 0 || sampleRate <= 0.0 || (formatTag != 1 && formatTag != 3) || ! knownSamples)
        throw std::runtime_error (name + " has no usable audio");

    const auto bytesPerSample = (size_t) bitsPerSample / 8;
    const auto numFrames = dataSize / (bytesPerSample * (size_t) numChannels);

    if ((double) numFrames > longestSeconds * sampleRate)
        throw std::runtime_error (name + " is " + std::to_string ((long long) std::llround ((double) numFrames / sampleRate))
                                  + " s long, far longer than a response can be");

    WavData result;
    result.sampleRate = sampleRate;
    result.channels.assign ((size_t) numChannels, std::vector<double> (numFrames));

    for (size_t frame = 0; frame < numFrames; ++frame)
        for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
            result.channels[channel][frame] = decodeSample (data + (frame * (size_t) numChannels + channel) * bytesPerSample,
                                                            isFloat, bitsPerSample);

    return result;
}

} // namespace velnor

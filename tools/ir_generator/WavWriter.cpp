#include "WavWriter.h"

#include <cstring>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr uint32_t junkSize = 28;
    constexpr uint32_t bextSize = 602;
    constexpr uint32_t dataSize = WavWriter::numFrames * 2 * 4;

    // Offsets inside the bext chunk's body (broadcast wave extension, version 1).
    constexpr size_t bextDateOffset = 320;      // after description 256, originator 32, reference 32
    constexpr size_t bextTimeOffset = 330;
    constexpr size_t bextVersionOffset = 346;   // after the 8-byte time reference

    class ByteWriter
    {
    public:
        explicit ByteWriter (std::vector<unsigned char>& target) : bytes (target) {}

        void tag (const char* fourCharacters)    { bytes.insert (bytes.end(), fourCharacters, fourCharacters + 4); }
        void uint16 (uint32_t value)             { for (int i = 0; i < 2; ++i) bytes.push_back ((unsigned char) (value >> (8 * i))); }
        void uint32 (uint32_t value)             { for (int i = 0; i < 4; ++i) bytes.push_back ((unsigned char) (value >> (8 * i))); }
        void zeros (size_t count)                { bytes.insert (bytes.end(), count, 0); }

        void float32 (float value)
        {
            uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            uint32 (bits);
        }

    private:
        std::vector<unsigned char>& bytes;
    };
}

std::vector<unsigned char> WavWriter::encode (const std::vector<float>& left, const std::vector<float>& right)
{
    if (left.size() != numFrames || right.size() != numFrames)
        throw std::invalid_argument ("an impulse response must have exactly 32768 frames");

    std::vector<unsigned char> bytes;
    bytes.reserve (fileSize);
    ByteWriter out (bytes);

    out.tag ("RIFF");
    out.uint32 ((uint32_t) fileSize - 8);
    out.tag ("WAVE");

    out.tag ("JUNK");
    out.uint32 (junkSize);
    out.zeros (junkSize);

    out.tag ("fmt ");
    out.uint32 (16);
    out.uint16 (3);                         // IEEE floating point
    out.uint16 (2);
    out.uint32 (sampleRate);
    out.uint32 (sampleRate * 2 * 4);
    out.uint16 (2 * 4);
    out.uint16 (32);

    out.tag ("fact");
    out.uint32 (4);
    out.uint32 (numFrames);

    out.tag ("bext");
    out.uint32 (bextSize);
    const auto bextStart = bytes.size();
    out.zeros (bextSize);
    std::memcpy (bytes.data() + bextStart + bextDateOffset, originationDate, 10);
    std::memcpy (bytes.data() + bextStart + bextTimeOffset, originationTime, 8);
    bytes[bextStart + bextVersionOffset] = 1;

    out.tag ("data");
    out.uint32 (dataSize);

    for (size_t frame = 0; frame < numFrames; ++frame)
    {
        out.float32 (left[frame]);
        out.float32 (right[frame]);
    }

    if (bytes.size() != fileSize)
        throw std::logic_error ("WAV layout does not add up");

    return bytes;
}

} // namespace velnor

#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velnor
{

/** Decoded audio of a WAV file: one vector per channel. */
struct WavData
{
    std::vector<std::vector<double>> channels;
    double sampleRate = 0.0;
};

/** Reads RIFF/WAVE files with PCM (16, 24, 32 bit) or IEEE float (32, 64 bit) samples, plain or
    in the extensible format, skipping every chunk it does not need. Throws std::runtime_error
    when the file cannot be used. Sizes come from the file and are never trusted: nothing is read
    past the bytes given. */
class WavReader
{
public:
    static WavData read (const std::filesystem::path& file);

    /** The same from a file's bytes; name is what messages call it. A file longer than
        longestSeconds is refused, with its length, before anything is decoded. */
    static WavData fromBytes (const unsigned char* bytes, size_t size, const std::string& name,
                              double longestSeconds = 1.0e300);
};

} // namespace velnor

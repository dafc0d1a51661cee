#pragma once

#include <filesystem>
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
    when the file cannot be used. */
class WavReader
{
public:
    static WavData read (const std::filesystem::path& file);
};

} // namespace velnor

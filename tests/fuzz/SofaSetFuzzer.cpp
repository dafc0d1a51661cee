// libFuzzer target: any file a user may choose as their own head-related set. It is written to
// a file and read as the plug-in reads one: parsed by libmysofa in a child process (which a
// damaged file may crash or stall), checked, handed back and made into a set. The program must
// read it or refuse it with a reason; it must never crash, hang or exhaust its memory.

#include "tracking/SofaHrirSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto path = std::filesystem::temp_directory_path() / ("tarnwell-fuzzed-" + std::to_string (getpid()) + ".sofa");

    if (auto* file = std::fopen (path.c_str(), "wb"))
    {
        std::fwrite (data, 1, size, file);
        std::fclose (file);
    }

    try
    {
        // A short limit for the child: a file that stalls the parser costs this much per run.
        const auto measurements = velnor::SofaFileReader::readIsolated (path, "fuzzed.sofa", 2.0);
        const velnor::SofaHrirSet set (measurements, "fuzzed.sofa", 48000.0);

        if (set.size() == 0)
            __builtin_trap();  // a set that was read has directions
    }
    catch (const std::runtime_error&)
    {
        // Refused, with a reason: what a file that is not a usable set must get.
    }

    return 0;
}

// libFuzzer target: any file a user may choose as their own head-related set or room, and any
// file the data folder may hold as a prepared set or room. The first go to the set reader, as the
// plug-in sends them (libmysofa parses a SOFA file, and the reader a folder's WAV files, in the
// reader's process, which a damaged file may crash or stall); the second are read in this
// process, as a restored session reads them. Each must be read or refused with a reason; the
// program must never crash, hang or exhaust its memory.

#include "sets/OwnRoom.h"
#include "sets/PersonalHeadSet.h"
#include "sets/SetReader.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A file that stalls the SOFA library is stopped at the reader's time limit: short here, so
    // that the two reads of one input stay inside the fuzzer's own limit for an input.
    static const velnor::SetReader reader (velnor::SetReader().getProgram(), 2.0);

    try
    {
        const auto prepared = reader.prepare (juce::MemoryBlock (data, size), "fuzzed.sofa");

        if (velnor::PersonalHeadSet::fromPrepared (prepared, "fuzzed.sofa")->getNumDirections() <= 0)
            __builtin_trap();  // a set that was read has directions
    }
    catch (const std::runtime_error&)
    {
        // Refused, with a reason: what a file that is not a usable set must get.
    }

    try
    {
        velnor::PersonalHeadSet::fromPrepared (velnor::PreparedSet::decode (data, size), "fuzzed.prepared");
    }
    catch (const std::runtime_error&)
    {
    }

    // The same bytes as a room: a SOFA file, or a folder's files where they begin as a bundle.
    try
    {
        const auto prepared = reader.prepareRoom (juce::MemoryBlock (data, size), "fuzzed room");

        if (velnor::OwnRoom::fromPrepared (prepared, "fuzzed room")->getLongestResponseSeconds() <= 0.0)
            __builtin_trap();  // a room that was read has responses
    }
    catch (const std::runtime_error&)
    {
    }

    try
    {
        velnor::OwnRoom::fromPrepared (velnor::PreparedRoom::decode (data, size), "fuzzed.prepared");
    }
    catch (const std::runtime_error&)
    {
    }

    return 0;
}

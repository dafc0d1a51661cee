#pragma once

#include "HeadphoneMeasurements.h"
#include "PreparedRoom.h"
#include "PreparedSet.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace velnor
{

/** The set reader, tarnwell-set-reader: the program that reads a listener's SOFA file with
    libmysofa and prepares it (SetPreparation), so that a damaged or crafted file can crash or
    stall that program and never the host, and libmysofa is never loaded into the host's
    process. It lives beside the plug-in's module in each bundle (and beside the programs).

    The file's bytes go to the reader on its standard input, the same bytes whose digest names
    the set, so a file replaced meanwhile cannot be prepared under another file's name. */
class SetReader
{
public:
    /** The reader beside the running module or program. */
    SetReader();

    explicit SetReader (juce::File program, double timeLimitSeconds = defaultTimeLimitSeconds);

    /** Prepares a SOFA file's bytes; name is what messages call the file. Blocks until the
        reader is done, or stopped at its time limit. Throws std::runtime_error with the
        reader's message for the user, or one that says the reader is missing, crashed or took
        too long. Not on the audio or message thread. */
    PreparedSet prepare (const juce::MemoryBlock& sofaBytes, const juce::String& name) const;

    /** A headphone's measured responses from a SOFA file's bytes (SimpleHeadphoneIR), read the
        same way. */
    HeadphoneMeasurements readHeadphones (const juce::MemoryBlock& sofaBytes, const juce::String& name) const;

    /** A room's measured responses (a SOFA file's bytes, or a folder's WAV files gathered as a
        RoomBundle), read and prepared the same way. */
    PreparedRoom prepareRoom (const juce::MemoryBlock& sourceBytes, const juce::String& name) const;

    /** How many times the program has been started. */
    int getLaunches() const noexcept { return launches.load(); }

    const juce::File& getProgram() const noexcept { return program; }

    /** The reader's file beside a module or program. */
    static juce::File programBeside (const juce::File& moduleOrProgram);

    static constexpr double defaultTimeLimitSeconds = 20.0;

private:
    /** The reader's output for a kind of file; throws as prepare does. */
    std::string run (const juce::String& kind, const juce::MemoryBlock& sofaBytes, const juce::String& name) const;

    juce::File program;
    double timeLimitSeconds;
    mutable std::atomic<int> launches { 0 };
};

} // namespace velnor

#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

namespace velnor::test
{

/** A program the tests start beside themselves, with variables added to their environment, its
    standard output and error each going to a file. It is killed if it still runs when this goes. */
class ChildProgram
{
public:
    ChildProgram (const juce::StringArray& command, const juce::StringPairArray& environment,
                  const juce::File& outputFile, const juce::File& errorFile);
    ~ChildProgram();

    bool hasStarted() const noexcept { return pid > 0; }
    bool isRunning();

    /** Sends a signal, if the program still runs. */
    void sendSignal (int signalNumber);

    /** The exit status (128 + n for a program ended by signal n), or nothing if it still runs
        after the timeout. */
    std::optional<int> waitForExit (int timeoutMilliseconds);

private:
    pid_t pid = -1;
    std::optional<int> status;

    JUCE_DECLARE_NON_COPYABLE (ChildProgram)
};

struct ProgramResult
{
    int exitCode = -1; // -1 when it could not start or did not finish in time
    juce::String output, errors;
};

/** Runs a program to its end, killed if it takes longer than timeoutSeconds. */
ProgramResult runProgram (const juce::StringArray& command, const juce::StringPairArray& environment = {},
                          int timeoutSeconds = 300);

} // namespace velnor::test

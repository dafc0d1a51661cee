#pragma once

#include <string>
#include <vector>

namespace velnor
{

/** Runs a helper program to its end: its standard input fed from a block of bytes, its
    standard output and error collected, stopped when it takes longer than a time limit.

    Safe inside a host's process: nothing is forked (posix_spawn, CreateProcess), the pipes'
    own ends are never inherited by any other child the host starts meanwhile (close-on-exec;
    on Windows only the three handles meant for the child are inherited), and the child starts
    with default signal handling. */
namespace ChildProcess
{
    struct Result
    {
        bool started = false;   // false: the program could not be started at all
        bool timedOut = false;  // stopped at the time limit
        int exitCode = -1;      // of a program that ended by itself; -1 when it crashed
        std::string output, errors;
    };

    /** Blocks the calling thread until the program ends or is stopped. */
    Result run (const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                double timeLimitSeconds);
}

} // namespace velnor

/*
 * Starts a child process with posix_spawnp, its input empty and its output going to files, and
 * follows it by polling waitpid. The exit status is kept once the process has been reaped, and the
 * other methods consult it before touching the process id again. runProgram wraps one child's
 * whole life: start, wait, kill if late, then read both files.
 */
#include "ChildProgram.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace velnor::test
{

ChildProgram::ChildProgram (const juce::StringArray& command, const juce::StringPairArray& environment,
                            const juce::File& outputFile, const juce::File& errorFile)
{
    // These strings own the bytes that argv and envp point into, so both vectors must be complete
    // before the first pointer is taken and must outlive the spawn.
    std::vector<std::string> arguments, variables;

    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const juce::String text{juce::CharPointer_UTF8 (*variable)};

        // Inherited variables that the caller overrides are left out, so a name such as LV2_PATH
        // does not appear twice.
        if (! environment.getAllKeys().contains (text.upToFirstOccurrenceOf ("=", false, false)))
            variables.push_back (*variable);
    }

    for (const auto& key : environment.getAllKeys())
        variables.push_back ((key + "=" + environment[key]).toStdString());

    std::vector<char*> argv, envp;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    for (auto& variable : variables)
        envp.push_back (variable.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errorFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // Looks argv[0] up in PATH, so a bare name such as lv2ls works. On failure pid is put back to
    // -1, which is what hasStarted() tests.
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

ChildProgram::~ChildProgram()
{
    if (isRunning())
    {
        // The wait after the kill reaps the child, which would otherwise stay behind as a zombie.
        sendSignal (SIGKILL);
        waitForExit (10000);
    }
}

bool ChildProgram::isRunning() { return hasStarted() && ! waitForExit (0).has_value(); }

void ChildProgram::sendSignal (int signalNumber)
{
    // Once the child is reaped the system may give its id to another process, so nothing is sent
    // after a status is known.
    if (hasStarted() && ! status.has_value())
        kill (pid, signalNumber);
}

std::optional<int> ChildProgram::waitForExit (int timeoutMilliseconds)
{
    // A reaped child can't be waited for again, so later calls answer from the kept status. A
    // child that did not start gives nothing, without waiting.
    if (! hasStarted() || status.has_value())
        return status;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    for (;;)
    {
        int result = 0;

        if (waitpid (pid, &result, WNOHANG) == pid)
        {
            // Follows the shell's convention: a child ended by SIGKILL, signal 9, gives 137.
            status = WIFEXITED (result) ? WEXITSTATUS (result) : 128 + WTERMSIG (result);
            return status;
        }

        // Tested after the poll, so a timeout of 0 still checks once, as isRunning() needs.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return {};

        juce::Thread::sleep (10);
    }
}

ProgramResult runProgram (const juce::StringArray& command, const juce::StringPairArray& environment,
                          int timeoutSeconds)
{
    const juce::TemporaryFile output ("out"), errors ("err");
    ProgramResult result;

    {
        // The inner scope ends the child before its files are read: after a timeout the destructor
        // kills it here, and what it had written is still returned.
        ChildProgram program (command, environment, output.getFile(), errors.getFile());

        if (! program.hasStarted())
        {
            result.errors = "could not start " + command[0];
            return result;
        }

        result.exitCode = program.waitForExit (timeoutSeconds * 1000).value_or (-1);
    }

    result.output = output.getFile().loadFileAsString();
    result.errors += errors.getFile().loadFileAsString();
    return result;
}

} // namespace velnor::test

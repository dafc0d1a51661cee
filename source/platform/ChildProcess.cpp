#include "ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <thread>
#else
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <poll.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace velnor
{

#if defined (_WIN32)

namespace
{
    std::wstring wide (const std::string& text)
    {
        if (text.empty())
            return {};

        const auto length = MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0);
        std::wstring result ((size_t) length, L'\0');
        MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), result.data(), length);
        return result;
    }

    /** One argument quoted as the C runtime's command-line parser takes it back apart. */
    std::wstring quoted (const std::wstring& argument)
    {
        std::wstring result = L"\"";
        size_t backslashes = 0;

        for (const auto c : argument)
        {
            if (c == L'\\')
            {
                ++backslashes;
                continue;
            }

            // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand.
            result.append (c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            result += c;
        }

        result.append (2 * backslashes, L'\\');
        return result + L"\"";
    }

    struct Handle
    {
        HANDLE value = nullptr;

        ~Handle() { close(); }

        void close()
        {
            if (value != nullptr && value != INVALID_HANDLE_VALUE)
                CloseHandle (value);

            value = nullptr;
        }
    };

    void readAll (HANDLE from, std::string& into)
    {
        char buffer[65536];
        DWORD count = 0;

        while (ReadFile (from, buffer, sizeof (buffer), &count, nullptr) && count > 0)
            into.append (buffer, count);
    }
} // namespace

ChildProcess::Result ChildProcess::run (const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& input, double timeLimitSeconds)
{
    Result result;
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;

    if (! CreatePipe (&inRead.value, &inWrite.value, &inheritable, 0) || ! CreatePipe (&outRead.value, &outWrite.value, &inheritable, 0)
        || ! CreatePipe (&errRead.value, &errWrite.value, &inheritable, 0))
        return result;

    // Our own ends stay ours.
    for (auto* own : { &inWrite, &outRead, &errRead })
        SetHandleInformation (own->value, HANDLE_FLAG_INHERIT, 0);

    // Only the child's three ends are inherited, not whatever else the host has made inheritable.
    HANDLE childHandles[] = { inRead.value, outWrite.value, errWrite.value };
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList (nullptr, 1, 0, &attributesSize);
    std::vector<unsigned char> attributesStorage (attributesSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (attributesStorage.data());

    if (! InitializeProcThreadAttributeList (attributes, 1, 0, &attributesSize))
        return result;

    UpdateProcThreadAttribute (attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, childHandles, sizeof (childHandles), nullptr, nullptr);

    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof (startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead.value;
    startup.StartupInfo.hStdOutput = outWrite.value;
    startup.StartupInfo.hStdError = errWrite.value;
    startup.lpAttributeList = attributes;

    auto commandLine = quoted (wide (program));
    for (const auto& argument : arguments)
        commandLine += L" " + quoted (wide (argument));

    PROCESS_INFORMATION process {};
    const auto started = CreateProcessW (wide (program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                         EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                         &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList (attributes);

    if (! started)
        return result;

    result.started = true;
    Handle processHandle, threadHandle;
    processHandle.value = process.hProcess;
    threadHandle.value = process.hThread;
    inRead.close();
    outWrite.close();
    errWrite.close();

    std::thread writer ([&inWrite, &input]
    {
        for (size_t done = 0; done < input.size();)
        {
            DWORD written = 0;
            const auto chunk = (DWORD) std::min<size_t> (input.size() - done, 1 << 20);

            if (! WriteFile (inWrite.value, input.data() + done, chunk, &written, nullptr) || written == 0)
                break;

            done += written;
        }

        inWrite.close();
    });
    std::thread outputReader ([&] { readAll (outRead.value, result.output); });
    std::thread errorReader ([&] { readAll (errRead.value, result.errors); });

    const auto limit = (DWORD) std::ceil (std::max (0.0, timeLimitSeconds) * 1000.0);

    if (WaitForSingleObject (processHandle.value, limit) != WAIT_OBJECT_0)
    {
        result.timedOut = true;
        TerminateProcess (processHandle.value, 1);
        WaitForSingleObject (processHandle.value, INFINITE);
    }

    writer.join();
    outputReader.join();
    errorReader.join();

    DWORD exitCode = 0;
    GetExitCodeProcess (processHandle.value, &exitCode);
    result.exitCode = result.timedOut || exitCode >= 0xC0000000 ? -1 : (int) exitCode;
    return result;
}

#else

namespace
{
    struct Pipe
    {
        int ends[2] = { -1, -1 };

        ~Pipe()
        {
            closeEnd (0);
            closeEnd (1);
        }

        // Close-on-exec from the start: a child the host forks and execs on another thread at
        // this moment inherits neither end, so the reader sees its end of file when it should.
        bool open() { return ::pipe2 (ends, O_CLOEXEC) == 0; }

        void closeEnd (int end)
        {
            if (ends[end] >= 0)
                ::close (ends[end]);

            ends[end] = -1;
        }
    };

    struct SpawnSettings
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;

        SpawnSettings()
        {
            posix_spawn_file_actions_init (&actions);
            posix_spawnattr_init (&attributes);
        }

        ~SpawnSettings()
        {
            posix_spawn_file_actions_destroy (&actions);
            posix_spawnattr_destroy (&attributes);
        }
    };

    double secondsNow()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    /** The calling thread ignores SIGPIPE while it lives: a child that exits before reading all
        its input must not take the host down with it. */
    class NoBrokenPipeSignal
    {
    public:
        NoBrokenPipeSignal()
        {
            sigemptyset (&pipeSignal);
            sigaddset (&pipeSignal, SIGPIPE);
            sigpending (&pending);
            wasPending = sigismember (&pending, SIGPIPE) == 1;
            pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
        }

        ~NoBrokenPipeSignal()
        {
            // A signal raised by our own writes is taken here, before the mask goes back.
            if (! wasPending)
            {
                sigpending (&pending);

                if (sigismember (&pending, SIGPIPE) == 1)
                {
                    const timespec noWait { 0, 0 };
                    while (sigtimedwait (&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {}
                }
            }

            pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        }

    private:
        sigset_t pipeSignal, pending, previous;
        bool wasPending = false;
    };
} // namespace

ChildProcess::Result ChildProcess::run (const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& input, double timeLimitSeconds)
{
    Result result;
    Pipe in, out, err;

    if (! in.open() || ! out.open() || ! err.open())
        return result;

    SpawnSettings spawn;
    posix_spawn_file_actions_adddup2 (&spawn.actions, in.ends[0], 0);
    posix_spawn_file_actions_adddup2 (&spawn.actions, out.ends[1], 1);
    posix_spawn_file_actions_adddup2 (&spawn.actions, err.ends[1], 2);

    // Whatever the host did with its signals is not the child's.
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&spawn.attributes, &noSignals);
    posix_spawnattr_setsigdefault (&spawn.attributes, &allSignals);
    posix_spawnattr_setflags (&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    pid_t child = -1;

    if (posix_spawn (&child, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ) != 0)
        return result;

    result.started = true;
    in.closeEnd (0);
    out.closeEnd (1);
    err.closeEnd (1);

    for (const auto fd : { in.ends[1], out.ends[0], err.ends[0] })
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);

    const NoBrokenPipeSignal noBrokenPipeSignal;
    const auto deadline = secondsNow() + timeLimitSeconds;
    size_t written = 0;

    if (input.empty())
        in.closeEnd (1);

    while (out.ends[0] >= 0 || err.ends[0] >= 0)
    {
        const auto remaining = deadline - secondsNow();

        if (remaining <= 0.0)
        {
            result.timedOut = true;
            break;
        }

        pollfd watched[3];
        nfds_t count = 0;

        for (const auto& [fd, events] : { std::pair { in.ends[1], POLLOUT }, std::pair { out.ends[0], POLLIN }, std::pair { err.ends[0], POLLIN } })
            if (fd >= 0)
                watched[count++] = { fd, (short) events, 0 };

        const auto ready = ::poll (watched, count, (int) std::ceil (remaining * 1000.0));

        if (ready < 0 && errno != EINTR)
            break;

        for (nfds_t i = 0; i < count && ready > 0; ++i)
        {
            if (watched[i].revents == 0)
                continue;

            if (watched[i].fd == in.ends[1])
            {
                const auto done = ::write (in.ends[1], input.data() + written, input.size() - written);

                if (done > 0)
                    written += (size_t) done;

                if ((done < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    in.closeEnd (1);

                continue;
            }

            auto& pipe = watched[i].fd == out.ends[0] ? out : err;
            auto& collected = &pipe == &out ? result.output : result.errors;
            char buffer[65536];
            const auto received = ::read (pipe.ends[0], buffer, sizeof (buffer));

            if (received > 0)
                collected.append (buffer, (size_t) received);
            else if (received == 0 || (errno != EAGAIN && errno != EINTR))
                pipe.closeEnd (0);
        }
    }

    // A child that closed its outputs still has until the deadline to end.
    int status = 0;

    for (;;)
    {
        const auto ended = result.timedOut ? 0 : ::waitpid (child, &status, WNOHANG);

        if (ended == child || (ended < 0 && errno != EINTR))
            break;

        if (result.timedOut || secondsNow() >= deadline)
        {
            result.timedOut = true;
            ::kill (child, SIGKILL);
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
            break;
        }

        ::usleep (2000);
    }

    result.exitCode = ! result.timedOut && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

#endif

} // namespace velnor

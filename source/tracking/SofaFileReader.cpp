#include "SofaFileReader.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#if ! defined (_WIN32)
 #include <csignal>
 #include <poll.h>
 #include <sys/wait.h>
 #include <time.h>
 #include <unistd.h>
#endif

// Sanitizer builds report a child's crash as the whole program's unless the child says otherwise.
extern "C" void __sanitizer_set_death_callback (void (*callback)()) __attribute__ ((weak));

namespace velnor
{

namespace
{
    struct SofaDeleter
    {
        void operator() (MYSOFA_HRTF* hrtf) const noexcept { mysofa_free (hrtf); }
    };

    using SofaPointer = std::unique_ptr<MYSOFA_HRTF, SofaDeleter>;

    std::string describeLoadError (int error)
    {
        switch (error)
        {
            case MYSOFA_INVALID_FORMAT:
            case MYSOFA_READ_ERROR:         return "is not a SOFA file, or is damaged or cut short";
            case MYSOFA_UNSUPPORTED_FORMAT: return "is damaged, or stored in a form of HDF5 that cannot be read";
            case MYSOFA_NO_MEMORY:          return "is too large to load";
            default:                        return "is a SOFA file that does not describe a head-related set ("
                                                   "libmysofa error " + std::to_string (error) + ")";
        }
    }

    const char* attribute (MYSOFA_HRTF& hrtf, const char* name)
    {
        const auto* value = mysofa_getAttribute (hrtf.attributes, const_cast<char*> (name));
        return value != nullptr ? value : "";
    }

    bool allFinite (const MYSOFA_ARRAY& array)
    {
        for (unsigned i = 0; i < array.elements; ++i)
            if (! std::isfinite (array.values[i]))
                return false;

        return true;
    }

    /** Refuses, with the reason, anything but a two-ear SimpleFreeFieldHRIR set whose
        dimensions agree and whose values a renderer can use. */
    void checkSet (MYSOFA_HRTF& hrtf, const std::string& name)
    {
        const auto refuse = [&name] (const std::string& reason) { throw std::runtime_error (name + " " + reason); };
        const std::string convention = attribute (hrtf, "SOFAConventions");

        if (convention != "SimpleFreeFieldHRIR")
            refuse ("is a SOFA file of the convention \"" + convention + "\"; a head-related set must be SimpleFreeFieldHRIR");

        if (hrtf.R != 2)
            refuse ("has " + std::to_string (hrtf.R) + " receivers; a head-related set has two ears");

        if (hrtf.E != 1)
            refuse ("has " + std::to_string (hrtf.E) + " emitters; a SimpleFreeFieldHRIR set has one");

        if (hrtf.M < 1 || hrtf.M > SofaFileReader::maximumDirections)
            refuse ("has " + std::to_string (hrtf.M) + " directions; a set may have 1 to "
                    + std::to_string (SofaFileReader::maximumDirections));

        if (hrtf.N < 1)
            refuse ("has responses of no taps");

        const auto measurements = (size_t) hrtf.M;

        if (hrtf.C != 3 || hrtf.DataIR.elements != measurements * 2 * hrtf.N
            || hrtf.SourcePosition.elements != measurements * 3 || hrtf.DataSamplingRate.elements < 1
            || (hrtf.DataDelay.elements != 0 && hrtf.DataDelay.elements != 2 && hrtf.DataDelay.elements != 2 * measurements))
            refuse ("has dimensions that do not agree with each other");

        const auto rate = (double) hrtf.DataSamplingRate.values[0];

        if (! (rate >= SofaFileReader::lowestSampleRate && rate <= SofaFileReader::highestSampleRate))
            refuse ("has a sample rate of " + std::to_string (rate) + " Hz; a set's rate must lie between "
                    + std::to_string ((int) SofaFileReader::lowestSampleRate) + " and "
                    + std::to_string ((int) SofaFileReader::highestSampleRate) + " Hz");

        if ((double) hrtf.N > rate * SofaFileReader::longestResponseSeconds)
            refuse ("has responses of " + std::to_string (hrtf.N) + " taps, longer than a head-related response can be ("
                    + std::to_string (SofaFileReader::longestResponseSeconds) + " s)");

        if (! allFinite (hrtf.DataIR) || ! allFinite (hrtf.SourcePosition) || ! allFinite (hrtf.DataDelay))
            refuse ("holds values that are not numbers");

        for (unsigned i = 0; i < hrtf.DataDelay.elements; ++i)
            if (hrtf.DataDelay.values[i] < 0.0f || hrtf.DataDelay.values[i] > rate * SofaFileReader::longestResponseSeconds)
                refuse ("has delays that are negative or longer than a response");

        double peak = 0.0;

        for (unsigned i = 0; i < hrtf.DataIR.elements; ++i)
            peak = std::max (peak, (double) std::abs (hrtf.DataIR.values[i]));

        if (peak == 0.0 || peak > 1.0e6)
            refuse (peak == 0.0 ? "holds only silence" : "holds responses of absurd level");

        if ((size_t) hrtf.M * 2 * hrtf.N > SofaFileReader::largestNumberOfSamples)
            refuse ("is too large to load");
    }

    /** The receiver that the set's receiver positions (spherical by now) place on the
        listener's left, where they place one on each side; -1 otherwise. */
    int leftReceiverOf (const MYSOFA_HRTF& hrtf)
    {
        // One position per receiver; positions that change with the measurement are left to
        // the responses' own cues.
        if (hrtf.ReceiverPosition.elements != 6 || ! allFinite (hrtf.ReceiverPosition))
            return -1;

        const auto lateral = [&hrtf] (int receiver)
        {
            const auto* position = hrtf.ReceiverPosition.values + 3 * receiver;
            const auto azimuth = (double) position[0] * 3.14159265358979323846 / 180.0;
            return std::sin (azimuth) * std::cos ((double) position[1] * 3.14159265358979323846 / 180.0) * (double) position[2];
        };

        const auto first = lateral (0), second = lateral (1);

        if (first > 0.0 && second < 0.0)
            return 0;

        if (second > 0.0 && first < 0.0)
            return 1;

        return -1;
    }

    /** The measurements, or an error message, as bytes for the pipe from the child. */
    class Message
    {
    public:
        static std::string ofError (const std::string& text) { return "E" + text; }

        static std::string of (const SofaMeasurements& m)
        {
            std::string bytes ("M");
            put (bytes, m.sampleRate);
            put (bytes, (unsigned long long) m.numTaps);
            put (bytes, m.leftReceiver);

            for (const auto* values : { &m.positions, &m.taps, &m.delays })
            {
                put (bytes, (unsigned long long) values->size());
                bytes.append (reinterpret_cast<const char*> (values->data()), values->size() * sizeof (float));
            }

            return bytes;
        }

        /** Throws std::runtime_error with the child's message, or with `damaged` when the
            bytes are not a whole message. */
        static SofaMeasurements read (const std::string& bytes, const std::string& damaged)
        {
            if (! bytes.empty() && bytes[0] == 'E')
                throw std::runtime_error (bytes.substr (1));

            size_t position = 1;
            SofaMeasurements m;

            if (bytes.empty() || bytes[0] != 'M' || ! get (bytes, position, m.sampleRate))
                throw std::runtime_error (damaged);

            unsigned long long numTaps = 0;

            if (! get (bytes, position, numTaps))
                throw std::runtime_error (damaged);

            m.numTaps = (size_t) numTaps;

            if (! get (bytes, position, m.leftReceiver) || m.leftReceiver < -1 || m.leftReceiver > 1)
                throw std::runtime_error (damaged);

            for (auto* values : { &m.positions, &m.taps, &m.delays })
            {
                unsigned long long count = 0;

                if (! get (bytes, position, count) || count > (bytes.size() - position) / sizeof (float))
                    throw std::runtime_error (damaged);

                values->resize ((size_t) count);
                std::memcpy (values->data(), bytes.data() + position, (size_t) count * sizeof (float));
                position += (size_t) count * sizeof (float);
            }

            if (position != bytes.size() || m.positions.size() % 3 != 0 || m.taps.size() != m.size() * 2 * m.numTaps)
                throw std::runtime_error (damaged);

            return m;
        }

    private:
        template <typename Value>
        static void put (std::string& bytes, Value value)
        {
            bytes.append (reinterpret_cast<const char*> (&value), sizeof (value));
        }

        template <typename Value>
        static bool get (const std::string& bytes, size_t& position, Value& value)
        {
            if (bytes.size() - position < sizeof (value))
                return false;

            std::memcpy (&value, bytes.data() + position, sizeof (value));
            position += sizeof (value);
            return true;
        }
    };

   #if ! defined (_WIN32)
    bool writeAll (int fd, const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();)
        {
            const auto written = ::write (fd, bytes.data() + done, bytes.size() - done);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            done += (size_t) written;
        }

        return true;
    }

    double secondsNow()
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    [[noreturn]] void runChild (int fd, const std::filesystem::path& file, const std::string& name, double timeLimitSeconds)
    {
        // Whatever the host installed for its own crashes is not for this child's.
        for (const auto signal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM, SIGPIPE })
            std::signal (signal, SIG_DFL);

        if (__sanitizer_set_death_callback != nullptr)
            __sanitizer_set_death_callback (nullptr);

        alarm ((unsigned) std::max (1.0, std::ceil (timeLimitSeconds)));

        std::string message;

        try
        {
            message = Message::of (SofaFileReader::read (file, name));
        }
        catch (const std::bad_alloc&)
        {
            message = Message::ofError (name + " is too large to load");
        }
        catch (const std::exception& error)
        {
            message = Message::ofError (error.what());
        }

        _exit (writeAll (fd, message) ? 0 : 1);
    }
   #endif
} // namespace

SofaMeasurements SofaFileReader::read (const std::filesystem::path& file, const std::string& name)
{
    int error = 0;
    SofaPointer hrtf (mysofa_load (file.string().c_str(), &error));

    if (hrtf == nullptr || error != MYSOFA_OK)
        throw std::runtime_error (name + " " + describeLoadError (error));

    checkSet (*hrtf, name);

    if (const auto problem = mysofa_check (hrtf.get()); problem != MYSOFA_OK)
        throw std::runtime_error (name + " does not follow the SimpleFreeFieldHRIR convention (libmysofa error "
                                  + std::to_string (problem) + ")");

    mysofa_tospherical (hrtf.get());

    SofaMeasurements result;
    result.sampleRate = (double) hrtf->DataSamplingRate.values[0];
    result.numTaps = hrtf->N;
    result.positions.assign (hrtf->SourcePosition.values, hrtf->SourcePosition.values + hrtf->SourcePosition.elements);
    result.taps.assign (hrtf->DataIR.values, hrtf->DataIR.values + hrtf->DataIR.elements);
    result.delays.assign (hrtf->DataDelay.values, hrtf->DataDelay.values + hrtf->DataDelay.elements);

    for (size_t m = 0; m < result.size(); ++m)
        if (! std::isfinite (result.positions[3 * m]) || ! std::isfinite (result.positions[3 * m + 1]))
            throw std::runtime_error (name + " has a source position that is not a direction");

    result.leftReceiver = leftReceiverOf (*hrtf);
    return result;
}

SofaMeasurements SofaFileReader::readIsolated (const std::filesystem::path& file, const std::string& name,
                                               double timeLimitSeconds)
{
   #if defined (_WIN32)
    (void) timeLimitSeconds;
    return read (file, name);
   #else
    int fds[2] = { -1, -1 };

    if (::pipe (fds) != 0)
        throw std::runtime_error (name + " cannot be read: no pipe to a reading process");

    const auto child = ::fork();

    if (child < 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        throw std::runtime_error (name + " cannot be read: no process to read it in");
    }

    if (child == 0)
    {
        ::close (fds[0]);
        runChild (fds[1], file, name, timeLimitSeconds);
    }

    ::close (fds[1]);

    // All the child says, until it closes the pipe or runs out of time.
    std::string bytes;
    const auto deadline = secondsNow() + timeLimitSeconds + 5.0;
    bool timedOut = false;
    char buffer[65536];

    for (;;)
    {
        const auto remaining = deadline - secondsNow();

        if (remaining <= 0.0)
        {
            timedOut = true;
            break;
        }

        pollfd readable { fds[0], POLLIN, 0 };
        const auto ready = ::poll (&readable, 1, (int) std::ceil (remaining * 1000.0));

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
        {
            timedOut = ready == 0;
            break;
        }

        const auto count = ::read (fds[0], buffer, sizeof (buffer));

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            break;

        bytes.append (buffer, (size_t) count);
    }

    ::close (fds[0]);

    if (timedOut)
        ::kill (child, SIGKILL);

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    const auto exitedWell = WIFEXITED (status) && WEXITSTATUS (status) == 0;

    if (timedOut || ! exitedWell)
        throw std::runtime_error (name + (timedOut || (WIFSIGNALED (status) && WTERMSIG (status) == SIGALRM)
                                              ? " could not be read in time: it is damaged, or not a SOFA file"
                                              : " is damaged: reading it failed"));

    return Message::read (bytes, name + " is damaged: reading it failed");
   #endif
}

} // namespace velnor

// tarnwell-set-reader: reads a listener's head-related set from a SOFA file and writes it
// prepared for the plug-in (sampled on the built-in grid, matched to the built-in set's
// diffuse field) to its standard output. The plug-in runs it, so that libmysofa is never loaded
// into a host's process and a file that crashes or stalls it costs only this program.
//
//     tarnwell-set-reader [--kind head|headphones|room] [--name NAME] [--digest SHA256] FILE|-
//
// FILE, or - for the file's bytes on standard input; NAME is what messages call the file (its
// own name by default); with --digest, a file whose bytes have another SHA-256 is refused
// before anything parses it. --kind head (the default) reads a head-related set and writes it
// prepared (PreparedSet); --kind headphones reads a headphone's measured responses
// (SimpleHeadphoneIR) and writes them as they are (HeadphoneMeasurements), for the plug-in to
// invert; --kind room reads a room's binaural responses (a MultiSpeakerBRIR or SingleRoomMIMOSRIR
// SOFA file, or a folder's WAV files gathered as a RoomBundle) and writes the room prepared
// (PreparedRoom). Exits 0 with the result on standard output, 1 with a message for the user on
// standard error, 2 for a wrong command line.

#include "sets/RoomPreparation.h"
#include "sets/SetPreparation.h"
#include "sets/Sha256.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#if defined (_WIN32)
 #include <fcntl.h>
 #include <io.h>
#endif

// The built-in set's embedded data, as the plug-in embeds it (head-tracking.bin).
extern "C" const unsigned char tarnwell_reader_builtin_set[];
extern "C" const unsigned char tarnwell_reader_builtin_set_end[];

namespace
{
    // Larger than any set the reader takes: read no further.
    constexpr size_t largestFile = (size_t) 1 << 30;

    int usage()
    {
        std::cerr << "usage: tarnwell-set-reader [--kind head|headphones|room] [--name NAME] [--digest SHA256] FILE|-\n";
        return 2;
    }

    std::vector<unsigned char> readAll (std::istream& in, const std::string& name)
    {
        std::vector<unsigned char> bytes;
        char buffer[65536];

        while (in.read (buffer, sizeof (buffer)) || in.gcount() > 0)
        {
            bytes.insert (bytes.end(), buffer, buffer + in.gcount());

            if (bytes.size() > largestFile)
                throw std::runtime_error (name + " is too large to load");
        }

        return bytes;
    }
} // namespace

int main (int argc, char* argv[])
{
    std::string name, digest, path, kind = "head";

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if ((argument == "--name" || argument == "--digest" || argument == "--kind") && i + 1 < argc)
            (argument == "--name" ? name : argument == "--digest" ? digest : kind) = argv[++i];
        else if (path.empty() && (argument == "-" || argument.rfind ("-", 0) != 0))
            path = argument;
        else
            return usage();
    }

    if (path.empty() || (kind != "head" && kind != "headphones" && kind != "room"))
        return usage();

   #if defined (_WIN32)
    _setmode (_fileno (stdin), _O_BINARY);
    _setmode (_fileno (stdout), _O_BINARY);
   #endif

    if (name.empty())
        name = path == "-" ? std::string ("the set") : std::filesystem::u8path (path).filename().u8string();

    try
    {
        std::vector<unsigned char> bytes;

        if (path == "-")
        {
            bytes = readAll (std::cin, name);
        }
        else
        {
            std::ifstream file (std::filesystem::u8path (path), std::ios::binary);

            if (! file)
                throw std::runtime_error (path + " does not exist or cannot be read");

            bytes = readAll (file, name);
        }

        std::vector<unsigned char> encoded;
        const auto builtInSize = (size_t) (tarnwell_reader_builtin_set_end - tarnwell_reader_builtin_set);

        if (kind == "room")
        {
            encoded = velnor::RoomPreparation::prepareSource (bytes, name, digest, tarnwell_reader_builtin_set, builtInSize).encode();
        }
        else if (kind == "headphones")
        {
            velnor::Sha256::ofUnchanged (bytes.data(), bytes.size(), name, digest);
            encoded = velnor::SofaFileReader::readHeadphones (bytes.data(), bytes.size(), name).encode();
        }
        else
        {
            encoded = velnor::SetPreparation::prepareFile (bytes, name, digest, tarnwell_reader_builtin_set, builtInSize).encode();
        }

        if (std::fwrite (encoded.data(), 1, encoded.size(), stdout) != encoded.size() || std::fflush (stdout) != 0)
            throw std::runtime_error (name + " was read, but what was read could not be written");

        return 0;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << name << " is too large to load\n";
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << "\n";
    }

    return 1;
}

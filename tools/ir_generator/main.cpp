// tarnwell_ir_generator: builds the plug-in's impulse-response library (414 WAV files) and the
// files that embed it into the module. Run by the build; see cmake/ImpulseResponses.cmake.

#include "HeadTrackingLibrary.h"
#include "LibraryBuilder.h"
#include "LibraryWriter.h"
#include "RoomResponses.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace
{
    void printUsage()
    {
        std::cerr << "usage: tarnwell_ir_generator --data-dir DIR --fallback-sofa FILE --output-dir DIR\n"
                     "  --data-dir       folder with bbcrd-brirs/ and thk-ku100-hrir/ (the measured data)\n"
                     "  --fallback-sofa  head-related set for the simulated room, used when the data is missing\n"
                     "  --output-dir     where the library and its embedding files are written\n";
    }
}

int main (int argc, char* argv[])
{
    std::filesystem::path dataDirectory, fallbackSofa, outputDirectory;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option (argv[i]);

        if (option == "--data-dir")             dataDirectory = argv[i + 1];
        else if (option == "--fallback-sofa")   fallbackSofa = argv[i + 1];
        else if (option == "--output-dir")      outputDirectory = argv[i + 1];
        else
        {
            printUsage();
            return 2;
        }
    }

    if (argc % 2 != 1 || dataDirectory.empty() || fallbackSofa.empty() || outputDirectory.empty())
    {
        printUsage();
        return 2;
    }

    try
    {
        const auto start = std::chrono::steady_clock::now();
        auto& log = std::cout;

        auto source = velnor::RoomResponses::create (dataDirectory, fallbackSofa, log);
        log << "Impulse-response library from " << source->describe() << "\n";

        velnor::LibraryBuilder library (*source);
        library.build();

        char line[300];
        std::snprintf (line, sizeof (line), "  trimmed %zu samples (%.2f ms) of common pre-delay; resampler stop band %.1f dB\n",
                       library.getTrimSamples(), 1000.0 * library.getTrimSeconds(), library.getStopBandAttenuationDb());
        log << line;

        const auto headTracking = velnor::buildHeadTrackingData (*source, library);
        const auto summary = velnor::LibraryWriter::write (library, headTracking, outputDirectory, log);
        const auto& calibration = library.getCalibration();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        std::snprintf (line, sizeof (line),
                       "Calibration: gain %+.2f dB; Stereo pink-noise ear level vs. one input: left %+.3f dB, right %+.3f dB\n"
                       "Peak: %.2f dBFS (%s)\n"
                       "Wrote %zu responses (%zu distinct, embedded once each) to %s in %.1f s%s\n",
                       calibration.gainDb(), calibration.leftEarErrorDb, calibration.rightEarErrorDb,
                       20.0 * std::log10 (summary.peak), summary.peakFile.c_str(),
                       summary.numFiles, summary.numDistinct, outputDirectory.generic_string().c_str(), seconds,
                       source->isFallback() ? "  ** FALLBACK: SIMULATED ROOM, NOT THE MEASURED DATA **" : "");
        log << line << "Library digest (SHA-256): " << summary.digest << "\n";
        return 0;
    }
    catch (const std::exception& error)
    {
        std::cerr << "tarnwell_ir_generator: " << error.what() << "\n";
        return 1;
    }
}

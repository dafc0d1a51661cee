#include "LibraryWriter.h"

#include "EmbeddingWriter.h"
#include "Filters.h"
#include "sets/Sha256.h"
#include "WavWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace velnor
{

namespace
{
    void writeFile (const std::filesystem::path& file, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());

        if (! out)
            throw std::runtime_error ("cannot write " + file.string());
    }
}

LibraryWriter::Summary LibraryWriter::write (const LibraryBuilder& library, const std::vector<unsigned char>& headTracking,
                                             const std::filesystem::path& outputDirectory, std::ostream& log)
{
    std::filesystem::create_directories (outputDirectory);

    Summary summary;
    Sha256 digest;
    EmbeddingWriter embedding;

    for (const auto& layout : getLayouts())
    {
        const auto folder = outputDirectory / layout.token;
        std::filesystem::create_directories (folder);
        double layoutPeak = 0.0;

        for (size_t channel = 0; channel < layout.channels.size(); ++channel)
        {
            const auto& response = library.getResponse (layout.channels[channel].label);
            std::vector<float> left (response.left.begin(), response.left.end());
            std::vector<float> right (response.right.begin(), response.right.end());

            for (size_t n = 0; n < left.size(); ++n)
            {
                const auto peak = (double) std::max (std::abs (left[n]), std::abs (right[n]));

                if (! std::isfinite (peak) || peak > 1.0)
                    throw std::runtime_error (std::string ("the calibrated library clips in ") + layout.token + " channel "
                                              + std::to_string (channel + 1) + ": lower the level or check the source data");

                layoutPeak = std::max (layoutPeak, peak);
            }

            const auto file = folder / makeFileName (channel, layout.channels[channel]);
            const auto bytes = WavWriter::encode (left, right);
            writeFile (file, bytes);
            digest.update (bytes.data(), bytes.size());

            Sha256 contentDigest;
            contentDigest.update (bytes.data(), bytes.size());
            embedding.add (layout.id, makeResourceIdentifier (layout, channel), file, bytes.size(), contentDigest.finishHex());
            ++summary.numFiles;

            if (layoutPeak > summary.peak)
            {
                summary.peak = layoutPeak;
                summary.peakFile = std::string (layout.token) + "/" + file.filename().string();
            }
        }

        // The first channel's interaural time difference, from the onsets: positive when the
        // left ear is reached first.
        const auto& first = library.getResponse (layout.channels.front().label);
        const auto itdMs = 1000.0 * (OnsetDetector::findOnset (first.right) - OnsetDetector::findOnset (first.left))
                         / LibraryBuilder::outputSampleRate;

        char line[200];
        std::snprintf (line, sizeof (line), "  %2d %-27s %2d ch   peak %6.2f dBFS   01 %-5s ITD %+.3f ms\n",
                       layout.id, layout.token, (int) layout.channels.size(), 20.0 * std::log10 (layoutPeak),
                       layout.channels.front().shortName, itdMs);
        log << line;
    }

    summary.digest = digest.finishHex();
    summary.numDistinct = embedding.getNumDistinct();

    const auto headTrackingFile = outputDirectory / headTrackingFileName;
    writeFile (headTrackingFile, headTracking);
    embedding.addBlob ("tarnwell_head_tracking", headTrackingFile, headTracking.size());

    Sha256 headTrackingDigest;
    headTrackingDigest.update (headTracking.data(), headTracking.size());
    std::ofstream (outputDirectory / headTrackingDigestFileName, std::ios::binary | std::ios::trunc)
        << headTrackingDigest.finishHex() << "  (SHA-256 of " << headTrackingFileName << ")\n";

    embedding.writeAssembly (outputDirectory / assemblyFileName);
    embedding.writeIndex (outputDirectory / indexFileName);
    embedding.writeBlobIndex (outputDirectory / dataIndexFileName);

    std::ofstream digestFile (outputDirectory / digestFileName, std::ios::binary | std::ios::trunc);
    digestFile << summary.digest << "  (SHA-256 of the " << summary.numFiles << " WAV files concatenated in layout and channel order)\n";

    return summary;
}

} // namespace velnor

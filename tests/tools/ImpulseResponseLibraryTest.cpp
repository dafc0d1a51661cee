// Checks the generated impulse-response library in TARNWELL_IR_DIR: the files and their bytes,
// the acoustic cues of the responses, the loudness calibration and the generator's determinism,
// and that the module embeds exactly those files. Every reference is computed here,
// independently of the generator's code.
//
// Compile definitions (string literals): TARNWELL_IR_DIR, TARNWELL_IR_GENERATOR,
// TARNWELL_DATA_DIR, TARNWELL_FALLBACK_SOFA.

#include "layouts/ImpulseResponseSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    constexpr double pi = 3.14159265358979323846;
    constexpr double sampleRate = 192000.0;
    // A power of two, 170.7 ms at 192 kHz. The measuring loops below index each ear up to this
    // count, so it must match the frames that loadResponse stores.
    constexpr size_t numFrames = 32768;
    // The RIFF preamble takes 12 bytes, then JUNK 8 + 28, fmt 8 + 16, fact 8 + 4, bext 8 + 602 and
    // the data chunk's own 8, which adds up to 702.
    constexpr size_t headerSize = 702;
    // The header plus 32768 frames of two 4-byte floats: 702 + 262144.
    constexpr size_t fileSize = 262846;

    //==============================================================================
    // The library's layouts: display name (every angle with a degree sign, UTF-8) and the short
    // names of the responses in channel order.
    struct Layout
    {
        const char* name;
        std::vector<std::string> shortNames;
    };

    // The position in this table serves as the layout id: the index test prints it into each
    // expected line and the embedding test walks the module's ids in the same order. Reordering or
    // inserting a row therefore shifts the expected ids and resources after it.
    const std::vector<Layout>& layouts()
    {
        // Built once, on the first call. The degree sign is spelled as two hex escapes, and a hex
        // escape swallows each hex digit that follows it, so the next character has to be
        // something else, here a space or a closing bracket.
        static const std::vector<Layout> table
        {
            { "Stereo", { "L", "R" } },
            { "LCR", { "L", "C", "R" } },
            { "Quadraphonic", { "L", "R", "BL", "BR" } },
            { "Quadraphonic+SW", { "L", "R", "BL", "BR", "LFE" } },
            { "5.0ch", { "L", "R", "C", "Ls", "Rs" } },
            { "5.1ch", { "L", "R", "C", "LFE", "Ls", "Rs" } },
            { "Hexagonal", { "FL", "FR", "SL", "SR", "BL", "BR" } },
            { "Hexagonal+SW", { "FL", "FR", "SL", "SR", "BL", "BR", "LFE" } },
            { "7.0ch", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs" } },
            { "7.1ch", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs" } },
            { "Octagonal", { "L", "R", "C", "BL", "BR", "BC", "SL", "SR" } },
            { "Octagonal+SW", { "L", "R", "C", "BL", "BR", "BC", "SL", "SR", "LFE" } },
            { "Cube", { "BtFL", "BtFR", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR" } },
            { "Cube+SW", { "BtFL", "BtFR", "BtBL", "BtBR", "TpFL", "TpFR", "TpBL", "TpBR", "LFE" } },
            { "9.0ch", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw" } },
            { "9.1ch", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw" } },
            { "5.0.4ch (Tp 30\xC2\xB0)", { "L", "R", "C", "Ls", "Rs", "HL", "HR", "HLs", "HRs" } },
            { "5.1.4ch (Tp 30\xC2\xB0)", { "L", "R", "C", "LFE", "Ls", "Rs", "HL", "HR", "HLs", "HRs" } },
            { "5.0.4ch (Tp 45\xC2\xB0)", { "L", "R", "C", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr" } },
            { "5.1.4ch (Tp 45\xC2\xB0)", { "L", "R", "C", "LFE", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr" } },
            { "5.0.4.1ch (Tp 30\xC2\xB0 90\xC2\xB0)", { "L", "R", "C", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T" } },
            { "5.1.4.1ch (Tp 30\xC2\xB0 90\xC2\xB0)", { "L", "R", "C", "LFE", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T" } },
            { "5.0.5.1ch (Tp 30\xC2\xB0 90\xC2\xB0)", { "L", "R", "C", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
            { "5.1.5.1ch (Tp 30\xC2\xB0 90\xC2\xB0)", { "L", "R", "C", "LFE", "Ls", "Rs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
            { "7.0.2ch (Tp 45\xC2\xB0)", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Ltm", "Rtm" } },
            { "7.1.2ch (Tp 45\xC2\xB0)", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltm", "Rtm" } },
            { "7.0.4ch (Tp 30\xC2\xB0)", { "L", "R", "C", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs" } },
            { "7.1.4ch (Tp 30\xC2\xB0)", { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs" } },
            { "7.0.4ch (Tp 45\xC2\xB0)", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" } },
            { "7.1.4ch (Tp 45\xC2\xB0)", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr" } },
            { "7.0.5.1ch (Tp 30\xC2\xB0 90\xC2\xB0)", { "L", "R", "C", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
            { "7.1.5.1ch (Tp 30\xC2\xB0 90\xC2\xB0)", { "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "HL", "HR", "HLs", "HRs", "T", "HC" } },
            { "7.0.6ch (Tp 45\xC2\xB0)", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
            { "7.1.6ch (Tp 45\xC2\xB0)", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
            { "9.0.4ch (Tp 45\xC2\xB0)", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltr", "Rtr" } },
            { "9.1.4ch (Tp 45\xC2\xB0)", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltr", "Rtr" } },
            { "9.0.6ch (Tp 45\xC2\xB0)", { "L", "R", "C", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
            { "9.1.6ch (Tp 45\xC2\xB0)", { "L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr" } },
            { "22.0ch", { "FL", "FR", "FC", "BL", "BR", "FLc", "FRc", "BC", "SiL", "SiR", "TpFL", "TpFR", "TpFC", "TpC", "TpBL", "TpBR", "TpSiL", "TpSiR", "TpBC", "BtFC", "BtFL", "BtFR" } },
            { "22.2ch", { "FL", "FR", "FC", "LFE1", "BL", "BR", "FLc", "FRc", "BC", "LFE2", "SiL", "SiR", "TpFL", "TpFR", "TpFC", "TpC", "TpBL", "TpBR", "TpSiL", "TpSiR", "TpBC", "BtFC", "BtFL", "BtFR" } },
            { "LFE", { "LFE" } },
            { "LFE2ch", { "LFE1", "LFE2" } },
        };

        return table;
    }

    // Turns a display name into an identifier that also serves as folder name. Each byte outside
    // A-Z, a-z and 0-9 becomes one underscore, so the two-byte degree sign yields two: "5.0.4ch
    // (Tp 30\xC2\xB0)" gives "_5_0_4ch__Tp_30___". The name must not be empty.
    std::string tokenOf (const std::string& name)
    {
        // An identifier cannot begin with a digit, hence the leading underscore for names such as
        // "7.1ch". The cast matters because isdigit is undefined for negative char values.
        std::string token = std::isdigit ((unsigned char) name.front()) ? "_" : "";

        // Explicit ranges instead of isalnum keep the result independent of the locale, also for
        // the bytes of the degree sign.
        for (auto c : name)
            token += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';

        return token;
    }

    // Takes the zero-based channel and writes it one-based with at least two digits: channel 0
    // with "L" gives "01_L", channel 9 with "T" gives "10_T". The LFE test relies on this fixed
    // three-character prefix.
    std::string channelStem (size_t channel, const std::string& shortName)
    {
        return (channel < 9 ? "0" : "") + std::to_string (channel + 1) + "_" + shortName;
    }

    fs::path libraryDirectory()
    {
        return TARNWELL_IR_DIR;
    }

    // Lists the paths layout by layout and, within each, channel by channel. The embedding test
    // pairs entry i with the i-th embedded resource, so the order counts as much as the contents.
    std::vector<std::string> allRelativePaths()
    {
        std::vector<std::string> paths;

        for (const auto& layout : layouts())
            for (size_t c = 0; c < layout.shortNames.size(); ++c)
                paths.push_back (tokenOf (layout.name) + "/" + channelStem (c, layout.shortNames[c]) + ".wav");

        return paths;
    }

    // Opening at the end lets tellg report the size before the stream goes back to the start for
    // one read. A file that cannot be opened gives an empty vector, which the callers notice
    // through their size or content checks.
    std::vector<unsigned char> readBytes (const fs::path& file)
    {
        std::ifstream in (file, std::ios::binary | std::ios::ate);

        if (! in)
            return {};

        std::vector<unsigned char> bytes ((size_t) in.tellg());
        in.seekg (0);
        in.read (reinterpret_cast<char*> (bytes.data()), (std::streamsize) bytes.size());
        return bytes;
    }

    //==============================================================================
    struct Response
    {
        // Both ears have the same length, and equal indices are the same instant, which is what
        // makes time differences between them meaningful.
        std::vector<double> left, right;
    };

    /** The samples of a library file, read by offset: the header layout is checked elsewhere. */
    const Response& loadResponse (const std::string& relativePath)
    {
        // Several tests measure the same responses, so each file is read and decoded once per
        // process. Map nodes do not move when others are inserted, so a returned reference stays
        // valid across later calls; the mirror test holds two at once.
        static std::map<std::string, Response> cache;
        auto found = cache.find (relativePath);

        if (found != cache.end())
            return found->second;

        const auto bytes = readBytes (libraryDirectory() / relativePath);
        Response response;

        // The size test in the condition means that a file of any other length, or a missing one,
        // leaves both channels empty instead of reading past the buffer.
        for (size_t frame = 0; frame < numFrames && bytes.size() == fileSize; ++frame)
        {
            // Frames are interleaved, left then right, 8 bytes each. The header's 702 bytes are
            // not a multiple of four, so the floats lie unaligned in the buffer and are copied out
            // rather than read through a cast pointer.
            float samples[2];
            std::memcpy (samples, bytes.data() + headerSize + 8 * frame, 8);   // little-endian host
            response.left.push_back (samples[0]);
            response.right.push_back (samples[1]);
        }

        return cache.emplace (relativePath, std::move (response)).first->second;
    }

    //==============================================================================
    using Complex = std::complex<double>;

    // An in-place radix-2 transform: reorder the input by reversed index bits, then combine blocks
    // of 2, 4, 8 and so on up to n. The length must be a power of two. Only the inverse divides by
    // n, so forward followed by inverse returns the original data.
    void fft (std::vector<Complex>& data, bool inverse)
    {
        const auto n = data.size();

        // Here j follows i with its bits reversed, by adding one at the top bit and carrying
        // downwards. For n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;

            for (; j & bit; bit >>= 1)
                j ^= bit;

            j ^= bit;

            // Each pair comes up twice, once from either side; swapping only when i is the smaller
            // keeps the second visit from undoing the first.
            if (i < j)
                std::swap (data[i], data[j]);
        }

        for (size_t length = 2; length <= n; length <<= 1)
        {
            // The sign of the exponent is the only difference between the two directions inside
            // the butterflies.
            const auto angle = (inverse ? 2.0 : -2.0) * pi / (double) length;

            for (size_t k = 0; k < length / 2; ++k)
            {
                // Each factor comes straight from cos and sin instead of repeated multiplication,
                // so rounding errors do not build up over long transforms. With k as the outer
                // loop it is computed once per stage and reused for every block.
                const Complex w (std::cos (angle * (double) k), std::sin (angle * (double) k));

                for (size_t start = 0; start < n; start += length)
                {
                    // Both inputs are read before either is overwritten, since the results go back
                    // into the same two slots.
                    const auto a = data[start + k];
                    const auto b = data[start + k + length / 2] * w;
                    data[start + k] = a + b;
                    data[start + k + length / 2] = a - b;
                }
            }
        }

        if (inverse)
            for (auto& value : data)
                value /= (double) n;
    }

    // Zero-pads a shorter signal to the transform size and cuts off a longer one. The size must be
    // a power of two, as fft requires.
    std::vector<Complex> spectrumOf (const std::vector<double>& signal, size_t size)
    {
        std::vector<Complex> data (size);
        std::copy (signal.begin(), signal.begin() + (long) std::min (size, signal.size()), data.begin());
        fft (data, false);
        return data;
    }

    /** The energy of a response per frequency band, from one spectrum (Parseval, one-sided). */
    class BandEnergies
    {
    public:
        // The transform runs once here, so that several bands can be summed from the same spectrum
        // without repeating it.
        explicit BandEnergies (const std::vector<double>& signal)
            : spectrum (spectrumOf (signal, size))
        {
        }

        // Sums the squared magnitudes of the bins from lowHz up to, but not including, highHz, so
        // adjoining bands share no bin. Bin 0 and the bin at half the sample rate are left out.
        // The sum is not scaled, so use it only in ratios between objects of this class.
        double between (double lowHz, double highHz) const
        {
            double sum = 0.0;

            for (size_t k = 1; k < size / 2; ++k)
            {
                // Bins are 192000 / 65536 = 2.93 Hz apart, which is the resolution of the band
                // edges.
                const auto frequency = (double) k * sampleRate / (double) size;

                if (frequency >= lowHz && frequency < highHz)
                    sum += std::norm (spectrum[k]);
            }

            return sum;
        }

    private:
        // Twice numFrames, so a whole response fits and the rest is zero padding.
        static constexpr size_t size = 1 << 16;
        std::vector<Complex> spectrum;
    };

    // Expects a ratio of powers or energies, not amplitudes: 2 gives about 3 dB, and equal powers
    // give 0.
    double decibels (double powerRatio)
    {
        return 10.0 * std::log10 (powerRatio);
    }

    //==============================================================================
    /** Interaural time difference in seconds, positive when the left ear leads: the lag of the
        largest cross-correlation of the two ears' direct sound below 1.5 kHz, the band in which
        the auditory system reads time differences. */
    double interauralTimeDifference (const Response& response)
    {
        // The largest sample of either ear marks the direct sound. One shared index gives both
        // ears the same time window; a peak per ear would cancel the very delay being measured.
        size_t peakIndex = 0;
        double peak = 0.0;

        for (size_t n = 0; n < numFrames; ++n)
        {
            const auto magnitude = std::max (std::abs (response.left[n]), std::abs (response.right[n]));

            if (magnitude > peak)
            {
                peak = magnitude;
                peakIndex = n;
            }
        }

        // A Hann-windowed sinc low-pass, 2 ms long; being symmetric it delays both ears alike.
        const long halfTaps = 192;
        // In cycles per sample: 1500 / 192000 = 0.0078125.
        const auto cutoff = 1500.0 / sampleRate;
        std::vector<double> lowPass;

        for (long t = -halfTaps; t <= halfTaps; ++t)
        {
            // At t = 0 the quotient would be 0 / 0; its limit is 2 * cutoff, here 0.015625.
            const auto sinc = t == 0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * (double) t) / (pi * (double) t);
            // Dividing by halfTaps + 1 puts the zeros of the Hann window just outside the kernel,
            // so the outermost taps still contribute. The gain is not normalised, which does no
            // harm: it scales both ears alike and leaves the best lag where it is.
            lowPass.push_back (sinc * (0.5 + 0.5 * std::cos (pi * (double) t / (double) (halfTaps + 1))));
        }

        // The direct sound: 1.5 ms either side of the peak, before the first reflection.
        const auto halfWindow = (long) (0.0015 * sampleRate);
        // Can be negative when the peak comes within 288 samples of the beginning, hence the
        // signed index arithmetic here and in the filter.
        const auto start = (long) peakIndex - halfWindow;

        // Convolves only the 576 output samples around the peak, but reads the unwindowed signal
        // up to 192 samples beyond them. Cutting the window out first would put artificial edges
        // into the filtered sound.
        auto filtered = [&] (const std::vector<double>& signal)
        {
            std::vector<double> result ((size_t) (2 * halfWindow));

            for (long n = 0; n < 2 * halfWindow; ++n)
            {
                double sum = 0.0;

                for (long t = -halfTaps; t <= halfTaps; ++t)
                {
                    const auto index = start + n - t;

                    // Samples before the start or after the end of the response count as zero.
                    if (index >= 0 && index < (long) numFrames)
                        sum += lowPass[(size_t) (t + halfTaps)] * signal[(size_t) index];
                }

                result[(size_t) n] = sum;
            }

            return result;
        };

        const auto left = filtered (response.left);
        const auto right = filtered (response.right);
        // 192 samples, or 1 ms either way, leaves room beyond the 0.90 ms that the tests accept at
        // most. Widen it if a larger limit is ever added.
        const auto maximumLag = (long) (0.001 * sampleRate);
        long bestLag = 0;
        // Starts far below any real sum so that the first lag is taken even if its correlation is
        // negative.
        double best = -1.0e300;

        for (long lag = -maximumLag; lag <= maximumLag; ++lag)
        {
            double sum = 0.0;

            for (long n = 0; n < 2 * halfWindow; ++n)
                if (n + lag >= 0 && n + lag < 2 * halfWindow)
                    sum += left[(size_t) n] * right[(size_t) (n + lag)];

            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }

        return (double) bestLag / sampleRate;
    }

    /** Interaural level difference above 2 kHz over the whole response, in dB, positive when the
        left ear is louder. */
    double interauralLevelDifference (const Response& response)
    {
        // Both sums use the same bins and the same scaling, which cancel in the quotient. The
        // upper edge is half of 48 kHz, the rate of the source material.
        return decibels (BandEnergies (response.left).between (2000.0, 24000.0) / BandEnergies (response.right).between (2000.0, 24000.0));
    }

    // Builds the tail of a test property's key: "Stereo/01_L.wav" becomes "Stereo_01_L". The last
    // four characters are dropped unseen, so the path has to end in ".wav".
    std::string propertyName (std::string path)
    {
        std::replace (path.begin(), path.end(), '/', '_');
        return path.substr (0, path.size() - 4);
    }
}

//==============================================================================
TEST (ImpulseResponseLibrary, EveryFileIsTheExactWavLayoutAndNeverClips)
{
    // The expected header is assembled byte by byte and compared as a whole, so a change in chunk
    // order, a size field or padding shows up. Samples are checked separately below.
    std::vector<unsigned char> header;

    // Copies exactly four characters, without the terminating zero of the literal.
    auto tag = [&header] (const char* text)  { header.insert (header.end(), text, text + 4); };
    // RIFF stores numbers low byte first; writing the bytes out by shifts gives that order on
    // every host.
    auto u16 = [&header] (uint32_t value)    { header.push_back ((unsigned char) value); header.push_back ((unsigned char) (value >> 8)); };
    auto u32 = [&] (uint32_t value)          { u16 (value & 0xffff); u16 (value >> 16); };

    // The RIFF size leaves out its own tag and size field: 262846 - 8.
    tag ("RIFF"); u32 (262838); tag ("WAVE");
    tag ("JUNK"); u32 (28); header.resize (header.size() + 28, 0);
    // Format 3 is IEEE float, with two channels at 192000 Hz. Each frame has 2 * 4 = 8 bytes, so
    // the byte rate is 192000 * 8 = 1536000.
    tag ("fmt "); u32 (16); u16 (3); u16 (2); u32 (192000); u32 (1536000); u16 (8); u16 (32);
    // The fact chunk gives the length in frames, not in single samples or bytes.
    tag ("fact"); u32 (4); u32 (32768);
    tag ("bext"); u32 (602);
    // The fixed part of a broadcast-wave chunk without coding history. It starts as zeros, so the
    // fields not set below are expected to be blank.
    std::vector<unsigned char> bext (602, 0);
    std::memcpy (bext.data() + 320, "2026-01-01", 10);     // origination date
    std::memcpy (bext.data() + 330, "00-00-00", 8);        // origination time
    bext[346] = 1;                                          // version
    header.insert (header.end(), bext.begin(), bext.end());
    // 32768 frames of 8 bytes; the samples follow directly.
    tag ("data"); u32 (262144);
    ASSERT_EQ (header.size(), headerSize);

    const auto paths = allRelativePaths();
    ASSERT_EQ (paths.size(), 414u);

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        const auto bytes = readBytes (libraryDirectory() / path);
        // Has to stop the test on failure, since the header comparison and the sample loop below
        // read up to this length without looking again.
        ASSERT_EQ (bytes.size(), fileSize);
        EXPECT_TRUE (std::equal (header.begin(), header.end(), bytes.begin()));

        double peak = 0.0;
        bool allFinite = true;

        // Steps through single floats, so the samples of both ears go into one peak.
        for (size_t offset = headerSize; offset < fileSize; offset += 4)
        {
            float sample;
            std::memcpy (&sample, bytes.data() + offset, 4);
            // A separate flag is needed because std::max keeps the old peak when the new value is
            // NaN, so the range check alone would let NaN through.
            allFinite = allFinite && std::isfinite (sample);
            peak = std::max (peak, (double) std::abs (sample));
        }

        EXPECT_TRUE (allFinite);
        EXPECT_LE (peak, 1.0);
        // Rejects a file of nothing but zeros, which would pass the upper limit.
        EXPECT_GT (peak, 0.0);
    }

    // Nothing else shares the folders: the library is exactly the 414 responses.
    size_t wavFiles = 0;

    // Counts through all subfolders, so a stray or leftover response is noticed although the loop
    // above looks only at expected names. Files with other extensions, such as the index, do not
    // count.
    for (const auto& entry : fs::recursive_directory_iterator (libraryDirectory()))
        wavFiles += entry.path().extension() == ".wav" ? 1u : 0u;

    EXPECT_EQ (wavFiles, 414u);
}

TEST (ImpulseResponseLibrary, IndexListsEveryResourceInLayoutAndChannelOrder)
{
    std::ifstream in (libraryDirectory() / "ImpulseResponseIndex.inc");
    std::vector<std::string> lines;

    for (std::string line; std::getline (in, line);)
        if (line.rfind ("TARNWELL_IMPULSE_RESPONSE (", 0) == 0)
            lines.push_back (line);

    std::vector<std::string> expected;

    // Ids count from zero by table position, while the channel numbers inside the names count from
    // one.
    for (size_t id = 0; id < layouts().size(); ++id)
    {
        const auto& layout = layouts()[id];

        for (size_t c = 0; c < layout.shortNames.size(); ++c)
            expected.push_back ("TARNWELL_IMPULSE_RESPONSE (" + std::to_string (id) + ", " + tokenOf (layout.name) + "_"
                                + channelStem (c, layout.shortNames[c]) + "_wav)");
    }

    EXPECT_EQ (lines, expected);
    // This entry and the next are written out in full, so they also test tokenOf and channelStem,
    // which the comparison above uses to form its own expectation.
    EXPECT_EQ (expected.front(), "TARNWELL_IMPULSE_RESPONSE (0, Stereo_01_L_wav)");
    // The last three rows hold 24, 1 and 2 responses, so layout 39 begins at entry 414 - 27 = 387,
    // and its fourth channel is entry 390.
    EXPECT_EQ (expected[390], "TARNWELL_IMPULSE_RESPONSE (39, _22_2ch_04_LFE1_wav)");
}

//==============================================================================
TEST (ImpulseResponseLibrary, InterauralTimeDifferencesHaveTheRightSignAndSize)
{
    // Left speakers reach the left ear first. For a dummy head (radius about 8.75 cm) the ITD
    // is about 0.25 ms at 30 degrees by the first arrival and up to a third more below 1.5 kHz,
    // where it is measured here; at 90 degrees it is 0.65 ms or more.
    struct Case { const char* path; double minimumMs, maximumMs; };
    // Limits are in milliseconds and signed: the ranges for the right side are negative, and those
    // for directions without a lead to either ear are centred on zero.
    const Case cases[]
    {
        { "LCR/02_C.wav",              -0.03,  0.03 },
        { "Stereo/01_L.wav",            0.18,  0.36 },
        { "Stereo/02_R.wav",           -0.36, -0.18 },
        { "Octagonal/07_SL.wav",        0.60,  0.90 },
        { "Octagonal/08_SR.wav",       -0.90, -0.60 },
        { "Octagonal/06_BC.wav",       -0.05,  0.05 },
        { "_5_0ch/04_Ls.wav",           0.55,  0.90 },
        { "Quadraphonic/03_BL.wav",     0.35,  0.70 },
        { "_22_0ch/14_TpC.wav",        -0.05,  0.05 },
    };

    for (const auto& c : cases)
    {
        // Seconds become milliseconds here, and the recorded property is rounded to whole
        // microseconds: 0.302 ms is stored as 302.
        const auto itdMs = 1000.0 * interauralTimeDifference (loadResponse (c.path));
        ::testing::Test::RecordProperty ("itd_us_" + propertyName (c.path), (int) std::lround (1000.0 * itdMs));
        EXPECT_GE (itdMs, c.minimumMs) << c.path;
        EXPECT_LE (itdMs, c.maximumMs) << c.path;
    }
}

TEST (ImpulseResponseLibrary, SplicedSpeakersLieBetweenTheirMeasuredNeighbours)
{
    // 22.5 degrees between 0 and 30, 55 between 45 and 90, 150 between 180 and 135 (and mirrored).
    struct Case { const char* spliced; const char* lower; const char* upper; };
    const Case cases[]
    {
        { "_22_0ch/06_FLc.wav",      "LCR/02_C.wav",            "Stereo/01_L.wav" },
        { "_22_0ch/07_FRc.wav",      "Stereo/02_R.wav",         "LCR/02_C.wav" },
        { "_9_0ch/08_Lw.wav",        "Quadraphonic/01_L.wav",   "Octagonal/07_SL.wav" },
        { "_9_0ch/09_Rw.wav",        "Octagonal/08_SR.wav",     "Quadraphonic/02_R.wav" },
        { "Hexagonal/05_BL.wav",     "Octagonal/06_BC.wav",     "Quadraphonic/03_BL.wav" },
        { "_7_0ch/07_Rrs.wav",       "Quadraphonic/04_BR.wav",  "Octagonal/06_BC.wav" },
    };

    for (const auto& c : cases)
    {
        const auto spliced = interauralTimeDifference (loadResponse (c.spliced));
        ::testing::Test::RecordProperty ("itd_us_" + propertyName (c.spliced), (int) std::lround (1.0e6 * spliced));
        // Strict comparisons: a spliced response that only repeats one of its neighbours fails.
        EXPECT_GT (spliced, interauralTimeDifference (loadResponse (c.lower))) << c.spliced;
        EXPECT_LT (spliced, interauralTimeDifference (loadResponse (c.upper))) << c.spliced;
    }
}

TEST (ImpulseResponseLibrary, LevelDifferenceAbove2kHzFavoursTheNearEar)
{
    // Front, side, rear, raised and lowered responses from the left half only; the mirror test
    // below compares them with their right-hand partners.
    const char* leftSpeakers[]
    {
        "Stereo/01_L.wav", "_22_0ch/06_FLc.wav", "Quadraphonic/01_L.wav", "_9_0ch/08_Lw.wav", "Octagonal/07_SL.wav",
        "_5_0ch/04_Ls.wav", "Quadraphonic/03_BL.wav", "Hexagonal/05_BL.wav", "_5_0_4ch__Tp_30___/06_HL.wav",
        "_7_0_2ch__Tp_45___/08_Ltm.wav", "Cube/01_BtFL.wav", "Cube/07_TpBL.wav",
    };

    for (const auto* path : leftSpeakers)
    {
        const auto ild = interauralLevelDifference (loadResponse (path));
        ::testing::Test::RecordProperty ("ild_cB_" + propertyName (path), (int) std::lround (10.0 * ild));
        // 2 dB means about 1.58 times the energy at the left ear. The property holds tenths of a
        // decibel, so 3.2 dB is stored as 32.
        EXPECT_GT (ild, 2.0) << path;
    }
}

TEST (ImpulseResponseLibrary, LeftAndRightSpeakersMirrorEachOther)
{
    // The measured head and room are not perfectly symmetric. A loudspeaker placed a degree off
    // shifts the ITD by about 10 microseconds; allow 40. The measuring head's right ear reads
    // about 1 to 1.25 dB hotter than its left above 2 kHz, an offset that enters the sum of the
    // two level differences twice; allow 3.5 dB.
    const std::pair<const char*, const char*> pairs[]
    {
        { "Stereo/01_L.wav", "Stereo/02_R.wav" },
        { "_22_0ch/06_FLc.wav", "_22_0ch/07_FRc.wav" },
        { "Quadraphonic/01_L.wav", "Quadraphonic/02_R.wav" },
        { "_9_0ch/08_Lw.wav", "_9_0ch/09_Rw.wav" },
        { "Octagonal/07_SL.wav", "Octagonal/08_SR.wav" },
        { "_5_0ch/04_Ls.wav", "_5_0ch/05_Rs.wav" },
        { "Quadraphonic/03_BL.wav", "Quadraphonic/04_BR.wav" },
        { "Hexagonal/05_BL.wav", "Hexagonal/06_BR.wav" },
        { "_5_0_4ch__Tp_30___/06_HL.wav", "_5_0_4ch__Tp_30___/07_HR.wav" },
        { "_7_0_2ch__Tp_45___/08_Ltm.wav", "_7_0_2ch__Tp_45___/09_Rtm.wav" },
        { "Cube/01_BtFL.wav", "Cube/02_BtFR.wav" },
        { "Cube/07_TpBL.wav", "Cube/08_TpBR.wav" },
    };

    for (const auto& pair : pairs)
    {
        const auto& left = loadResponse (pair.first);
        const auto& right = loadResponse (pair.second);
        // Mirrored responses have opposite signs, so a perfect pair adds up to zero: +300 and -280
        // microseconds leave a mismatch of 20.
        const auto itdMismatch = interauralTimeDifference (left) + interauralTimeDifference (right);
        // An ear that reads 1.25 dB hot does not cancel here. With a true difference of 8 dB, the
        // left speaker measures 6.75 and the right one -9.25, which adds up to -2.5 dB, inside the
        // limit.
        const auto ildMismatch = interauralLevelDifference (left) + interauralLevelDifference (right);
        ::testing::Test::RecordProperty ("itd_mismatch_us_" + propertyName (pair.first), (int) std::lround (1.0e6 * itdMismatch));
        ::testing::Test::RecordProperty ("ild_mismatch_cB_" + propertyName (pair.first), (int) std::lround (10.0 * ildMismatch));
        EXPECT_LE (std::abs (itdMismatch), 40.0e-6) << pair.first;
        EXPECT_LE (std::abs (ildMismatch), 3.5) << pair.first;
    }
}

TEST (ImpulseResponseLibrary, LowFrequencySpeakersCarryAlmostNothingAbove300Hz)
{
    // A fourth-order Linkwitz-Riley low-pass at 120 Hz is 32 dB down at 300 Hz and falls by
    // 24 dB per octave beyond, so what is left above 300 Hz must stay below 0.3 % (-25 dB) of
    // the response's energy even where the room boosts the band just above 300 Hz.
    const auto paths = allRelativePaths();
    int lowFrequencyFiles = 0;

    for (const auto& path : paths)
    {
        // Skips the slash and the "01_" of the channel number, then compares three characters, so
        // LFE, LFE1 and LFE2 all match. In "LFE/01_LFE.wav" this looks at the file name and not at
        // the folder.
        if (path.substr (path.find ('/') + 4, 3) != "LFE")
            continue;

        ++lowFrequencyFiles;
        const auto& response = loadResponse (path);

        // Pointers avoid copying the sample vectors, and their address tells the ears apart in the
        // property name, so that the second ear does not overwrite the first one's value.
        for (const auto* ear : { &response.left, &response.right })
        {
            const BandEnergies energies (*ear);
            // Energy from 300 Hz up to half the sample rate as a fraction of the whole, in dB;
            // more negative means less leakage.
            const auto leakage = decibels (energies.between (300.0, sampleRate / 2.0) / energies.between (0.0, sampleRate / 2.0));
            ::testing::Test::RecordProperty ("lfe_leakage_cB_" + propertyName (path) + (ear == &response.left ? "_left" : "_right"),
                                             (int) std::lround (10.0 * leakage));
            EXPECT_LT (leakage, -25.0) << path;
        }
    }

    // Makes sure the name filter found something, as a loop without matches would pass. Eighteen
    // layouts have one such channel, 22.2ch has two, and the last two rows add one and two.
    EXPECT_EQ (lowFrequencyFiles, 23);
}

TEST (ImpulseResponseLibrary, NothingAbove24kHz)
{
    // The responses come from 48 kHz material; resampling must not add images above its band.
    for (const auto* path : { "Stereo/01_L.wav", "LCR/02_C.wav", "_22_0ch/06_FLc.wav", "Octagonal/08_SR.wav" })
    {
        const auto& response = loadResponse (path);

        for (const auto* ear : { &response.left, &response.right })
        {
            const BandEnergies energies (*ear);
            // Starting at 24.5 kHz leaves 500 Hz for the resampler's filter to fall off. The limit
            // of -90 dB is one part in 10^9 of the energy.
            EXPECT_LT (decibels (energies.between (24500.0, sampleRate / 2.0) / energies.between (0.0, sampleRate / 2.0)), -90.0) << path;
        }
    }
}

TEST (ImpulseResponseLibrary, StereoWithIdenticalPinkNoiseGivesEachEarTheInputLevel)
{
    // Periodic pink noise: random phases, magnitudes falling 3 dB per octave from 20 Hz to
    // 20 kHz. Being periodic, its circular convolution with a response shorter than the period
    // is exactly the steady state.
    const size_t period = 1 << 20;
    std::vector<Complex> noise (period);
    // A fixed seed gives the same noise in each run, so a change in the result comes from the
    // responses. The generator relies on unsigned arithmetic wrapping modulo 2^64.
    uint64_t state = 12345;

    for (size_t k = 1; k < period / 2; ++k)
    {
        // Advances before the band check, so the phase of a bin depends only on its number and not
        // on where the band begins.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto frequency = (double) k * sampleRate / (double) period;

        if (frequency < 20.0 || frequency > 20000.0)
            continue;

        // The top 53 bits divided by 2^53 give a value from 0 up to but excluding 1, exact in a
        // double, and so a phase within one turn.
        const auto phase = 2.0 * pi * (double) (state >> 11) / 9007199254740992.0;
        // An amplitude of 1 / sqrt(f) means power falling as 1 / f, which is equal power in each
        // octave.
        noise[k] = std::polar (1.0 / std::sqrt (frequency), phase);
        // Mirroring the conjugate into the negative frequencies makes the time signal real, which
        // is why only real parts are squared below.
        noise[period - k] = std::conj (noise[k]);
    }

    // Transforms a copy, because the spectrum itself is needed again for the convolution with each
    // ear.
    auto input = noise;
    fft (input, true);

    double inputPower = 0.0;

    for (const auto& sample : input)
        inputPower += sample.real() * sample.real();

    const auto& left = loadResponse ("Stereo/01_L.wav");
    const auto& right = loadResponse ("Stereo/02_R.wav");

    for (int ear = 0; ear < 2; ++ear)
    {
        // The same noise on both inputs: the ear hears the sum of both speakers' responses.
        std::vector<double> summed (numFrames);

        // Adds the responses before measuring, since identical signals interfere at the ear;
        // summing the two powers instead would miss the reinforcement and cancellation between the
        // speakers.
        for (size_t n = 0; n < numFrames; ++n)
            summed[n] = ear == 0 ? left.left[n] + right.left[n] : left.right[n] + right.right[n];

        auto output = spectrumOf (summed, period);

        // Multiplying the spectra is the circular convolution. It covers the negative frequencies
        // too, which keeps the output real.
        for (size_t k = 0; k < period; ++k)
            output[k] *= noise[k];

        fft (output, true);

        double outputPower = 0.0;

        for (const auto& sample : output)
            outputPower += sample.real() * sample.real();

        // Both sums run over one full period, so their quotient is the power gain and no averaging
        // is needed. Zero means the ear gets the level of a single input channel; the tolerance of
        // 0.5 dB allows about 12 % in power.
        const auto errorDb = decibels (outputPower / inputPower);
        ::testing::Test::RecordProperty (ear == 0 ? "stereo_left_ear_mdB" : "stereo_right_ear_mdB", (int) std::lround (1000.0 * errorDb));
        EXPECT_NEAR (errorDb, 0.0, 0.5) << (ear == 0 ? "left ear" : "right ear");
    }
}

//==============================================================================
TEST (ImpulseResponseLibrary, SecondRunOfTheGeneratorWritesIdenticalBytes)
{
    // The clock count in the name keeps runs from meeting in the same folder.
    const auto target = fs::temp_directory_path()
                      / ("tarnwell-ir-rerun-" + std::to_string (std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all (target);

    std::ostringstream command;
    // Each path is quoted so that spaces survive the shell. The log goes beside the output folder,
    // not into it, because the shell opens it before the generator starts.
    command << '"' << TARNWELL_IR_GENERATOR << "\" --data-dir \"" << TARNWELL_DATA_DIR << "\" --fallback-sofa \""
            << TARNWELL_FALLBACK_SOFA << "\" --output-dir \"" << target.string() << "\" > \""
            << (target.string() + ".log") << "\" 2>&1";
    // Stops here if the generator reports an error, which also skips the cleanup below and leaves
    // the log for reading.
    ASSERT_EQ (std::system (command.str().c_str()), 0) << command.str();

    // Goes by the expected paths, so a file that the second run did not write reads as empty and
    // differs from the library's.
    for (const auto& path : allRelativePaths())
        EXPECT_TRUE (readBytes (libraryDirectory() / path) == readBytes (target / path)) << path;

    EXPECT_EQ (readBytes (libraryDirectory() / "ImpulseResponseIndex.inc"), readBytes (target / "ImpulseResponseIndex.inc"));

    // Also reached when files differ, since those checks do not end the test; the second set of
    // files is then gone.
    fs::remove_all (target);
    fs::remove (target.string() + ".log");
}

//==============================================================================
TEST (ImpulseResponseLibrary, TheModuleEmbedsEachFileAndIdenticalFilesOnlyOnce)
{
    // In layout and channel order, as the generated files are listed.
    std::vector<const unsigned char*> embedded;
    // Runs parallel to the addresses: entry i of both describes the same resource.
    std::vector<size_t> sizes;

    // Visits the module's layouts by ascending id, which has to be the order of the table above
    // for the pairing with the paths to hold.
    for (int layout = 0; layout < velnor::numSelectableLayouts; ++layout)
        for (const auto& resource : velnor::getImpulseResponseSet (velnor::toLayoutId (layout)))
        {
            embedded.push_back (resource.data);
            sizes.push_back ((size_t) resource.size);
        }

    const auto paths = allRelativePaths();
    // Must end the test on a mismatch, because the loop below indexes both lists with one counter.
    ASSERT_EQ (embedded.size(), paths.size());

    // Maps each distinct file content to the address at which it was first found embedded.
    std::map<std::vector<unsigned char>, const unsigned char*> addressOfContent;

    for (size_t i = 0; i < paths.size(); ++i)
    {
        const auto bytes = readBytes (libraryDirectory() / paths[i]);
        // Guards the comparison below, which reads as many bytes as the file has from the embedded
        // copy.
        ASSERT_EQ (sizes[i], bytes.size()) << paths[i];
        EXPECT_EQ (std::memcmp (embedded[i], bytes.data(), bytes.size()), 0) << paths[i];

        // Files with the same bytes are one embedded copy; different bytes never share one.
        const auto [known, isNew] = addressOfContent.emplace (bytes, embedded[i]);
        // A first occurrence has just stored its own address and passes; a repeat leaves the
        // stored entry alone and must point to that same copy.
        EXPECT_EQ (known->second, embedded[i]) << paths[i];
    }

    const std::set<const unsigned char*> distinctAddresses (embedded.begin(), embedded.end());
    // Covers the other direction: if two different contents shared an address, there would be
    // fewer addresses than contents, for example 2 against 3.
    EXPECT_EQ (distinctAddresses.size(), addressOfContent.size());
    ::testing::Test::RecordProperty ("distinct_responses", (int) addressOfContent.size());
}

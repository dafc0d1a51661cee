// A headphone's measured responses in a SOFA file (SimpleHeadphoneIR), written here: read by the
// set reader and inverted, so that the responses times the correction are flat over the band the
// correction covers; a SOFA file of another kind is refused with its reason.

#include "headphones/HeadphoneCorrection.h"
#include "sets/HeadphoneMeasurements.h"
#include "support/SofaWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace velnor
{

namespace
{
    constexpr double fileRate = 44100.0, sessionRate = 48000.0;

    /** A headphone's response: a resonance near 3 kHz over a gentle low-frequency roll-off, and a
        little different for each repositioning and ear. */
    void headphoneResponse (int repositioning, int ear, float* taps, int numTaps)
    {
        const auto depth = 0.55 + 0.05 * repositioning + 0.05 * ear;
        const auto radius = 0.94, angle = 2.0 * 3.14159265358979 * 3000.0 / fileRate;
        double y1 = 0.0, y2 = 0.0;

        for (int n = 0; n < numTaps; ++n)
        {
            const auto x = n == 0 ? 1.0 : n == 2 ? -0.3 : 0.0;
            const auto y = x + depth * (2.0 * radius * std::cos (angle) * y1 - radius * radius * y2) * 0.5;
            taps[n] = (float) (0.4 * y);
            y2 = y1;
            y1 = y;
        }
    }

    std::complex<double> responseAt (const std::vector<float>& taps, double frequency, double rate)
    {
        std::complex<double> sum;

        for (size_t n = 0; n < taps.size(); ++n)
            sum += (double) taps[n] * std::polar (1.0, -2.0 * 3.14159265358979 * frequency * (double) n / rate);

        return sum;
    }

    struct TemporaryFile
    {
        ~TemporaryFile() { file.deleteFile(); }
        const juce::File file = juce::File::createTempFile (".sofa");
    };
} // namespace

TEST (MeasuredHeadphones, ASofaFilesResponsesTimesItsCorrectionAreFlatAcrossTheBand)
{
    test::SofaContents contents;
    contents.convention = "SimpleHeadphoneIR";
    contents.sampleRate = fileRate;
    contents.taps = 512;
    contents.directions = { { 0.0, 0.0 }, { 1.0, 0.0 }, { 2.0, 0.0 } };  // three repositionings
    contents.response = [] (const test::SofaContents::Direction& direction, int ear, float* taps, int numTaps)
    {
        headphoneResponse ((int) direction.azimuth, ear, taps, numTaps);
    };

    const TemporaryFile sofa;
    ASSERT_TRUE (test::writeSofa (sofa.file.getFullPathName().toStdString(), contents));

    const auto correction = HeadphoneCorrection::load (sofa.file, sessionRate);
    EXPECT_EQ (correction->getKind(), HeadphoneCorrection::Kind::measuredResponses);
    EXPECT_EQ (correction->describe(), "the inverse of 3 measured responses at 44100 Hz");
    EXPECT_EQ (correction->getFileExtension(), ".sofa");

    // Each ear's average power over the repositionings, times the correction at the session's
    // rate, is flat (within ±1 dB of its own middle) from 40 Hz to 16 kHz.
    const auto design = correction->designAt (sessionRate);

    for (int ear = 0; ear < 2; ++ear)
    {
        double lowest = 1.0e9, highest = -1.0e9;

        for (double frequency = 40.0; frequency <= 16000.0; frequency *= 1.02)
        {
            double power = 0.0;

            for (int repositioning = 0; repositioning < 3; ++repositioning)
            {
                std::vector<float> taps ((size_t) contents.taps);
                headphoneResponse (repositioning, ear, taps.data(), contents.taps);
                power += std::norm (responseAt (taps, frequency, fileRate)) / 3.0;
            }

            const auto corrected = 10.0 * std::log10 (power) + 20.0 * std::log10 (std::abs (responseAt (design.responses[(size_t) ear], frequency, sessionRate)));
            lowest = std::min (lowest, corrected);
            highest = std::max (highest, corrected);
        }

        EXPECT_LT (highest - lowest, 2.0) << "ear " << ear << ": from " << lowest << " to " << highest << " dB";
    }
}

TEST (MeasuredHeadphones, ASofaFileOfAnotherConventionIsRefusedWithItsReason)
{
    test::SofaContents contents;  // a head-related set
    contents.directions = { { 0.0, 0.0 }, { 90.0, 0.0 } };
    contents.response = [] (const auto&, int, float* taps, int) { taps[0] = 0.5f; };

    const TemporaryFile sofa;
    ASSERT_TRUE (test::writeSofa (sofa.file.getFullPathName().toStdString(), contents));

    try
    {
        HeadphoneCorrection::load (sofa.file, sessionRate, "set.sofa");
        ADD_FAILURE() << "accepted";
    }
    catch (const HeadphoneFileError& error)
    {
        EXPECT_EQ (juce::String (error.what()),
                   "set.sofa is a SOFA file of the convention \"SimpleFreeFieldHRIR\"; headphone responses must be SimpleHeadphoneIR");
    }
}

} // namespace velnor

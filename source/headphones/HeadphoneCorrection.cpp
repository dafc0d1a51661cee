#include "HeadphoneCorrection.h"

#include "dsp/ImpulseResponseResampler.h"
#include "dsp/HeadphoneResponseInverse.h"
#include "dsp/MinimumPhaseDesign.h"
#include "sets/SetReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <complex>

namespace velnor
{

namespace
{
    bool startsWith (const juce::MemoryBlock& contents, const char* magic, size_t length, size_t offset = 0)
    {
        return contents.getSize() >= offset + length && std::memcmp (static_cast<const char*> (contents.getData()) + offset, magic, length) == 0;
    }

    bool isWav (const juce::MemoryBlock& contents)
    {
        return (startsWith (contents, "RIFF", 4) || startsWith (contents, "RF64", 4)) && startsWith (contents, "WAVE", 4, 8);
    }

    bool isHdf5 (const juce::MemoryBlock& contents)
    {
        return startsWith (contents, "\x89HDF\r\n\x1a\n", 8);
    }

    /** Text is UTF-8 without control characters but tabs and line ends. */
    bool isText (const juce::MemoryBlock& contents)
    {
        const auto* bytes = static_cast<const char*> (contents.getData());

        for (size_t i = 0; i < contents.getSize(); ++i)
        {
            const auto c = (unsigned char) bytes[i];

            if (c < 32 && c != '\t' && c != '\n' && c != '\r')
                return false;
        }

        return juce::CharPointer_UTF8::isValidString (bytes, (int) contents.getSize());
    }

    /** The GraphicEQ curve at a frequency: interpolated over the logarithm of the frequency,
        held beyond its first and last points. */
    double curveAt (const std::vector<EqualizerText::GraphicPoint>& points, double frequency)
    {
        if (frequency <= points.front().frequency)
            return points.front().gainDb;

        if (frequency >= points.back().frequency)
            return points.back().gainDb;

        const auto above = std::upper_bound (points.begin(), points.end(), frequency,
                                             [] (double f, const EqualizerText::GraphicPoint& point) { return f < point.frequency; });
        const auto below = above - 1;
        const auto position = std::log (frequency / below->frequency) / std::log (above->frequency / below->frequency);
        return below->gainDb + position * (above->gainDb - below->gainDb);
    }

    juce::String decibels (double value)
    {
        const auto rounded = std::round (value * 10.0) / 10.0;
        const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
        return (rounded < 0.0 ? minus : rounded > 0.0 ? juce::String ("+") : juce::String())
               + juce::String (std::abs (rounded), 1) + " dB";
    }
} // namespace

std::shared_ptr<const HeadphoneCorrection> HeadphoneCorrection::load (const juce::File& file, double sampleRate,
                                                                      const juce::String& givenName,
                                                                      const juce::String& requiredDigest)
{
    const auto fileName = givenName.isNotEmpty() ? givenName : file.getFileName();

    if (! file.existsAsFile())
        throw HeadphoneFileError ((file.getFullPathName() + " does not exist or is not a file").toStdString());

    // Far more than any correction: a file this large is something else. Read no further than
    // that, whatever the file claims: a stored session may name a device that never ends.
    constexpr size_t largestFile = 64 * 1024 * 1024;
    juce::FileInputStream input (file);
    juce::MemoryBlock contents;

    if (! input.openedOk())
        throw HeadphoneFileError ((file.getFullPathName() + " cannot be read").toStdString());

    if (input.readIntoMemoryBlock (contents, (juce::pointer_sized_int) largestFile + 1) > largestFile)
        throw HeadphoneFileError ((fileName + " is too large to be a headphone correction").toStdString());

    if (requiredDigest.isNotEmpty() && juce::SHA256 (contents).toHexString() != requiredDigest)
        throw HeadphoneFileError ((file.getFullPathName() + " is not the correction it should be: its contents have changed").toStdString());

    return fromContents (contents, fileName, sampleRate);
}

std::shared_ptr<const HeadphoneCorrection> HeadphoneCorrection::fromContents (const juce::MemoryBlock& contents,
                                                                              const juce::String& fileName, double sampleRate)
{
    std::shared_ptr<HeadphoneCorrection> correction (new HeadphoneCorrection());
    correction->name = fileName;
    correction->digest = juce::SHA256 (contents).toHexString();

    const auto fail = [&fileName] (const juce::String& reason) { throw HeadphoneFileError ((fileName + ": " + reason).toStdString()); };

    try
    {
        if (isHdf5 (contents) || fileName.endsWithIgnoreCase (".sofa"))
        {
            correction->kind = Kind::measuredResponses;
            correction->invertMeasured (contents, fileName);
        }
        else if (isWav (contents))
        {
            correction->kind = Kind::impulseResponse;
            correction->readResponse (contents);
        }
        else if (contents.getSize() == 0)
        {
            fail ("the file is empty");
        }
        else if (! isText (contents))
        {
            fail ("not an equaliser's text, a WAV file or a SOFA file");
        }
        else
        {
            correction->text = EqualizerText::parse (contents.toString());
            correction->text.checkRate (sampleRate);
            correction->kind = correction->text.graphic.empty() ? Kind::parametric : Kind::graphic;
        }
    }
    catch (const HeadphoneFileError& e)
    {
        const juce::String message (e.what());
        throw HeadphoneFileError (message.startsWith (fileName) ? e.what() : (fileName + ": " + message).toStdString());
    }

    return correction;
}

void HeadphoneCorrection::readResponse (const juce::MemoryBlock& contents)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (contents, false), true));

    if (reader == nullptr)
        throw HeadphoneFileError ("a WAV file whose format cannot be read (PCM or floating point)");

    numFileChannels = (int) reader->numChannels;
    responseRate = reader->sampleRate;

    if (numFileChannels < 1 || numFileChannels > 2)
        throw HeadphoneFileError (("has " + juce::String (numFileChannels)
                                   + " channels; a correction has one (both ears) or two (left, right)").toStdString());

    if (! (responseRate >= 8000.0 && responseRate <= 384000.0))
        throw HeadphoneFileError (("a sample rate of " + juce::String (responseRate) + " Hz cannot be used").toStdString());

    if (reader->lengthInSamples <= 0)
        throw HeadphoneFileError ("holds no samples");

    const auto seconds = (double) reader->lengthInSamples / responseRate;

    if (seconds > longestResponseSeconds)
        throw HeadphoneFileError (("is " + juce::String (seconds, 2) + " s long; a correction may be at most "
                                   + juce::String (longestResponseSeconds, 0) + " s").toStdString());

    juce::AudioBuffer<float> samples (numFileChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);

    for (int channel = 0; channel < numFileChannels; ++channel)
    {
        const auto* data = samples.getReadPointer (channel);

        for (int i = 0; i < samples.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                throw HeadphoneFileError ("holds samples that are not numbers");
    }

    for (size_t ear = 0; ear < 2; ++ear)
    {
        const auto* data = samples.getReadPointer (juce::jmin ((int) ear, numFileChannels - 1));
        responses[ear].assign (data, data + samples.getNumSamples());
    }
}

void HeadphoneCorrection::invertMeasured (const juce::MemoryBlock& contents, const juce::String& fileName)
{
    // libmysofa parses the file in the set reader's process; the inversion is plain arithmetic.
    HeadphoneMeasurements measured;

    try
    {
        measured = SetReader().readHeadphones (contents, fileName);
    }
    catch (const std::runtime_error& error)
    {
        throw HeadphoneFileError (error.what());
    }

    std::vector<HeadphoneResponseInverse::Measurement> measurements (measured.repositionings.begin(), measured.repositionings.end());
    const auto taps = (size_t) juce::nextPowerOfTwo ((int) std::ceil (measured.sampleRate * inverseSeconds));

    try
    {
        responses = HeadphoneResponseInverse::design (measurements, measured.sampleRate, taps);
    }
    catch (const std::invalid_argument&)
    {
        throw HeadphoneFileError ("holds responses that cannot be inverted (empty or silent)");
    }

    responseRate = measured.sampleRate;
    numFileChannels = 2;
    numRepositionings = (int) measurements.size();
}

std::vector<float> HeadphoneCorrection::graphicResponse (double sampleRate) const
{
    // A quarter of a second reaches down to the curve's lowest points; the spectrum it is cut
    // from is eight times longer, so that the cepstrum of the design does not fold over.
    const auto taps = (size_t) juce::nextPowerOfTwo ((int) std::ceil (sampleRate * 0.17));
    const auto size = taps * 8;
    std::vector<double> magnitude (size / 2 + 1);

    for (size_t k = 0; k < magnitude.size(); ++k)
    {
        const auto frequency = std::max (1.0, (double) k * sampleRate / (double) size);
        magnitude[k] = std::pow (10.0, curveAt (text.graphic, frequency) / 20.0);
    }

    return MinimumPhaseDesign::fromMagnitude (magnitude, taps);
}

HeadphoneFilterDesign HeadphoneCorrection::designAt (double sampleRate) const
{
    HeadphoneFilterDesign design;

    if (kind == Kind::impulseResponse || kind == Kind::measuredResponses)
    {
        juce::AudioBuffer<float> response (2, (int) responses[0].size());

        for (int ear = 0; ear < 2; ++ear)
            response.copyFrom (ear, 0, responses[(size_t) ear].data(), response.getNumSamples());

        const auto atRate = ImpulseResponseResampler (responseRate, sampleRate).resample (response);

        for (int ear = 0; ear < 2; ++ear)
            design.responses[(size_t) ear].assign (atRate.getReadPointer (ear), atRate.getReadPointer (ear) + atRate.getNumSamples());

        return design;
    }

    design.gain = text.preampDb == 0.0 ? 1.0 : std::pow (10.0, text.preampDb / 20.0);

    for (const auto& filter : text.filters)
        if (filter.filter.frequency < sampleRate / 2.0)
            design.sections.push_back (BiquadCoefficients::design (filter.filter, sampleRate));

    if (! text.graphic.empty())
        design.responses[0] = design.responses[1] = graphicResponse (sampleRate);

    return design;
}

std::array<std::vector<double>, 2> HeadphoneCorrection::magnitudeDb (const std::vector<double>& frequencies) const
{
    const auto design = designAt (plotRate);
    std::array<std::vector<double>, 2> result;

    for (size_t ear = 0; ear < 2; ++ear)
    {
        for (const auto frequency : frequencies)
        {
            std::complex<double> response (design.gain);

            for (const auto& section : design.sections)
                response *= section.responseAt (frequency, plotRate);

            if (design.hasResponses())
            {
                std::complex<double> sum;
                const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / plotRate);
                std::complex<double> rotation (1.0);

                for (const auto tap : design.responses[ear])
                {
                    sum += (double) tap * rotation;
                    rotation *= step;
                }

                response *= sum;
            }

            result[ear].push_back (20.0 * std::log10 (std::max (std::abs (response), 1.0e-10)));
        }
    }

    return result;
}

juce::String HeadphoneCorrection::describe() const
{
    if (kind == Kind::measuredResponses)
        return "the inverse of " + juce::String (numRepositionings) + (numRepositionings == 1 ? " measured response" : " measured responses")
               + " at " + juce::String (juce::roundToInt (responseRate)) + " Hz";

    if (kind == Kind::impulseResponse)
        return "FIR, " + juce::String (responses[0].size()) + " taps at " + juce::String (juce::roundToInt (responseRate)) + " Hz, "
               + (numFileChannels == 1 ? "both ears" : "left and right");

    juce::StringArray parts;
    const auto numFilters = (int) text.filters.size();

    if (kind == Kind::graphic)
        parts.add ("GraphicEQ, " + juce::String ((int) text.graphic.size()) + " points");

    if (numFilters > 0 || kind == Kind::parametric)
        parts.add (juce::String (numFilters) + (numFilters == 1 ? " filter" : " filters")
                   + (text.numSkipped > 0 ? " (" + juce::String (text.numSkipped) + " off)" : juce::String()));

    parts.add ("preamp " + decibels (text.preampDb));
    return parts.joinIntoString (", ");
}

} // namespace velnor

#pragma once

#include "EqualizerText.h"
#include "dsp/HeadphoneFilter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace velnor
{

/** A correction for the listener's headphones, read from a file and checked, ready to be
    designed at any processing rate:

    - an equaliser's text (HeadphoneFileError names the line): a preamp, parametric filters, and
      a GraphicEQ curve, which becomes a minimum-phase filter following the curve interpolated
      over the logarithm of the frequency;
    - a WAV file holding a filter's impulse response, one channel for both ears or two (left,
      right), at most longestResponseSeconds long, at any rate: brought to the processing rate
      with the project's band-limited resampler, and otherwise used as it is.

    - a SOFA file of a headphone's measured responses (SimpleHeadphoneIR, several repositionings):
      read by the set reader, out of the host's process, and inverted (HeadphoneResponseInverse).

    A loaded correction never changes. */
class HeadphoneCorrection
{
public:
    enum class Kind
    {
        parametric,
        graphic,
        impulseResponse,
        measuredResponses   // a SOFA file's responses, inverted
    };

    /** Reads and checks a file for a session at this rate (a filter at or above half of it is
        refused). name, when given, is what messages and getName call it; a file whose digest is
        not requiredDigest, when given, is refused before it is read. Throws HeadphoneFileError
        with a message for the user that names the file and what is wrong with it. */
    static std::shared_ptr<const HeadphoneCorrection> load (const juce::File& file, double sampleRate,
                                                            const juce::String& name = {},
                                                            const juce::String& requiredDigest = {});

    /** The same, from a file's bytes. */
    static std::shared_ptr<const HeadphoneCorrection> fromContents (const juce::MemoryBlock& contents, const juce::String& name,
                                                                    double sampleRate);

    /** The correction's filter at a rate. Filters at or above half the rate (a session moved to
        a lower rate since the file was chosen) are left out. */
    HeadphoneFilterDesign designAt (double sampleRate) const;

    /** The correction's magnitude in dB for each ear at these frequencies, as designed at
        plotRate. */
    std::array<std::vector<double>, 2> magnitudeDb (const std::vector<double>& frequencies) const;

    Kind getKind() const noexcept { return kind; }
    const juce::String& getName() const noexcept { return name; }

    /** The SHA-256 of the file's bytes, in hexadecimal: what a session finds the file by. */
    const juce::String& getDigest() const noexcept { return digest; }

    /** What it holds, for the editor and the renderer: "10 filters, preamp -6.2 dB". */
    juce::String describe() const;

    /** The extension a copy of the file keeps, so that it is read as what it is. */
    juce::String getFileExtension() const
    {
        return kind == Kind::impulseResponse ? ".wav" : kind == Kind::measuredResponses ? ".sofa" : ".txt";
    }

    static constexpr double longestResponseSeconds = 1.0;

    /** How long the inverse of measured responses is: 4096 taps at 48 kHz, down to 40 Hz. */
    static constexpr double inverseSeconds = 0.085;
    static constexpr double plotRate = 48000.0;

private:
    HeadphoneCorrection() = default;

    void readResponse (const juce::MemoryBlock& contents);
    void invertMeasured (const juce::MemoryBlock& contents, const juce::String& fileName);
    std::vector<float> graphicResponse (double sampleRate) const;

    Kind kind = Kind::parametric;
    juce::String name, digest;
    EqualizerText text;
    double responseRate = 0.0;
    std::array<std::vector<float>, 2> responses;  // at responseRate
    int numFileChannels = 0, numRepositionings = 0;
};

} // namespace velnor

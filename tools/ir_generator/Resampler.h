#pragma once

#include <cstddef>
#include <vector>

namespace velnor
{

/** Rational sample-rate conversion with a Kaiser-windowed sinc in polyphase form.

    The prototype low-pass passes up to passBandFraction of the lower Nyquist frequency and
    reaches the requested attenuation at that Nyquist frequency, so nothing above it (and no
    image of the source spectrum) survives. The kernel is centred on each output instant, so
    the conversion adds no delay.
*/
class Resampler
{
public:
    Resampler (double sourceRate, double targetRate,
               double stopBandAttenuationDb = 110.0, double passBandFraction = 0.875);

    /** The converted signal, exactly outputLength samples long (zero past the input's end). */
    std::vector<double> process (const std::vector<double>& input, size_t outputLength) const;

    /** The output length that covers the whole input. */
    size_t outputLengthFor (size_t inputLength) const noexcept;

    size_t getNumTaps() const noexcept          { return prototype.size(); }

    /** The worst attenuation of the prototype from the stop-band edge to its Nyquist frequency,
        measured on a dense grid. */
    double measureStopBandAttenuationDb() const;

private:
    int upFactor = 1;
    int downFactor = 1;
    long centre = 0;
    double stopBandEdge = 0.0;     // relative to the prototype's sample rate
    std::vector<double> prototype;
};

} // namespace velnor

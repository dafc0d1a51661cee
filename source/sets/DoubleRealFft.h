#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace velnor
{

/** Discrete Fourier transforms of real signals in double precision, computed by FFTW.

    The plans are made with FFTW_ESTIMATE, so no planning depends on timing, and with FFTW's
    vector code switched off: which vector extensions a processor has (and whether they fuse
    multiply-adds) would otherwise change the rounding, and with it the library's bytes, from one
    build machine to the next.
*/
class DoubleRealFft
{
public:
    using Complex = std::complex<double>;

    /** The transform of the given length (any length of at least 2), planned on first use and
        kept: a plan costs more to make than a transform. Any thread; transforms of one size
        take turns (they share the plan's buffers), and none of it is for the audio thread. */
    static const DoubleRealFft& forSize (size_t size);

    ~DoubleRealFft();

    DoubleRealFft (const DoubleRealFft&) = delete;
    DoubleRealFft& operator= (const DoubleRealFft&) = delete;

    size_t getSize() const noexcept         { return size; }

    /** The number of bins of a spectrum: size / 2 + 1, from DC to half the sample rate. */
    size_t getNumBins() const noexcept      { return size / 2 + 1; }

    /** The bins 0 to size / 2 of the transform of a signal, zero-padded or truncated to size. */
    std::vector<Complex> forward (const std::vector<double>& signal) const;

    /** The real signal (size long) whose spectrum has the given bins 0 to size / 2, scaled by
        1 / size so that inverse (forward (x)) == x. The imaginary parts of the DC and the
        half-rate bins are ignored. */
    std::vector<double> inverse (const std::vector<Complex>& bins) const;

    static size_t nextPowerOfTwo (size_t minimumSize) noexcept;

private:
    explicit DoubleRealFft (size_t size);

    struct Plans;

    size_t size;
    std::unique_ptr<Plans> plans;
};

/** Product of two complex numbers without the NaN/Inf recovery that std::complex adds, which
    makes the default operator several times slower and is never needed for finite data. */
inline DoubleRealFft::Complex multiply (DoubleRealFft::Complex a, DoubleRealFft::Complex b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(),
             a.real() * b.imag() + a.imag() * b.real() };
}

} // namespace velnor

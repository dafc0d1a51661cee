#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace velnor
{

/** An in-place radix-2 complex FFT in double precision.

    Written here rather than taken from a library so that every build computes exactly the same
    sums in the same order, which keeps the generated library byte-identical from run to run.
*/
class Fft
{
public:
    using Complex = std::complex<double>;

    /** @param size  a power of two, at least 2 */
    explicit Fft (size_t size);

    size_t getSize() const noexcept     { return size; }

    void forward (std::vector<Complex>& data) const;

    /** The inverse transform, scaled by 1 / size so that inverse (forward (x)) == x. */
    void inverse (std::vector<Complex>& data) const;

    /** Transforms a real signal, zero-padded or truncated to the FFT size. */
    std::vector<Complex> forwardReal (const std::vector<double>& signal) const;

    /** The real part of the inverse transform of a full (size-long) spectrum. */
    std::vector<double> inverseReal (std::vector<Complex> spectrum) const;

    static size_t nextPowerOfTwo (size_t minimumSize) noexcept;

    /** A shared transform of the given size, built on first use: the tables cost more to make
        than a transform. (The generator is single-threaded.) */
    static const Fft& forSize (size_t size);

private:
    void transform (std::vector<Complex>& data, bool isInverse) const;

    size_t size;
    std::vector<Complex> twiddles;
    std::vector<size_t> bitReversedIndex;
};

/** Product of two complex numbers without the NaN/Inf recovery that std::complex adds, which
    makes the default operator several times slower and is never needed for finite data. */
inline Fft::Complex multiply (Fft::Complex a, Fft::Complex b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(),
             a.real() * b.imag() + a.imag() * b.real() };
}

} // namespace velnor

#include "Fft.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

Fft::Fft (size_t sizeToUse)
    : size (sizeToUse)
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two");

    // Each twiddle is computed directly instead of by recurrence, so rounding errors do not grow
    // with the transform size.
    twiddles.resize (size / 2);

    for (size_t k = 0; k < size / 2; ++k)
    {
        const auto angle = -2.0 * pi * (double) k / (double) size;
        twiddles[k] = { std::cos (angle), std::sin (angle) };
    }

    size_t bits = 0;

    while (((size_t) 1 << bits) < size)
        ++bits;

    bitReversedIndex.resize (size);

    for (size_t i = 0; i < size; ++i)
    {
        size_t reversed = 0;

        for (size_t b = 0; b < bits; ++b)
            if ((i >> b) & 1u)
                reversed |= (size_t) 1 << (bits - 1 - b);

        bitReversedIndex[i] = reversed;
    }
}

void Fft::forward (std::vector<Complex>& data) const
{
    transform (data, false);
}

void Fft::inverse (std::vector<Complex>& data) const
{
    transform (data, true);

    const auto scale = 1.0 / (double) size;

    for (auto& value : data)
        value *= scale;
}

std::vector<Fft::Complex> Fft::forwardReal (const std::vector<double>& signal) const
{
    std::vector<Complex> data (size);

    for (size_t i = 0; i < size && i < signal.size(); ++i)
        data[i] = signal[i];

    forward (data);
    return data;
}

std::vector<double> Fft::inverseReal (std::vector<Complex> spectrum) const
{
    inverse (spectrum);

    std::vector<double> result (size);

    for (size_t i = 0; i < size; ++i)
        result[i] = spectrum[i].real();

    return result;
}

size_t Fft::nextPowerOfTwo (size_t minimumSize) noexcept
{
    size_t result = 2;

    while (result < minimumSize)
        result <<= 1;

    return result;
}

const Fft& Fft::forSize (size_t sizeWanted)
{
    static std::map<size_t, std::unique_ptr<Fft>> transforms;
    auto& transform = transforms[sizeWanted];

    if (transform == nullptr)
        transform = std::make_unique<Fft> (sizeWanted);

    return *transform;
}

void Fft::transform (std::vector<Complex>& data, bool isInverse) const
{
    if (data.size() != size)
        throw std::invalid_argument ("FFT buffer has the wrong size");

    for (size_t i = 0; i < size; ++i)
        if (i < bitReversedIndex[i])
            std::swap (data[i], data[bitReversedIndex[i]]);

    for (size_t length = 2; length <= size; length <<= 1)
    {
        const auto half = length / 2;
        const auto stride = size / length;

        for (size_t start = 0; start < size; start += length)
        {
            for (size_t k = 0; k < half; ++k)
            {
                auto twiddle = twiddles[k * stride];

                if (isInverse)
                    twiddle = std::conj (twiddle);

                const auto a = data[start + k];
                const auto b = multiply (data[start + k + half], twiddle);
                data[start + k] = a + b;
                data[start + k + half] = a - b;
            }
        }
    }
}

} // namespace velnor

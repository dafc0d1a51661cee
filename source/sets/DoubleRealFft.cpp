#include "DoubleRealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace velnor
{

/** FFTW's plans work on the buffers they were made for; every transform copies in and out of
    them, so the plans' alignment assumptions hold whatever vectors the callers pass. */
struct DoubleRealFft::Plans
{
    explicit Plans (size_t size)
        : samples (fftw_alloc_real (size)), bins (fftw_alloc_complex (size / 2 + 1))
    {
        constexpr unsigned flags = FFTW_ESTIMATE | FFTW_NO_SIMD;

        if (samples != nullptr && bins != nullptr)
        {
            forward = fftw_plan_dft_r2c_1d ((int) size, samples, bins, flags);
            inverse = fftw_plan_dft_c2r_1d ((int) size, bins, samples, flags);
        }
    }

    ~Plans()
    {
        if (forward != nullptr)
            fftw_destroy_plan (forward);

        if (inverse != nullptr)
            fftw_destroy_plan (inverse);

        fftw_free (samples);
        fftw_free (bins);
    }

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;

    std::mutex lock;  // held while the buffers are in use
    double* samples;
    fftw_complex* bins;
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

DoubleRealFft::DoubleRealFft (size_t sizeToUse)
    : size (sizeToUse)
{
    if (size < 2 || size > (size_t) std::numeric_limits<int>::max())
        throw std::invalid_argument ("FFT size out of range: " + std::to_string (size));

    plans = std::make_unique<Plans> (size);

    if (plans->forward == nullptr || plans->inverse == nullptr)
        throw std::runtime_error ("FFTW could not plan a transform of size " + std::to_string (size));
}

DoubleRealFft::~DoubleRealFft() = default;

std::vector<DoubleRealFft::Complex> DoubleRealFft::forward (const std::vector<double>& signal) const
{
    const std::lock_guard<std::mutex> hold (plans->lock);
    const auto used = std::min (size, signal.size());
    std::copy (signal.begin(), signal.begin() + (std::ptrdiff_t) used, plans->samples);
    std::fill (plans->samples + used, plans->samples + size, 0.0);

    fftw_execute (plans->forward);

    std::vector<Complex> result (getNumBins());

    for (size_t k = 0; k < result.size(); ++k)
        result[k] = { plans->bins[k][0], plans->bins[k][1] };

    return result;
}

std::vector<double> DoubleRealFft::inverse (const std::vector<Complex>& spectrum) const
{
    if (spectrum.size() != getNumBins())
        throw std::invalid_argument ("spectrum has the wrong number of bins");

    const std::lock_guard<std::mutex> hold (plans->lock);

    // A complex-to-real plan overwrites its input, so the bins are copied in for every call.
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        plans->bins[k][0] = spectrum[k].real();
        plans->bins[k][1] = spectrum[k].imag();
    }

    fftw_execute (plans->inverse);

    const auto scale = 1.0 / (double) size;
    std::vector<double> result (size);

    for (size_t n = 0; n < size; ++n)
        result[n] = plans->samples[n] * scale;

    return result;
}

size_t DoubleRealFft::nextPowerOfTwo (size_t minimumSize) noexcept
{
    size_t result = 2;

    while (result < minimumSize)
        result <<= 1;

    return result;
}

const DoubleRealFft& DoubleRealFft::forSize (size_t sizeWanted)
{
    // FFTW's planner is not thread-safe either.
    static std::mutex planning;
    static std::map<size_t, std::unique_ptr<DoubleRealFft>> transforms;
    const std::lock_guard<std::mutex> hold (planning);
    auto& transform = transforms[sizeWanted];

    if (transform == nullptr)
        transform.reset (new DoubleRealFft (sizeWanted));

    return *transform;
}

} // namespace velnor

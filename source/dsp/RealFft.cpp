#include "RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace velnor
{

AlignedFloats::AlignedFloats (size_t numFloats)
    : storage (new unsigned char[numFloats * sizeof (float) + alignment]()),
      count (numFloats)
{
    const auto address = reinterpret_cast<std::uintptr_t> (storage.get());
    const auto aligned = (address + alignment - 1) / alignment * alignment;
    first = reinterpret_cast<float*> (storage.get() + (aligned - address));
}

void AlignedFloats::clear() noexcept
{
    std::fill (first, first + count, 0.0f);
}

//==============================================================================
namespace
{
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }
} // namespace

struct RealFft::Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

RealFft::RealFft (int fftSize) : size (fftSize), plans (std::make_unique<Plans>())
{
    // Planned on aligned buffers, so FFTW may choose its SIMD kernels; executed later on other
    // buffers of the same alignment. Estimated rather than measured: the plan is the same on
    // every run, and planning takes no time worth mentioning.
    AlignedFloats time ((size_t) size);
    AlignedFloats spectrum ((size_t) (size + 2));
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());

    const std::lock_guard<std::mutex> lock (plannerLock());

    // Out of place, the estimated plans allocate nothing when they run. Planned through the
    // general interface: the framework's own plans go through the one-dimensional calls, which
    // the build routes through a wrapper that forbids buffering, and for these out-of-place
    // transforms that would only make them slower.
    const int sizes[] = { size };
    plans->forward = fftwf_plan_many_dft_r2c (1, sizes, 1, time.data(), nullptr, 1, 0, bins, nullptr, 1, 0, FFTW_ESTIMATE);
    plans->inverse = fftwf_plan_many_dft_c2r (1, sizes, 1, bins, nullptr, 1, 0, time.data(), nullptr, 1, 0, FFTW_ESTIMATE);

    if (plans->forward == nullptr || plans->inverse == nullptr)
    {
        if (plans->forward != nullptr) fftwf_destroy_plan (plans->forward);
        if (plans->inverse != nullptr) fftwf_destroy_plan (plans->inverse);
        throw std::runtime_error ("FFTW could not plan a transform.");
    }
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    fftwf_destroy_plan (plans->forward);
    fftwf_destroy_plan (plans->inverse);
}

void RealFft::forward (const float* time, float* spectrum) const noexcept
{
    // Out of place, FFTW leaves the input of a real-to-complex transform as it was.
    fftwf_execute_dft_r2c (plans->forward, const_cast<float*> (time), reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inverse (float* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (spectrum), time);
}

} // namespace velnor

#pragma once

#include <cstddef>
#include <memory>

namespace velnor
{

/** Zero-initialised floats on a 64-byte boundary: FFTW runs its SIMD kernels only on aligned
    data, and the spectral loops load whole vectors. Sized once, off the audio thread. */
class AlignedFloats
{
public:
    AlignedFloats() = default;
    explicit AlignedFloats (size_t numFloats);

    float* data() noexcept { return first; }
    const float* data() const noexcept { return first; }
    size_t size() const noexcept { return count; }

    void clear() noexcept;

    static constexpr size_t alignment = 64;

private:
    std::unique_ptr<unsigned char[]> storage;
    float* first = nullptr;
    size_t count = 0;
};

/** A real FFT of one size and its inverse, single precision, planned once with FFTW.

    Every buffer handed to it must be 64-byte aligned (AlignedFloats, or an aligned offset into
    one). Spectra are size / 2 + 1 interleaved complex bins. Neither direction scales. Planning
    and destroying plans are serialised across the process, since FFTW's planner is not
    thread-safe; executing them is, and allocates nothing. */
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    int getSize() const noexcept { return size; }

    void forward (const float* time, float* spectrum) const noexcept;

    /** Overwrites the spectrum. */
    void inverse (float* spectrum, float* time) const noexcept;

private:
    struct Plans;

    const int size;
    std::unique_ptr<Plans> plans;
};

} // namespace velnor

#include "SpectralKernels.h"

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #define TARNWELL_X86_KERNELS 1
 #include <immintrin.h>
#else
 #define TARNWELL_X86_KERNELS 0
#endif

namespace velnor
{

namespace
{
    /** The four planes of an accumulator: left real, left imaginary, right real, right imaginary. */
    struct Planes
    {
        Planes (float* first, int planeSize)
            : leftRe (first), leftIm (first + planeSize), rightRe (first + 2 * planeSize), rightIm (first + 3 * planeSize) {}

        float* leftRe;
        float* leftIm;
        float* rightRe;
        float* rightIm;
    };

#if TARNWELL_X86_KERNELS
    struct Avx2Sums
    {
        __m256 leftRe, leftIm, rightRe, rightIm;
    };

    /** sums += x × h for both ears at eight bins. */
    __attribute__ ((target ("avx2,fma"), always_inline))
    inline void multiplyAdd (Avx2Sums& sums, const float* x, const float* h, int planeSize)
    {
        const __m256 xr = _mm256_load_ps (x), xi = _mm256_load_ps (x + planeSize);
        const __m256 hlr = _mm256_load_ps (h), hli = _mm256_load_ps (h + planeSize);
        const __m256 hrr = _mm256_load_ps (h + 2 * planeSize), hri = _mm256_load_ps (h + 3 * planeSize);

        sums.leftRe = _mm256_fnmadd_ps (xi, hli, _mm256_fmadd_ps (xr, hlr, sums.leftRe));
        sums.leftIm = _mm256_fmadd_ps (xi, hlr, _mm256_fmadd_ps (xr, hli, sums.leftIm));
        sums.rightRe = _mm256_fnmadd_ps (xi, hri, _mm256_fmadd_ps (xr, hrr, sums.rightRe));
        sums.rightIm = _mm256_fmadd_ps (xi, hrr, _mm256_fmadd_ps (xr, hri, sums.rightIm));
    }

    // Two sets of sums, one for even and one for odd partitions, so that consecutive
    // multiply-adds do not wait for each other's results.
    __attribute__ ((target ("avx2,fma")))
    void multiplyAccumulateAvx2 (float* accumulator, const float* const* spectra, const float* responses,
                                 int numPartitions, int planeSize, int firstBin, int endBin)
    {
        const Planes planes (accumulator, planeSize);
        const auto stride = 4 * planeSize;

        for (int bin = firstBin; bin < endBin; bin += 8)
        {
            Avx2Sums even { _mm256_load_ps (planes.leftRe + bin), _mm256_load_ps (planes.leftIm + bin),
                            _mm256_load_ps (planes.rightRe + bin), _mm256_load_ps (planes.rightIm + bin) };
            Avx2Sums odd { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };

            int p = 0;

            for (; p + 1 < numPartitions; p += 2)
            {
                multiplyAdd (even, spectra[p] + bin, responses + p * stride + bin, planeSize);
                multiplyAdd (odd, spectra[p + 1] + bin, responses + (p + 1) * stride + bin, planeSize);
            }

            if (p < numPartitions)
                multiplyAdd (even, spectra[p] + bin, responses + p * stride + bin, planeSize);

            _mm256_store_ps (planes.leftRe + bin, _mm256_add_ps (even.leftRe, odd.leftRe));
            _mm256_store_ps (planes.leftIm + bin, _mm256_add_ps (even.leftIm, odd.leftIm));
            _mm256_store_ps (planes.rightRe + bin, _mm256_add_ps (even.rightRe, odd.rightRe));
            _mm256_store_ps (planes.rightIm + bin, _mm256_add_ps (even.rightIm, odd.rightIm));
        }
    }

    void multiplyAccumulateSse (float* accumulator, const float* const* spectra, const float* responses,
                                int numPartitions, int planeSize, int firstBin, int endBin)
    {
        const Planes planes (accumulator, planeSize);
        const auto stride = 4 * planeSize;

        for (int bin = firstBin; bin < endBin; bin += 4)
        {
            __m128 lr = _mm_load_ps (planes.leftRe + bin), li = _mm_load_ps (planes.leftIm + bin);
            __m128 rr = _mm_load_ps (planes.rightRe + bin), ri = _mm_load_ps (planes.rightIm + bin);

            for (int p = 0; p < numPartitions; ++p)
            {
                const float* x = spectra[p] + bin;
                const float* h = responses + p * stride + bin;
                const __m128 xr = _mm_load_ps (x), xi = _mm_load_ps (x + planeSize);
                const __m128 hlr = _mm_load_ps (h), hli = _mm_load_ps (h + planeSize);
                const __m128 hrr = _mm_load_ps (h + 2 * planeSize), hri = _mm_load_ps (h + 3 * planeSize);

                lr = _mm_add_ps (lr, _mm_sub_ps (_mm_mul_ps (xr, hlr), _mm_mul_ps (xi, hli)));
                li = _mm_add_ps (li, _mm_add_ps (_mm_mul_ps (xr, hli), _mm_mul_ps (xi, hlr)));
                rr = _mm_add_ps (rr, _mm_sub_ps (_mm_mul_ps (xr, hrr), _mm_mul_ps (xi, hri)));
                ri = _mm_add_ps (ri, _mm_add_ps (_mm_mul_ps (xr, hri), _mm_mul_ps (xi, hrr)));
            }

            _mm_store_ps (planes.leftRe + bin, lr);
            _mm_store_ps (planes.leftIm + bin, li);
            _mm_store_ps (planes.rightRe + bin, rr);
            _mm_store_ps (planes.rightIm + bin, ri);
        }
    }
#else
    void multiplyAccumulatePortable (float* accumulator, const float* const* spectra, const float* responses,
                                     int numPartitions, int planeSize, int firstBin, int endBin)
    {
        const Planes planes (accumulator, planeSize);

        for (int p = 0; p < numPartitions; ++p)
        {
            const float* xr = spectra[p];
            const float* xi = xr + planeSize;
            const Planes h (const_cast<float*> (responses + p * 4 * planeSize), planeSize);

            for (int bin = firstBin; bin < endBin; ++bin)
            {
                planes.leftRe[bin] += xr[bin] * h.leftRe[bin] - xi[bin] * h.leftIm[bin];
                planes.leftIm[bin] += xr[bin] * h.leftIm[bin] + xi[bin] * h.leftRe[bin];
                planes.rightRe[bin] += xr[bin] * h.rightRe[bin] - xi[bin] * h.rightIm[bin];
                planes.rightIm[bin] += xr[bin] * h.rightIm[bin] + xi[bin] * h.rightRe[bin];
            }
        }
    }
#endif
} // namespace

SpectralKernels SpectralKernels::baseline()
{
#if TARNWELL_X86_KERNELS
    return { multiplyAccumulateSse, "SSE" };
#else
    return { multiplyAccumulatePortable, "portable" };
#endif
}

SpectralKernels SpectralKernels::forThisProcessor()
{
#if TARNWELL_X86_KERNELS
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return { multiplyAccumulateAvx2, "AVX2+FMA" };
#endif

    return baseline();
}

} // namespace velnor

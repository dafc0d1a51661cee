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
#if TARNWELL_X86_KERNELS
    // Two sets of accumulators, one for even and one for odd partitions, so that consecutive
    // multiply-adds do not wait for each other's results.
    __attribute__ ((target ("avx2,fma")))
    void multiplyAccumulateAvx2 (float* accumulator, const float* const* spectra, const float* responses,
                                 int numPartitions, int planeSize, int firstBin, int endBin)
    {
        float* const leftRe = accumulator;
        float* const leftIm = accumulator + planeSize;
        float* const rightRe = accumulator + 2 * planeSize;
        float* const rightIm = accumulator + 3 * planeSize;
        const auto stride = 4 * planeSize;

        for (int bin = firstBin; bin < endBin; bin += 8)
        {
            __m256 lr0 = _mm256_load_ps (leftRe + bin), li0 = _mm256_load_ps (leftIm + bin);
            __m256 rr0 = _mm256_load_ps (rightRe + bin), ri0 = _mm256_load_ps (rightIm + bin);
            __m256 lr1 = _mm256_setzero_ps(), li1 = _mm256_setzero_ps();
            __m256 rr1 = _mm256_setzero_ps(), ri1 = _mm256_setzero_ps();

            int p = 0;

            for (; p + 1 < numPartitions; p += 2)
            {
                const float* x0 = spectra[p] + bin;
                const float* h0 = responses + p * stride + bin;
                const __m256 xr0 = _mm256_load_ps (x0), xi0 = _mm256_load_ps (x0 + planeSize);
                const __m256 hlr0 = _mm256_load_ps (h0), hli0 = _mm256_load_ps (h0 + planeSize);
                const __m256 hrr0 = _mm256_load_ps (h0 + 2 * planeSize), hri0 = _mm256_load_ps (h0 + 3 * planeSize);

                lr0 = _mm256_fnmadd_ps (xi0, hli0, _mm256_fmadd_ps (xr0, hlr0, lr0));
                li0 = _mm256_fmadd_ps (xi0, hlr0, _mm256_fmadd_ps (xr0, hli0, li0));
                rr0 = _mm256_fnmadd_ps (xi0, hri0, _mm256_fmadd_ps (xr0, hrr0, rr0));
                ri0 = _mm256_fmadd_ps (xi0, hrr0, _mm256_fmadd_ps (xr0, hri0, ri0));

                const float* x1 = spectra[p + 1] + bin;
                const float* h1 = h0 + stride;
                const __m256 xr1 = _mm256_load_ps (x1), xi1 = _mm256_load_ps (x1 + planeSize);
                const __m256 hlr1 = _mm256_load_ps (h1), hli1 = _mm256_load_ps (h1 + planeSize);
                const __m256 hrr1 = _mm256_load_ps (h1 + 2 * planeSize), hri1 = _mm256_load_ps (h1 + 3 * planeSize);

                lr1 = _mm256_fnmadd_ps (xi1, hli1, _mm256_fmadd_ps (xr1, hlr1, lr1));
                li1 = _mm256_fmadd_ps (xi1, hlr1, _mm256_fmadd_ps (xr1, hli1, li1));
                rr1 = _mm256_fnmadd_ps (xi1, hri1, _mm256_fmadd_ps (xr1, hrr1, rr1));
                ri1 = _mm256_fmadd_ps (xi1, hrr1, _mm256_fmadd_ps (xr1, hri1, ri1));
            }

            if (p < numPartitions)
            {
                const float* x0 = spectra[p] + bin;
                const float* h0 = responses + p * stride + bin;
                const __m256 xr0 = _mm256_load_ps (x0), xi0 = _mm256_load_ps (x0 + planeSize);
                const __m256 hlr0 = _mm256_load_ps (h0), hli0 = _mm256_load_ps (h0 + planeSize);
                const __m256 hrr0 = _mm256_load_ps (h0 + 2 * planeSize), hri0 = _mm256_load_ps (h0 + 3 * planeSize);

                lr0 = _mm256_fnmadd_ps (xi0, hli0, _mm256_fmadd_ps (xr0, hlr0, lr0));
                li0 = _mm256_fmadd_ps (xi0, hlr0, _mm256_fmadd_ps (xr0, hli0, li0));
                rr0 = _mm256_fnmadd_ps (xi0, hri0, _mm256_fmadd_ps (xr0, hrr0, rr0));
                ri0 = _mm256_fmadd_ps (xi0, hrr0, _mm256_fmadd_ps (xr0, hri0, ri0));
            }

            _mm256_store_ps (leftRe + bin, _mm256_add_ps (lr0, lr1));
            _mm256_store_ps (leftIm + bin, _mm256_add_ps (li0, li1));
            _mm256_store_ps (rightRe + bin, _mm256_add_ps (rr0, rr1));
            _mm256_store_ps (rightIm + bin, _mm256_add_ps (ri0, ri1));
        }
    }

    void multiplyAccumulateSse (float* accumulator, const float* const* spectra, const float* responses,
                                int numPartitions, int planeSize, int firstBin, int endBin)
    {
        float* const leftRe = accumulator;
        float* const leftIm = accumulator + planeSize;
        float* const rightRe = accumulator + 2 * planeSize;
        float* const rightIm = accumulator + 3 * planeSize;
        const auto stride = 4 * planeSize;

        for (int bin = firstBin; bin < endBin; bin += 4)
        {
            __m128 lr = _mm_load_ps (leftRe + bin), li = _mm_load_ps (leftIm + bin);
            __m128 rr = _mm_load_ps (rightRe + bin), ri = _mm_load_ps (rightIm + bin);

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

            _mm_store_ps (leftRe + bin, lr);
            _mm_store_ps (leftIm + bin, li);
            _mm_store_ps (rightRe + bin, rr);
            _mm_store_ps (rightIm + bin, ri);
        }
    }
#else
    void multiplyAccumulatePortable (float* accumulator, const float* const* spectra, const float* responses,
                                     int numPartitions, int planeSize, int firstBin, int endBin)
    {
        float* const leftRe = accumulator;
        float* const leftIm = accumulator + planeSize;
        float* const rightRe = accumulator + 2 * planeSize;
        float* const rightIm = accumulator + 3 * planeSize;

        for (int p = 0; p < numPartitions; ++p)
        {
            const float* xr = spectra[p];
            const float* xi = xr + planeSize;
            const float* hlr = responses + p * 4 * planeSize;
            const float* hli = hlr + planeSize;
            const float* hrr = hlr + 2 * planeSize;
            const float* hri = hlr + 3 * planeSize;

            for (int bin = firstBin; bin < endBin; ++bin)
            {
                leftRe[bin] += xr[bin] * hlr[bin] - xi[bin] * hli[bin];
                leftIm[bin] += xr[bin] * hli[bin] + xi[bin] * hlr[bin];
                rightRe[bin] += xr[bin] * hrr[bin] - xi[bin] * hri[bin];
                rightIm[bin] += xr[bin] * hri[bin] + xi[bin] * hrr[bin];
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

#pragma once

namespace velnor
{

/** The inner loop of the convolution engine, in the widest vector instructions this processor
    has: AVX2 with FMA where available, SSE otherwise (chosen at run time; the build itself
    targets the baseline instruction set).

    A spectrum is two planes of `planeSize` floats (real, imaginary); a response partition and
    an accumulator are four (left real, left imaginary, right real, right imaginary). Planes
    are 32-byte aligned and planeSize is a multiple of 8. */
struct SpectralKernels
{
    /** accumulator += Σ_p spectra[p] × (responses + p · 4 · planeSize), both ears, over the bins
        [firstBin, endBin), both multiples of 8. */
    using MultiplyAccumulate = void (*) (float* accumulator, const float* const* spectra, const float* responses,
                                         int numPartitions, int planeSize, int firstBin, int endBin);

    MultiplyAccumulate multiplyAccumulate = nullptr;

    /** The kernels for the processor this runs on. */
    static SpectralKernels forThisProcessor();

    /** The SSE (or portable) kernels, whatever the processor offers; lets tests compare both. */
    static SpectralKernels baseline();

    /** "AVX2+FMA", "SSE" or "portable". */
    const char* name = "";
};

} // namespace velnor

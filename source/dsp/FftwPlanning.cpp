// Built only with the static FFTW library (see cmake/Plugin.cmake), whose planning functions
// the linker routes through here.
//
// The framework plans its real-to-complex transforms in place. For those FFTW prefers a solver
// that copies through a scratch buffer it allocates on every execution, which would put two
// heap allocations per convolution into every block. Planned without buffering, FFTW picks
// solvers that work in place and allocate nothing when executed. The plug-in's own engine plans
// its transforms out of place (RealFft) and is not affected; what still runs the framework's
// convolution is the benchmark's "before" renderer, measured as it ran in the plug-in.

#include <fftw3.h>

extern "C"
{
    fftwf_plan __real_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags);
    fftwf_plan __real_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags);
    fftwf_plan __wrap_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags);
    fftwf_plan __wrap_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags);

    fftwf_plan __wrap_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags)
    {
        if (auto* plan = __real_fftwf_plan_dft_r2c_1d (n, in, out, flags | FFTW_NO_BUFFERING))
            return plan;

        return __real_fftwf_plan_dft_r2c_1d (n, in, out, flags);
    }

    fftwf_plan __wrap_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags)
    {
        if (auto* plan = __real_fftwf_plan_dft_c2r_1d (n, in, out, flags | FFTW_NO_BUFFERING))
            return plan;

        return __real_fftwf_plan_dft_c2r_1d (n, in, out, flags);
    }
}

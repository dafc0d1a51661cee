#pragma once

// The signal tools the generator's steps share with the preparation of listeners' own data.

#include "dsp/BandLimitedResampler.h"
#include "sets/LinkwitzRileyLowPass.h"
#include "sets/ResponseAlignment.h"
#include "sets/SpectralTools.h"

#pragma once

#include "PreparedRoom.h"
#include "RoomMeasurements.h"

#include <string>
#include <vector>

namespace velnor
{

/** Makes a listener's measured room ready to play every layout (what the set reader does, out
    of the host's process), in the steps the library's responses go through:

    - every response brought to 48 kHz with the band-limited resampler;
    - every speaker the plug-in knows mapped onto the responses: the one measured within 5° of
      it (or named for it) as it is, else the nearest with its direct sound replaced by the
      built-in anechoic set's at the speaker's direction, matched to it (DirectSoundSplicer);
      the low-frequency speakers not measured as such made from the nearest response below the
      front, low-passed at 120 Hz with +10 dB in the band, as the library's are;
    - the common pre-delay trimmed (the earliest onset of any response, less 1 ms), responses
      longer than a second cut with a fade, and one gain for all that gives each ear the level
      of one input channel for identical pink noise on the stereo pair (PinkNoiseCalibrator);
    - each speaker's onset and the filter that matches the anechoic set to its direct sound,
      for the head tracker; the reverberation time per octave band and a decay to show.

    Throws std::runtime_error, with a message for the user that names the source, when the room
    cannot be used. */
namespace RoomPreparation
{
    PreparedRoom prepare (const RoomMeasurements& measurements, const std::string& name, const std::string& sourceDigest,
                          const unsigned char* builtIn, size_t builtInSize);

    /** The same from what the reader is given (a SOFA file or a bundle of WAV files), refused
        unless its digest is requiredDigest (when one is given) before anything parses it. */
    PreparedRoom prepareSource (const std::vector<unsigned char>& bytes, const std::string& name, const std::string& requiredDigest,
                                const unsigned char* builtIn, size_t builtInSize);

    /** Every speaker label the plug-in knows, as the built-in set's data lists them, with the
        low-frequency ones. */
    std::vector<std::string> speakerLabels (const unsigned char* builtIn, size_t builtInSize);

    inline constexpr double preOnsetSeconds = 0.001;
    inline constexpr double fadeInSeconds = 0.0005;
    inline constexpr double cutFadeSeconds = 0.05;
    inline constexpr double lowFrequencyCutoffHz = 120.0;
    inline constexpr double lowFrequencyGainDb = 10.0;
}

} // namespace velnor

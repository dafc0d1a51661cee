#include "CommandLine.h"

#include "RenderError.h"
#include "parameters/ParameterRanges.h"

#include <cmath>
#include <cstring>

namespace velnor::render
{

namespace
{
    constexpr double minimumTargetLufs = -70.0;  // the measurement's absolute gate
    constexpr double maximumTargetLufs = 0.0;
    constexpr int minimumBlockSize = 16;
    constexpr int maximumBlockSize = 16384;

    /** One command-line word, split into option name and inline value ("--gain=-6"). */
    struct Word
    {
        juce::String name;
        juce::String value;
        bool hasInlineValue = false;
    };

    Word split (const juce::String& argument)
    {
        if (! argument.startsWith ("--") || ! argument.containsChar ('='))
            return { argument, {}, false };

        return { argument.upToFirstOccurrenceOf ("=", false, false),
                 argument.fromFirstOccurrenceOf ("=", false, false), true };
    }

    /** A number, strictly: "6x" or "" must not quietly become one. An optional unit after it is
        dropped. */
    std::optional<double> parseNumber (const juce::String& text, const char* unit)
    {
        auto number = text.trim();

        if (number.endsWithIgnoreCase (unit))
            number = number.dropLastCharacters ((int) std::strlen (unit)).trim();

        const auto utf8 = number.toStdString();
        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    double parseTargetLoudness (const juce::String& text)
    {
        const auto value = parseNumber (text, "lufs");

        if (! value.has_value())
            throw UsageError ("--normalize needs a loudness in LUFS, not '" + text + "'");

        if (*value < minimumTargetLufs || *value > maximumTargetLufs)
            throw UsageError ("--normalize " + text + " is outside " + juce::String (minimumTargetLufs, 0) + " to "
                              + juce::String (maximumTargetLufs, 0) + " LUFS");

        return *value;
    }

    float parseGain (const juce::String& text)
    {
        const auto number = parseNumber (text, "db");

        if (! number.has_value())
            throw UsageError ("--gain needs a number of decibels, not '" + text + "'");

        const auto value = *number;

        using namespace ParameterRanges;

        // "Master Gain" reaches +12 dB on its scale, but what it applies stops at +6 dB: a
        // higher setting would be a promise the plug-in does not keep.
        const auto highestDb = 20.0 * std::log10 ((double) maximumGainFactor);

        if (value < minimumGainDb || value > highestDb + 1.0e-6)
            throw UsageError ("--gain " + text + " is outside the plug-in's range of " + juce::String (minimumGainDb, 0)
                              + " to +" + juce::String (juce::roundToInt (highestDb)) + " dB (its \"Master Gain\" applies at most +"
                              + juce::String (highestDb, 2) + " dB, a factor of " + juce::String (maximumGainFactor, 0)
                              + "); --normalize scales the result further, after the plug-in");

        return (float) value;
    }

    float parseRoomLevel (const juce::String& text)
    {
        const auto value = parseNumber (text, "%");

        if (! value.has_value())
            throw UsageError ("--room-level needs a percentage, not '" + text + "'");

        using namespace ParameterRanges;

        if (*value < minimumRoomPercent || *value > maximumRoomPercent)
            throw UsageError ("--room-level " + text + " is outside " + juce::String (minimumRoomPercent, 0) + " to "
                              + juce::String (maximumRoomPercent, 0) + " %");

        return (float) *value;
    }

    int parseBlockSize (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 6)
            throw UsageError ("--block needs a whole number of samples, not '" + text + "'");

        const auto value = trimmed.getIntValue();

        if (value < minimumBlockSize || value > maximumBlockSize)
            throw UsageError ("--block " + text + " is outside " + juce::String (minimumBlockSize) + " to "
                              + juce::String (maximumBlockSize) + " samples");

        return value;
    }

    double parseAngle (const juce::String& option, const juce::String& text, double limit)
    {
        const auto value = parseNumber (text, "deg");

        if (! value.has_value())
            throw UsageError (option + " needs an angle in degrees, not '" + text + "'");

        if (std::abs (*value) > limit)
            throw UsageError (option + " " + text + " is outside -" + juce::String (limit, 0) + " to "
                              + juce::String (limit, 0) + " degrees");

        return *value;
    }

    juce::StringArray parseLabels (const juce::String& text)
    {
        juce::StringArray labels;
        labels.addTokens (text, ",", {});
        labels.trim();

        if (labels.isEmpty() || labels.contains (juce::String()))
            throw UsageError ("--mute needs comma-separated speaker labels, not '" + text + "'");

        return labels;
    }
} // namespace

RenderOptions parseCommandLine (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::StringArray operands;
    juce::StringArray renderingOptions;  // meaningless for the unrendered demo signal
    bool optionsEnded = false;

    for (int index = 0; index < arguments.size(); ++index)
    {
        const auto& argument = arguments[index];

        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            operands.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        const auto word = split (argument);

        const auto takeValue = [&]() -> juce::String
        {
            if (word.hasInlineValue)
                return word.value;

            if (index + 1 >= arguments.size())
                throw UsageError (word.name + " needs a value");

            return arguments[++index];
        };

        const auto refuseValue = [&]
        {
            if (word.hasInlineValue)
                throw UsageError (word.name + " takes no value");
        };

        if (word.name == "--help" || word.name == "-h")
        {
            refuseValue();
            options.action = RenderOptions::Action::help;
        }
        else if (word.name == "--list-layouts")
        {
            refuseValue();
            options.action = RenderOptions::Action::listLayouts;
        }
        else if (word.name == "--demo")
        {
            refuseValue();
            options.action = RenderOptions::Action::demo;
        }
        else if (word.name == "--layout")
        {
            options.layout = takeValue();
        }
        else if (word.name == "--ambisonic-normalization")
        {
            options.ambisonicNormalization = takeValue();
        }
        else if (word.name == "--gain")
        {
            renderingOptions.add (word.name);
            options.gainDb = parseGain (takeValue());
        }
        else if (word.name == "--room-level")
        {
            renderingOptions.add (word.name);
            options.roomPercent = parseRoomLevel (takeValue());
        }
        else if (word.name == "--mute")
        {
            renderingOptions.add (word.name);
            options.muted.addArray (parseLabels (takeValue()));
        }
        else if (word.name == "--solo")
        {
            renderingOptions.add (word.name);
            if (options.solo.isNotEmpty())
                throw UsageError ("--solo can be given only once");

            options.solo = takeValue().trim();

            if (options.solo.isEmpty() || options.solo.containsChar (','))
                throw UsageError ("--solo needs one speaker label");
        }
        else if (word.name == "--block")
        {
            options.blockSize = parseBlockSize (takeValue());
        }
        else if (word.name == "--plugin")
        {
            options.plugin = takeValue();
        }
        else if (word.name == "--bypass")
        {
            renderingOptions.add (word.name);
            refuseValue();
            options.bypass = true;
        }
        else if (word.name == "--yaw" || word.name == "--pitch" || word.name == "--roll")
        {
            renderingOptions.add (word.name);
            auto& angle = word.name == "--yaw" ? options.yaw : word.name == "--pitch" ? options.pitch : options.roll;

            if (angle.has_value())
                throw UsageError (word.name + " can be given only once");

            angle = parseAngle (word.name, takeValue(), word.name == "--yaw"     ? ParameterRanges::yawDegrees
                                                        : word.name == "--pitch" ? ParameterRanges::pitchDegrees
                                                                                 : ParameterRanges::rollDegrees);
        }
        else if (word.name == "--head-motion" || word.name == "--hrtf" || word.name == "--headphone-eq" || word.name == "--room")
        {
            // Options that name a file of the render's settings, read before anything is written.
            renderingOptions.add (word.name);
            auto& file = word.name == "--hrtf" ? options.hrtf
                       : word.name == "--headphone-eq" ? options.headphoneEq
                       : word.name == "--room" ? options.room
                                               : options.headMotion;

            if (file.isNotEmpty())
                throw UsageError (word.name + " can be given only once");

            file = takeValue();

            if (file.isEmpty())
                throw UsageError (word.name + (word.name == "--hrtf" ? " needs a SOFA file"
                                               : word.name == "--room" ? " needs a SOFA file or a folder of WAV files"
                                                                       : " needs a file"));
        }
        else if (word.name == "--mono-to")
        {
            if (options.monoSpeaker.isNotEmpty())
                throw UsageError ("--mono-to can be given only once");

            options.monoSpeaker = takeValue().trim();

            if (options.monoSpeaker.isEmpty() || options.monoSpeaker.containsChar (','))
                throw UsageError ("--mono-to needs one speaker label");
        }
        else if (word.name == "--ignore-mask")
        {
            refuseValue();
            options.ignoreMask = true;
        }
        else if (word.name == "--float")
        {
            refuseValue();
            options.floatOutput = true;
        }
        else if (word.name == "--format")
        {
            options.format = takeValue();
        }
        else if (word.name == "--normalize")
        {
            renderingOptions.add (word.name);
            options.normalizeLufs = parseTargetLoudness (takeValue());
        }
        else if (word.name == "--allow-clip")
        {
            refuseValue();
            options.allowClip = true;
        }
        else if (word.name == "--no-tail")
        {
            renderingOptions.add (word.name);
            refuseValue();
            options.includeTail = false;
        }
        else if (word.name == "--force")
        {
            refuseValue();
            options.force = true;
        }
        else if (word.name == "--dry-run")
        {
            refuseValue();
            options.dryRun = true;
        }
        else if (word.name == "--unrendered")
        {
            refuseValue();
            options.unrendered = true;
        }
        else
        {
            throw UsageError ("unknown option " + word.name);
        }
    }

    if (options.unrendered && options.action != RenderOptions::Action::demo)
        throw UsageError ("--unrendered goes with --demo");

    if (options.unrendered && ! renderingOptions.isEmpty())
        throw UsageError (renderingOptions[0] + " has no effect on the unrendered signal");

    if (options.headMotion.isNotEmpty() && (options.yaw || options.pitch || options.roll))
        throw UsageError ("--head-motion gives the head's every orientation; leave out --yaw, --pitch and --roll");

    if (options.bypass && options.turnsTheHead())
        throw UsageError ("turning the head has no effect with --bypass");

    if (options.bypass && options.roomPercent < ParameterRanges::maximumRoomPercent)
        throw UsageError ("--room-level has no effect with --bypass");

    if (options.bypass && options.room.isNotEmpty())
        throw UsageError ("--room has no effect with --bypass");

    if (options.allowClip && ! options.normalizeLufs.has_value())
        throw UsageError ("--allow-clip goes with --normalize");

    if (options.ignoreMask && options.action != RenderOptions::Action::render)
        throw UsageError ("--ignore-mask goes with an input file");

    if (options.monoSpeaker.isNotEmpty() && options.action != RenderOptions::Action::render)
        throw UsageError ("--mono-to goes with an input file");

    if (options.monoSpeaker.isNotEmpty() && options.layout.isEmpty())
        throw UsageError ("--mono-to goes with --layout, which names the layout its speaker is part of (--layout LCR --mono-to C)");

    switch (options.action)
    {
        case RenderOptions::Action::help:
        case RenderOptions::Action::listLayouts:
            if (! operands.isEmpty())
                throw UsageError ("unexpected argument '" + operands[0] + "'");
            break;

        case RenderOptions::Action::demo:
            if (operands.size() > 2)
                throw UsageError ("--demo takes at most a layout and an output file");

            if (operands.size() >= 1)
            {
                if (options.layout.isNotEmpty())
                    throw UsageError ("the demo's layout is given twice (operand and --layout)");

                options.layout = operands[0];
            }

            options.output = operands[1];  // empty when not given
            break;

        case RenderOptions::Action::render:
            if (operands.size() != 2)
                throw UsageError (operands.isEmpty() ? juce::String ("missing INPUT and OUTPUT files")
                                  : operands.size() == 1 ? juce::String ("missing OUTPUT file")
                                                         : "too many arguments: '" + operands[2] + "'");

            options.input = operands[0];
            options.output = operands[1];
            break;
    }

    return options;
}

juce::String usageText()
{
    return juce::String::fromUTF8 (R"usage(Usage: tarnwell-render [options] INPUT OUTPUT
       tarnwell-render --demo [LAYOUT] [OUTPUT]
       tarnwell-render --list-layouts

Renders a loudspeaker-layout audio file (1 to 24 channels, one per speaker) to binaural
stereo through the Tarnwell VST 3 plug-in, at the input's sample rate. INPUT may be WAV,
RF64, W64, AIFF, CAF, FLAC, Ogg or MP3; "-" reads standard input (WAV, FLAC or CAF), e.g.
  ffmpeg -i mix.mkv -c:a pcm_f32le -f wav - | tarnwell-render - mix-binaural.wav
(ffmpeg sends 16-bit WAV unless told otherwise). OUTPUT is WAV, FLAC (24-bit) or CAF, by its
extension or --format; "-" writes WAV to standard output, e.g.
  tarnwell-render mix.wav - | sox -t wav - -t alsa

A file's channel mask (WAV, RF64, W64) or channel layout (CAF) chooses the
layout and the channel order; without one, the channels are the layout's speakers in the
order --list-layouts shows, and the layout is the default for the channel count (12
channels: "7.1.4ch (Tp 45°)"). The one layout of one channel, "LFE", is a low-frequency
speaker alone: a mono file renders as it only when marked LFE or with --layout LFE; to hear
a mono file from a speaker, use --mono-to. An Ambisonic scene of the first to third order is
decoded onto the 22.2 layout's measured speakers, turned with the head; a WAV file of the
Ambisonic B-format subtype is first order, FuMa. The summary says how the layout was chosen, and
gives the output's peak, integrated loudness (EBU R 128) and true peak, of the samples as
written.

The plug-in holds both ears within +6 dBFS (2.0) and applies at most +6 dB of gain; the
tool warns with the count of samples it clipped, and of those a 24-bit or FLAC file clipped
at full scale.

Options:
  --layout NAME    speaker layout: its name or id as --list-layouts shows them, or a short
                   form one layout alone has ("5.1", "22.2", "stereo", "7.1.4 (Tp 45)");
                   the degree sign may be written "deg" or left out; an Ambisonic scene
                   (AmbiX: ACN order, SN3D) by "ambix1", "ambix2", "ambix3" or "foa"
  --ambisonic-normalization N
                   how an Ambisonic file's channels are scaled: sn3d (AmbiX, the default),
                   n3d, or fuma (first order: W X Y Z, the default of a WAV file of the
                   Ambisonic B-format subtype)
  --ignore-mask    take the file's channels in the layout's order, whatever its channel
                   mask or channel layout says
  --mono-to LABEL  feed a mono file to this one speaker of --layout's layout, the others
                   silent: --layout LCR --mono-to C
  --gain DB        gain of every speaker, -48 to +6 dB (default 0); -48 mutes, and is
                   refused: nothing would sound
  --bypass         switch the renderer off: the first two channels pass without being
                   rendered (--gain, --mute and --solo still apply)
  --mute LABELS    switch speakers off, by comma-separated labels (e.g. LFE,Ls110)
  --solo LABEL     render only this speaker (--mute still applies)
  --yaw DEG        turn the listener's head to the left by this angle (-180 to 180);
                   negative turns it to the right
  --pitch DEG      tilt the head up (-90 to 90; negative: down)
  --roll DEG       tilt the head towards the right shoulder (-180 to 180)
  --head-motion FILE
                   move the head along a path: lines of seconds,yaw,pitch,roll separated
                   by commas (a header line is optional), angles within the limits above,
                   followed linearly in between, held before the first and after the
                   last; yaw takes the shorter way round
  --hrtf FILE      hear every speaker's direct sound through the listener's own
                   head-related set, a SOFA file (SimpleFreeFieldHRIR) of any rate and grid
  --room FILE|FOLDER
                   render in the listener's own measured room instead of the built-in one:
                   a SOFA file (MultiSpeakerBRIR) or a folder of stereo WAV files, one per
                   loudspeaker, named by its label (L30.wav) or direction (az+030_el+00.wav);
                   speakers it lacks are completed from the nearest measured one
  --room-level PERCENT
                   how much of the room after each speaker's direct sound is heard, 0 to
                   100 (default 100, the whole room); 0 leaves the direct sounds alone, at
                   the same loudness
  --headphone-eq FILE
                   correct the listener's headphones: an equaliser's text (Preamp, Filter and
                   GraphicEQ lines) or a FIR WAV file (one channel, or left and right; 1 s at
                   most); applied to the ears after the render
  --normalize LUFS scale the rendered result to this integrated loudness (-70 to 0), after
                   the plug-in, whose gain is lowered meanwhile so that its +6 dBFS ceiling
                   stays clear (the result does not depend on --gain); refused when its
                   true peak would exceed -1 dBTP
  --allow-clip     with --normalize: scale even past -1 dBTP
  --format FMT     the output's format, wav, flac or caf (default: by OUTPUT's extension)
  --float          write 32-bit float samples, WAV or CAF, which keep peaks above 0 dBFS up
                   to the plug-in's +6 dBFS (default: 24-bit integer, clipped at 0 dBFS)
  --no-tail        stop at the end of the input (default: add the responses' tail, 170.7 ms,
                   or as long as the longest response of --room)
  --force          replace OUTPUT if it exists
  --block N        host block size in samples (default 512)
  --plugin PATH    the Tarnwell.vst3 bundle to load (default: the one installed with this
                   program, or the one this build made)
  --dry-run        check the input and options and show what would be rendered; write nothing
  --list-layouts   list the layouts: id, name, speaker count, speaker labels
  --demo           render a speaker-identification signal (pink-noise bursts on each speaker
                   in turn, then all together); LAYOUT defaults to "7.1.4ch (Tp 45°)", OUTPUT
                   to out/tarnwell-demo.wav, which is replaced
  --unrendered     with --demo: write the speaker signal itself, one channel per speaker,
                   to check a DAW's channel routing or to render it in another host; OUTPUT
                   defaults to out/tarnwell-demo-unrendered.wav
  -h, --help       show this text

The manual, tarnwell-render.md, is in the source's docs/ folder and, installed, in
share/doc/tarnwell/.
)usage");
}

} // namespace velnor::render

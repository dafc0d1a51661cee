#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velnor::render
{

/** What the user asked for, as given on the command line; nothing here has been checked against
    files or the layout catalogue yet. */
struct RenderOptions
{
    enum class Action
    {
        render,
        demo,
        listLayouts,
        help
    };

    Action action = Action::render;

    juce::String input;   // "-": standard input
    juce::String output;  // "-": standard output; empty for the demo: its default file
    juce::String layout;  // empty: chosen from the file's channel mask or count, or the demo's default
    juce::String ambisonicNormalization;  // sn3d, n3d or fuma; empty: FuMa for a B-format file, SN3D otherwise
    bool ignoreMask = false;
    juce::String monoSpeaker;  // a mono file feeds this speaker of the layout alone; empty: none

    float gainDb = 0.0f;
    bool bypass = false;
    juce::StringArray muted;
    juce::String solo;

    int blockSize = 512;
    juce::String plugin;  // empty: the bundle this build made

    bool floatOutput = false;
    juce::String format;  // empty: chosen by the output's extension
    std::optional<double> normalizeLufs;
    bool allowClip = false;
    bool includeTail = true;
    bool force = false;
    bool dryRun = false;
    bool unrendered = false;  // demo only: write the speaker signal itself

    // The listener's head, in degrees; head tracking stays off when none of these is given.
    std::optional<double> yaw, pitch, roll;
    juce::String headMotion;  // a file of timed orientations

    float roomPercent = 100.0f; // how much of the room after each direct sound is heard

    juce::String hrtf;        // a listener's own head-related set (SOFA); empty: the built-in one
    juce::String headphoneEq; // a correction for the listener's headphones; empty: none
    juce::String room;        // the listener's own room (a SOFA file or a folder of WAV files); empty: the built-in one

    bool turnsTheHead() const noexcept
    {
        return yaw.has_value() || pitch.has_value() || roll.has_value() || headMotion.isNotEmpty();
    }
};

/** Reads the arguments (without the program name). Throws UsageError for anything malformed:
    unknown options, missing or surplus operands, values out of range. */
RenderOptions parseCommandLine (const juce::StringArray& arguments);

/** The --help text. */
juce::String usageText();

} // namespace velnor::render

#pragma once

#include <juce_core/juce_core.h>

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

    juce::String input;
    juce::String output;  // empty for the demo: its default file
    juce::String layout;  // empty: chosen from the channel count (render) or the demo's default

    float gainDb = 0.0f;
    bool bypass = false;
    juce::StringArray muted;
    juce::String solo;

    int blockSize = 512;
    juce::String plugin;  // empty: the bundle this build made

    bool floatOutput = false;
    bool includeTail = true;
    bool force = false;
    bool dryRun = false;
    bool unrendered = false;  // demo only: write the speaker signal itself
};

/** Reads the arguments (without the program name). Throws UsageError for anything malformed:
    unknown options, missing or surplus operands, values out of range. */
RenderOptions parseCommandLine (const juce::StringArray& arguments);

/** The --help text. */
juce::String usageText();

} // namespace velnor::render

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace velnor::render
{

/** The most input channels the plug-in's input bus takes. */
constexpr int maxInputChannels = 24;

/** Opens a WAV, AIFF or FLAC file for reading, recognised by its contents rather than its name.
    Throws RenderError, naming the file and the problem, when the file is missing, a folder,
    unreadable, of another kind, damaged, or has a channel count or sample rate the renderer
    cannot take. */
std::unique_ptr<juce::AudioFormatReader> openAudioInput (const juce::File& file);

} // namespace velnor::render

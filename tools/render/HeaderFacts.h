#pragma once

#include <juce_core/juce_core.h>

namespace velnor::render
{

/** What a WAV, RF64, W64 or AIFF header states of its audio, read without decoding any. The
    decoder believes the file's real length over the header's, so a file that ends before its
    header says would otherwise go unnoticed; and when the decoder refuses a header, this tells
    one reason, a channel count of zero. */
struct HeaderFacts
{
    juce::int64 announcedFrames = -1;  // -1: not stated, a placeholder, or another kind of file
    int channels = -1;                 // -1: not stated, or another kind of file
};

/** Reads the facts from the start of the stream, whose position it moves. */
HeaderFacts readHeaderFacts (juce::InputStream& stream);

} // namespace velnor::render

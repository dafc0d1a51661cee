#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velnor::render
{

/** Standard input as a stream. A pipe cannot seek, but the decoders look back into a file's
    header while they parse it (a FLAC or CAF reader rereads it from the start): the first
    megabyte is therefore kept and may be read again. Beyond it the stream only moves forward,
    and only from beyond it: a header parser that jumps from the head past the audio, looking for
    chunks after it, is told the stream ends there rather than having the audio thrown away. */
class StandardInputStream final : public juce::InputStream
{
public:
    StandardInputStream();

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override;
    int read (void* destination, int numBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    /** Reads up to `numBytes` from the descriptor, retrying short reads; fewer only at its end. */
    int readFromPipe (void* destination, int numBytes);
    bool fillHeadTo (juce::int64 length);

    static constexpr juce::int64 headBytes = 1 << 20;

    std::vector<char> head;  // the stream's first bytes, up to headBytes
    juce::int64 position = 0;
    juce::int64 pipePosition = 0;  // bytes taken from the descriptor so far
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE (StandardInputStream)
};

} // namespace velnor::render

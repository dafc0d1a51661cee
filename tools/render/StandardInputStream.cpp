#include "StandardInputStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velnor::render
{

StandardInputStream::StandardInputStream()
{
    head.reserve ((size_t) headBytes);
}

int StandardInputStream::readFromPipe (void* destination, int numBytes)
{
    auto* bytes = static_cast<char*> (destination);
    int total = 0;

    while (total < numBytes && ! ended)
    {
        const auto got = ::read (STDIN_FILENO, bytes + total, (size_t) (numBytes - total));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
        {
            ended = true;
            break;
        }

        total += (int) got;
    }

    pipePosition += total;
    return total;
}

bool StandardInputStream::fillHeadTo (juce::int64 length)
{
    length = juce::jmin (length, headBytes);

    while ((juce::int64) head.size() < length && ! ended)
    {
        const auto old = head.size();
        head.resize ((size_t) length);
        const auto got = readFromPipe (head.data() + old, (int) (length - (juce::int64) old));
        head.resize (old + (size_t) got);
    }

    return (juce::int64) head.size() >= length;
}

bool StandardInputStream::isExhausted()
{
    if (position < (juce::int64) head.size())
        return false;

    if (position < headBytes)
        fillHeadTo (position + 1);

    return position >= (juce::int64) head.size() && ended;
}

int StandardInputStream::read (void* destination, int numBytes)
{
    auto* bytes = static_cast<char*> (destination);
    int total = 0;

    // From the kept head first, filling it as far as it reaches.
    if (position < headBytes)
    {
        fillHeadTo (position + numBytes);
        const auto available = juce::jmax ((juce::int64) 0, (juce::int64) head.size() - position);
        const auto fromHead = (int) juce::jmin ((juce::int64) numBytes, available);
        std::memcpy (bytes, head.data() + position, (size_t) fromHead);
        position += fromHead;
        total = fromHead;

        if (position < headBytes)
            return total;  // the stream ended inside the head
    }

    // Beyond the head, the stream position is the pipe's.
    if (position == pipePosition)
    {
        const auto got = readFromPipe (bytes + total, numBytes - total);
        position += got;
        total += got;
    }

    return total;
}

bool StandardInputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    if (newPosition <= headBytes)
    {
        if (! fillHeadTo (newPosition))
            return false;

        position = newPosition;
        return true;
    }

    // A parser that looks past the audio for more chunks would have the whole stream read and
    // thrown away: from inside the head, a jump beyond it is refused, and the parser takes the
    // stream as ending there.
    if (position < headBytes || newPosition < position || position != pipePosition)
        return false;

    char discarded[16384];

    while (position < newPosition)
    {
        const auto step = (int) juce::jmin ((juce::int64) sizeof (discarded), newPosition - position);
        const auto got = readFromPipe (discarded, step);
        position += got;

        if (got < step)
            return false;
    }

    return true;
}

} // namespace velnor::render

#include "HeaderFacts.h"

#include <cstring>

namespace velnor::render
{

namespace
{
    constexpr juce::uint32 placeholderSize = 0xffffffffu;  // a streaming writer's "unknown"

    bool tagIs (const char* tag, const char* expected) { return std::memcmp (tag, expected, 4) == 0; }

    /** Calls `visit (tag, size)` for each chunk from `start` on, with the stream at the chunk's
        body, until it returns false: RIFF's and AIFF's chunks, a four-letter tag and a 32-bit
        size (little- or big-endian), padded to even sizes. */
    template <typename Visit>
    void forEachChunk (juce::InputStream& in, juce::int64 start, bool bigEndian, Visit&& visit)
    {
        if (! in.setPosition (start))
            return;

        while (! in.isExhausted())
        {
            char tag[4] = {};

            if (in.read (tag, 4) != 4)
                return;

            const auto size = (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
            const auto body = in.getPosition();

            if (! visit (tag, size) || ! in.setPosition (body + size + (size & 1)))
                return;
        }
    }

    /** The channel count and block size of a WAVEFORMAT structure, RIFF's and W64's alike. */
    int readFormat (juce::InputStream& in, HeaderFacts& facts)
    {
        in.readShort();  // format tag
        facts.channels = (juce::uint16) in.readShort();
        in.readInt();    // frame rate
        in.readInt();    // byte rate
        return (juce::uint16) in.readShort();
    }

    /** RIFF, RF64 and BW64; RF64 keeps the 64-bit data size in its "ds64" chunk. */
    HeaderFacts readRiff (juce::InputStream& in, bool hasDs64)
    {
        HeaderFacts facts;
        juce::int64 ds64DataSize = -1;
        int blockAlign = 0;

        forEachChunk (in, 12, false, [&] (const char* tag, juce::uint32 size)
        {
            if (tagIs (tag, "ds64") && hasDs64)
            {
                in.readInt64();  // RIFF size
                ds64DataSize = in.readInt64();
            }
            else if (tagIs (tag, "fmt ") && size >= 16)
            {
                blockAlign = readFormat (in, facts);
            }
            else if (tagIs (tag, "data"))
            {
                const auto dataSize = hasDs64 && size == placeholderSize ? ds64DataSize
                                      : size == placeholderSize           ? -1
                                                                          : (juce::int64) size;
                if (dataSize >= 0 && blockAlign > 0)
                    facts.announcedFrames = dataSize / blockAlign;

                return false;
            }

            return true;
        });

        return facts;
    }

    /** W64: chunks named by 16-byte GUIDs whose first four bytes read as the RIFF tags, with 64-bit
        sizes that count the 24-byte chunk header, padded to multiples of 8. */
    HeaderFacts readW64 (juce::InputStream& in)
    {
        HeaderFacts facts;
        int blockAlign = 0;

        if (! in.setPosition (40))
            return facts;

        while (! in.isExhausted())
        {
            char guid[16] = {};

            if (in.read (guid, 16) != 16)
                break;

            const auto size = in.readInt64();
            const auto body = in.getPosition();

            if (size < 24)
                break;

            if (tagIs (guid, "fmt ") && size >= 24 + 16)
            {
                blockAlign = readFormat (in, facts);
            }
            else if (tagIs (guid, "data"))
            {
                if (blockAlign > 0)
                    facts.announcedFrames = (size - 24) / blockAlign;

                break;
            }

            if (! in.setPosition (body - 24 + ((size + 7) & ~(juce::int64) 7)))
                break;
        }

        return facts;
    }

    /** AIFF and AIFC: "COMM" states the channels and frames outright. */
    HeaderFacts readAiff (juce::InputStream& in)
    {
        HeaderFacts facts;

        forEachChunk (in, 12, true, [&] (const char* tag, juce::uint32)
        {
            if (! tagIs (tag, "COMM"))
                return true;

            facts.channels = (juce::uint16) in.readShortBigEndian();
            facts.announcedFrames = (juce::uint32) in.readIntBigEndian();
            return false;
        });

        return facts;
    }
} // namespace

HeaderFacts readHeaderFacts (juce::InputStream& in)
{
    char head[12] = {};

    if (! in.setPosition (0) || in.read (head, 12) != 12)
        return {};

    const auto kindAt8 = [&] (const char* kind) { return std::memcmp (head + 8, kind, 4) == 0; };

    if (tagIs (head, "RIFF") && kindAt8 ("WAVE"))
        return readRiff (in, false);

    if ((tagIs (head, "RF64") || tagIs (head, "BW64")) && kindAt8 ("WAVE"))
        return readRiff (in, true);

    if (tagIs (head, "riff") && in.setPosition (24))
    {
        char kind[4] = {};
        if (in.read (kind, 4) == 4 && tagIs (kind, "wave"))
            return readW64 (in);
    }

    if (tagIs (head, "FORM") && (kindAt8 ("AIFF") || kindAt8 ("AIFC")))
        return readAiff (in);

    return {};
}

} // namespace velnor::render

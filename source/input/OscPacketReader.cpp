#include "OscPacketReader.h"

#include <cstdint>
#include <cstring>

namespace velnor
{

namespace
{
    /** Big-endian fields and 4-byte aligned strings, never past the end. */
    class Cursor
    {
    public:
        Cursor (const std::uint8_t* start, size_t size) : bytes (start), remaining (size) {}

        bool isAtEnd() const noexcept { return remaining == 0; }
        size_t getRemaining() const noexcept { return remaining; }
        const std::uint8_t* position() const noexcept { return bytes; }

        bool skip (size_t count) noexcept
        {
            if (count > remaining)
                return false;

            bytes += count;
            remaining -= count;
            return true;
        }

        bool uint32 (std::uint32_t& value) noexcept
        {
            if (remaining < 4)
                return false;

            value = (std::uint32_t) bytes[0] << 24 | (std::uint32_t) bytes[1] << 16 | (std::uint32_t) bytes[2] << 8 | bytes[3];
            return skip (4);
        }

        /** A string of printable ASCII, ended by a zero and padded with zeros to four bytes. */
        bool string (juce::String& value)
        {
            const auto* end = static_cast<const std::uint8_t*> (std::memchr (bytes, 0, remaining));

            if (end == nullptr)
                return false;

            const auto length = (size_t) (end - bytes);

            for (size_t i = 0; i < length; ++i)
                if (bytes[i] < 0x20 || bytes[i] > 0x7e)
                    return false;

            value = juce::String (juce::CharPointer_ASCII (reinterpret_cast<const char*> (bytes)), length);
            return skip ((length + 4) & ~(size_t) 3);
        }

    private:
        const std::uint8_t* bytes;
        size_t remaining;
    };

    std::optional<juce::OSCMessage> readMessage (Cursor in)
    {
        juce::String address, types;

        if (! in.string (address) || ! address.startsWithChar ('/'))
            return std::nullopt;

        try
        {
            juce::OSCMessage message { juce::OSCAddressPattern (address) };

            // Very old senders leave the type tags out of a message without arguments.
            if (in.isAtEnd())
                return message;

            if (! in.string (types) || ! types.startsWithChar (','))
                return std::nullopt;

            for (int i = 1; i < types.length(); ++i)
            {
                std::uint32_t field = 0;

                switch (types[i])
                {
                    case 'i':
                        if (! in.uint32 (field))
                            return std::nullopt;
                        message.addInt32 ((juce::int32) field);
                        break;

                    case 'f':
                    {
                        if (! in.uint32 (field))
                            return std::nullopt;
                        float value;
                        std::memcpy (&value, &field, sizeof (value));
                        message.addFloat32 (value);
                        break;
                    }

                    case 's':
                    {
                        juce::String text;
                        if (! in.string (text))
                            return std::nullopt;
                        message.addString (text);
                        break;
                    }

                    case 'b':
                    {
                        if (! in.uint32 (field) || field > in.getRemaining())
                            return std::nullopt;
                        const juce::MemoryBlock blob (in.position(), field);
                        if (! in.skip (((size_t) field + 3) & ~(size_t) 3))
                            return std::nullopt;
                        message.addBlob (blob);
                        break;
                    }

                    default:
                        return std::nullopt;
                }
            }

            if (! in.isAtEnd())
                return std::nullopt;

            return message;
        }
        catch (const juce::OSCFormatError&)
        {
            return std::nullopt;
        }
    }

    std::optional<OscPacketReader::Packet> readPacket (Cursor in, int depth);

    std::optional<juce::OSCBundle> readBundle (Cursor in, int depth)
    {
        juce::String tag;
        std::uint32_t timeHigh = 0, timeLow = 0;

        if (depth > OscPacketReader::deepestBundle || ! in.string (tag) || tag != "#bundle"
            || ! in.uint32 (timeHigh) || ! in.uint32 (timeLow))
            return std::nullopt;

        juce::OSCBundle bundle { juce::OSCTimeTag ((juce::uint64) timeHigh << 32 | timeLow) };

        while (! in.isAtEnd())
        {
            std::uint32_t size = 0;

            if (! in.uint32 (size) || size == 0 || size % 4 != 0 || size > in.getRemaining())
                return std::nullopt;

            const auto element = readPacket (Cursor (in.position(), size), depth + 1);
            in.skip (size);

            if (! element.has_value())
                return std::nullopt;

            std::visit ([&bundle] (const auto& inner) { bundle.addElement (inner); }, *element);
        }

        return bundle;
    }

    /** A bundle (its first byte is '#', which no address starts with) or a message. */
    std::optional<OscPacketReader::Packet> readPacket (Cursor in, int depth)
    {
        if (*in.position() == '#')
        {
            if (auto bundle = readBundle (in, depth))
                return OscPacketReader::Packet { std::move (*bundle) };
        }
        else if (auto message = readMessage (in))
        {
            return OscPacketReader::Packet { std::move (*message) };
        }

        return std::nullopt;
    }
} // namespace

std::optional<OscPacketReader::Packet> OscPacketReader::read (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size % 4 != 0)
        return std::nullopt;

    return readPacket (Cursor (static_cast<const std::uint8_t*> (data), size), 0);
}

} // namespace velnor

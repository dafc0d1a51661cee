#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>
#include <variant>

namespace velnor
{

/** Reads one OSC packet, a message or a bundle of messages and bundles, from a datagram.

    The framework's receiver parses a datagram before anything of ours sees it, and an address of
    bytes outside ASCII makes its address tokeniser read out of bounds: a datagram from anywhere
    on the network could take the host down. This reader takes what the OSC 1.0 specification
    allows of what head trackers send: addresses and strings of printable ASCII; arguments of
    the types int32 ('i'), float32 ('f'), string ('s') and blob ('b'); bundles nested up to
    deepestBundle levels. Anything else, or anything cut short, refuses the whole packet. */
class OscPacketReader
{
public:
    using Packet = std::variant<juce::OSCMessage, juce::OSCBundle>;

    static std::optional<Packet> read (const void* data, size_t size);

    static constexpr int deepestBundle = 8;
};

} // namespace velnor

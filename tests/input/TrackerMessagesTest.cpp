// The head trackers' MIDI and opentrack inputs, byte by byte: what each message says of the head,
// checked against values worked out by hand, and what changes nothing.

#include "input/MidiTrackerMessages.h"
#include "input/OpentrackPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double degreesPerRadian = 180.0 / pi;

    // One step of the System Exclusive values, 2^-11 radians, in degrees: one LSB.
    constexpr double oneStep = degreesPerRadian / 2048.0;

    using Bytes = std::vector<std::uint8_t>;

    MidiTrackerMessages::Outcome take (MidiTrackerMessages& messages, const Bytes& bytes)
    {
        return messages.take (bytes.data(), bytes.size());
    }

    Rotation quaternion (double w, double x, double y, double z) { return Rotation::fromQuaternion (w, x, y, z); }
} // namespace

TEST (MidiTrackerMessages, SystemExclusiveStreams)
{
    // The values as hand-encoded: 0.5 rad is 1024 steps, 08 00; -0.25 rad is -512, 0x3e00 in 14
    // bits, 7C 00; 1.0 is 2048, 10 00; 0x0123 (291 steps) is 02 23; π is 6434 steps, 32 22, and
    // -π is 0x26de, 4D 5E.
    struct Case { const char* what; Bytes bytes; Rotation expected; };
    const Case cases[] = {
        { "angles", { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0xf7 },
          Rotation::fromYawPitchRoll (0.5 * degreesPerRadian, -0.25 * degreesPerRadian, 1.0 * degreesPerRadian) },
        { "angles, wrapped twice as some VST 3 hosts pass them",
          { 0xf0, 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0xf7, 0xf7 },
          Rotation::fromYawPitchRoll (0.5 * degreesPerRadian, -0.25 * degreesPerRadian, 1.0 * degreesPerRadian) },
        { "angles, wrapped twice and cut at the first F7",
          { 0xf0, 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0xf7 },
          Rotation::fromYawPitchRoll (0.5 * degreesPerRadian, -0.25 * degreesPerRadian, 1.0 * degreesPerRadian) },
        { "angles, lower bits", { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x02, 0x23, 0x00, 0x00, 0x00, 0x00, 0xf7 },
          Rotation::fromYawPitchRoll (291.0 / 2048.0 * degreesPerRadian, 0.0, 0.0) },
        { "yaw at +180", { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x32, 0x22, 0x00, 0x00, 0x00, 0x00, 0xf7 },
          Rotation::fromYawPitchRoll (6434.0 / 2048.0 * degreesPerRadian, 0.0, 0.0) },
        { "yaw at -180", { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x4d, 0x5e, 0x00, 0x00, 0x00, 0x00, 0xf7 },
          Rotation::fromYawPitchRoll (-6434.0 / 2048.0 * degreesPerRadian, 0.0, 0.0) },
        // w 0.75 (0C 00), z 0.5 (08 00); and both negated (74 00, 78 00): the same rotation.
        { "quaternion", { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0xf7 },
          quaternion (0.75, 0.0, 0.0, 0.5) },
        { "quaternion, negated", { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x00, 0xf7 },
          quaternion (0.75, 0.0, 0.0, 0.5) },
        // Rows of a turn by 90 degrees to the left: (0 -1 0) (1 0 0) (0 0 1), 1 being 10 00 and
        // -1 70 00.
        { "matrix", { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x02, 0x00, 0x00, 0x70, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0xf7 },
          Rotation::fromYawPitchRoll (90.0, 0.0, 0.0) },
    };

    for (const auto& c : cases)
    {
        MidiTrackerMessages messages;
        const auto outcome = take (messages, c.bytes);
        EXPECT_TRUE (outcome.moved) << c.what;
        EXPECT_FALSE (outcome.recentre) << c.what;
        EXPECT_LE (messages.getOrientation().degreesTo (c.expected), oneStep) << c.what;
    }
}

TEST (MidiTrackerMessages, SystemExclusiveThatIsNotAnOrientationChangesNothing)
{
    const Bytes refused[] = {
        { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0xf7 },        // cut short
        { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0x00 },  // no end
        { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0x00, 0x00, 0xf7 },  // too long
        { 0xf0, 0x00, 0x21, 0x43, 0x40, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0xf7 },  // another maker
        { 0xf0, 0x00, 0x21, 0x42, 0x41, 0x00, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0xf7 },  // not orientation
        { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x03, 0x08, 0x00, 0x7c, 0x00, 0x10, 0x00, 0xf7 },  // no such format
        { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x88, 0x00, 0x7c, 0x00, 0x10, 0x00, 0xf7 },  // a status byte inside
        { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 },  // quaternion 0
        { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x01, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 },  // quaternion cut short
        { 0xf0, 0xf7 },
        { 0xf0 },
        { 0xf7 },
    };

    MidiTrackerMessages messages;
    const Bytes start { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };
    ASSERT_TRUE (take (messages, start).moved);
    const auto before = messages.getOrientation();

    for (const auto& bytes : refused)
    {
        EXPECT_FALSE (take (messages, bytes).moved) << "message " << &bytes - refused;
        EXPECT_LT (messages.getOrientation().degreesTo (before), 1.0e-4) << "message " << &bytes - refused;
    }
}

TEST (MidiTrackerMessages, FourteenBitControllers)
{
    // Each case: the controller messages (channel 1), whether each moves the head, and the yaw,
    // pitch and roll then, from value = (128 MSB + LSB) / 16384 over -180 to +180 degrees.
    struct Step { std::uint8_t controller, value; bool moves; };
    struct Case { const char* what; std::vector<Step> steps; double yaw, pitch, roll; };
    const Case cases[] = {
        { "upper then lower", { { 16, 80, false }, { 48, 0, true } }, 45.0, 0.0, 0.0 },
        { "lower then upper", { { 48, 0, false }, { 16, 80, true } }, 45.0, 0.0, 0.0 },
        { "lower bits count", { { 16, 64, false }, { 48, 64, true } }, 1.40625, 0.0, 0.0 },
        { "a lone upper half", { { 16, 100, false } }, 0.0, 0.0, 0.0 },
        { "a lone lower half", { { 48, 5, false } }, 0.0, 0.0, 0.0 },
        { "a lone half after a pair", { { 16, 80, false }, { 48, 0, true }, { 16, 100, false } }, 45.0, 0.0, 0.0 },
        { "a repeated half is not a pair", { { 16, 80, false }, { 16, 90, false } }, 0.0, 0.0, 0.0 },
        { "top of the range", { { 16, 127, false }, { 48, 127, true } }, 180.0 * 16383.0 / 8192.0 - 180.0, 0.0, 0.0 },
        { "bottom of the range", { { 48, 0, false }, { 16, 0, true } }, -180.0, 0.0, 0.0 },
        { "pitch and roll", { { 17, 80, false }, { 49, 0, true }, { 18, 32, false }, { 50, 0, true } }, 0.0, 45.0, -90.0 },
        { "pitch beyond 90 is held there", { { 17, 112, false }, { 49, 0, true } }, 0.0, 90.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        MidiTrackerMessages messages;

        for (const auto& step : c.steps)
        {
            const Bytes bytes { 0xb0, step.controller, step.value };
            EXPECT_EQ (take (messages, bytes).moved, step.moves) << c.what << ", controller " << (int) step.controller;
        }

        const auto expected = Rotation::fromYawPitchRoll (c.yaw, c.pitch, c.roll);
        EXPECT_LT (messages.getOrientation().degreesTo (expected), 0.01) << c.what;
    }
}

TEST (MidiTrackerMessages, FourteenBitQuaternions)
{
    // w 0.75 is 0.875 of the range (MSB 112), x and y 0 its middle (64), z 0.5 three quarters
    // (96); negated, 16 and 32. Each value whole, in either order of its halves; the head moves
    // once all four have come.
    struct Case { const char* what; std::uint8_t w, z; };
    const Case cases[] = { { "positive", 112, 96 }, { "negated", 16, 32 } };

    for (const auto& c : cases)
    {
        MidiTrackerMessages messages;
        messages.setControllerMode (MidiTrackerMessages::ControllerMode::quaternion);
        const Bytes steps[] = { { 0xb3, 16, c.w }, { 0xb3, 48, 0 }, { 0xb3, 49, 0 }, { 0xb3, 17, 64 },
                                { 0xb3, 18, 64 }, { 0xb3, 50, 0 }, { 0xb3, 19, c.z } };

        for (const auto& bytes : steps)
            EXPECT_FALSE (take (messages, bytes).moved) << c.what;

        EXPECT_TRUE (take (messages, { 0xb3, 51, 0 }).moved) << c.what;
        EXPECT_LT (messages.getOrientation().degreesTo (quaternion (0.75, 0.0, 0.0, 0.5)), 0.01) << c.what;
    }
}

TEST (MidiTrackerMessages, RecentringByNoteOrController)
{
    using Kind = MidiTrackerMessages::RecentreTrigger::Kind;
    MidiTrackerMessages messages;

    // Nothing recentres until something is chosen.
    EXPECT_FALSE (take (messages, { 0x90, 60, 100 }).recentre);

    messages.setRecentreTrigger ({ Kind::note, 60 });
    EXPECT_TRUE (take (messages, { 0x90, 60, 100 }).recentre);
    EXPECT_TRUE (take (messages, { 0x95, 60, 1 }).recentre) << "any channel";
    EXPECT_FALSE (take (messages, { 0x90, 60, 0 }).recentre) << "a note-on of velocity 0 is a note-off";
    EXPECT_FALSE (take (messages, { 0x80, 60, 64 }).recentre);
    EXPECT_FALSE (take (messages, { 0x90, 61, 100 }).recentre);

    messages.setRecentreTrigger ({ Kind::controller, 20 });
    EXPECT_FALSE (take (messages, { 0x90, 60, 100 }).recentre);
    EXPECT_TRUE (take (messages, { 0xb0, 20, 127 }).recentre) << "pressed";
    EXPECT_FALSE (take (messages, { 0xb0, 20, 100 }).recentre) << "held";
    EXPECT_FALSE (take (messages, { 0xb0, 20, 0 }).recentre) << "released";
    EXPECT_TRUE (take (messages, { 0xb0, 20, 64 }).recentre) << "pressed again";

    // Short and stray messages are nothing.
    for (const Bytes& bytes : { Bytes { 0xb0, 16 }, Bytes { 0x90 }, Bytes { 0xb0, 0x90, 0x10 }, Bytes {} })
        EXPECT_FALSE (take (messages, bytes).moved || take (messages, bytes).recentre);
}

TEST (OpentrackPacket, DatagramsOfSixLittleEndianDoubles)
{
    // Doubles by their bits: 12.5 0x4029..., 30 0x403e..., 10 0x4024..., -5 0xc014...,
    // 180 0x4066 8..., -180 0xc066 8..., 90 0x4056 8...; NaN 0x7ff8..., infinity 0x7ff0....
    const auto packet = [] (std::initializer_list<std::uint64_t> values)
    {
        Bytes bytes;
        for (auto bits : values)
            for (int b = 0; b < 8; ++b)
                bytes.push_back ((std::uint8_t) (bits >> (8 * b)));
        return bytes;
    };

    constexpr std::uint64_t x = 0x4029000000000000, zero = 0, thirty = 0x403e000000000000, ten = 0x4024000000000000,
                            minusFive = 0xc014000000000000, oneEighty = 0x4066800000000000, minusOneEighty = 0xc066800000000000,
                            ninety = 0x4056800000000000, notANumber = 0x7ff8000000000000, infinity = 0x7ff0000000000000;

    struct Case { const char* what; Bytes bytes; double yaw, pitch, roll; };
    const Case cases[] = {
        { "yaw, pitch, roll", packet ({ x, zero, x, thirty, ten, minusFive }), 30.0, 10.0, -5.0 },
        { "yaw at +180", packet ({ zero, zero, zero, oneEighty, zero, zero }), 180.0, 0.0, 0.0 },
        { "yaw at -180", packet ({ zero, zero, zero, minusOneEighty, zero, zero }), -180.0, 0.0, 0.0 },
        { "roll at 180", packet ({ zero, zero, zero, ten, zero, oneEighty }), 10.0, 0.0, 180.0 },
        { "looking straight up", packet ({ zero, zero, zero, thirty, ninety, zero }), 30.0, 90.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto orientation = OpentrackPacket::read (c.bytes.data(), c.bytes.size());
        ASSERT_TRUE (orientation.has_value()) << c.what;
        EXPECT_LT (orientation->degreesTo (Rotation::fromYawPitchRoll (c.yaw, c.pitch, c.roll)), 0.01) << c.what;
    }

    auto cut = packet ({ zero, zero, zero, thirty, ten, minusFive });
    cut.pop_back();
    auto longer = packet ({ zero, zero, zero, thirty, ten, minusFive });
    longer.push_back (0);

    for (const auto& bytes : { cut, longer, packet ({ zero, zero, zero, notANumber, zero, zero }),
                               packet ({ zero, zero, zero, zero, infinity, zero }), packet ({ notANumber, zero, zero, zero, zero, zero }),
                               Bytes {} })
        EXPECT_FALSE (OpentrackPacket::read (bytes.data(), bytes.size()).has_value()) << bytes.size() << " bytes";
}

} // namespace velnor

#pragma once

#include "dsp/HeadOrientation.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velnor
{

/** What a head tracker's MIDI messages say of the head, byte by byte, on whichever thread takes
    them (the audio thread for the host's MIDI): nothing here allocates or waits.

    - The dedicated tracker's System Exclusive stream, F0 00 21 42 40 <format> <values> F7:
      format 0 yaw, pitch and roll in radians, 1 a quaternion w x y z, 2 a rotation matrix row by
      row; each value 14 bits, two's complement, the upper 7 bits first, one step 2^-11. A
      message of another length (cut short, or with more) is not taken.
    - 14-bit controllers on any channel: the upper 7 bits on controllers 16 to 19, the lower on
      48 to 51, carrying yaw, pitch and roll (value 0 to 16383 over -180 to +180 degrees) or a
      quaternion w x y z (over -1 to +1). A value is taken once both of its halves have come since
      it was last taken, in either order, so a lone half never moves the head; a quaternion is
      taken once all four of its values have.
    - Recentring: a note-on of the note, or a controller reaching 64 or more, that the user chose.

    Angles are taken as ours (yaw to the left, pitch up, roll towards the right shoulder); a
    tracker set up otherwise is served by the per-axis flips. */
class MidiTrackerMessages
{
public:
    enum class ControllerMode : int
    {
        angles,
        quaternion
    };

    /** What recentres: none, a note of this number, or a controller of this number. */
    struct RecentreTrigger
    {
        enum class Kind : int { none, note, controller };
        Kind kind = Kind::none;
        int number = 0;
    };

    struct Outcome
    {
        bool moved = false;
        bool recentre = false;
    };

    /** One message: a whole System Exclusive message from F0 to F7, or a channel message. */
    Outcome take (const std::uint8_t* data, size_t size) noexcept;

    /** The head's orientation as the tracker last said it. The taking thread's. */
    const Rotation& getOrientation() const noexcept { return orientation; }

    /** Any thread. */
    void setControllerMode (ControllerMode mode) noexcept { controllerMode = (int) mode; }
    void setRecentreTrigger (RecentreTrigger trigger) noexcept { recentreTrigger = (int) trigger.kind * 256 + (trigger.number & 127); }

    // Messages to the dedicated tracker, opened as a device: stream quaternions 100 times a
    // second; take the present orientation as forward; stop streaming.
    static constexpr std::array<std::uint8_t, 10> streamQuaternions { 0xf0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x28, 0x01, 0x05, 0xf7 };
    static constexpr std::array<std::uint8_t, 8> zero { 0xf0, 0x00, 0x21, 0x42, 0x01, 0x00, 0x01, 0xf7 };
    static constexpr std::array<std::uint8_t, 8> stopStreaming { 0xf0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x40, 0xf7 };

    static constexpr int firstUpperController = 16, firstLowerController = 48, numControllers = 4;

private:
    Outcome takeSystemExclusive (const std::uint8_t* data, size_t size) noexcept;
    Outcome takeController (int controller, int value) noexcept;

    struct Half
    {
        int bits = 0;
        bool fresh = false;
    };

    Rotation orientation;
    std::array<double, 3> angles {};       // yaw, pitch, roll in degrees, for controllers
    std::array<double, 4> quaternion { 1.0, 0.0, 0.0, 0.0 };
    std::array<bool, 4> quaternionFresh {};
    std::array<Half, numControllers> upper, lower;
    bool recentreControllerHeld = false;

    std::atomic<int> controllerMode { (int) ControllerMode::angles };
    std::atomic<int> recentreTrigger { 0 };
};

} // namespace velnor

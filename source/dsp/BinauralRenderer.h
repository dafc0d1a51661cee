#pragma once

#include "BinauralConvolutionEngine.h"
#include "MeasuredRoom.h"
#include "RoomBalance.h"
#include "dsp/DirectSoundTracker.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace velnor
{

/** Every speaker's pair of responses of a layout, in its channel order, at the processing
    rate, with each one's direct sound alone and, for a loudspeaker layout, where that begins. */
struct LayoutResponses
{
    std::vector<BinauralResponse> pairs;
    std::vector<BinauralResponse> directSounds; // each pair under its direct-sound window, as long as that
    std::vector<double> onsets;                 // of the leading ear, in samples at the processing rate
};

/** The responses a layout is rendered with, brought to the processing rate: the library's, or
    the listener's own room's where one is given; for an Ambisonic layout, one pair per channel
    of its scene, folded from either's 22.2 speakers (ambisonicSceneResponses, led by the stereo
    pair). Throws std::runtime_error for an id outside the catalogue, a rate the responses
    cannot be brought to, a response that does not decode, or a room that lacks a speaker. */
LayoutResponses loadResponsesForLayout (SpeakerLayoutID layoutId, double sampleRate, const MeasuredRoom* ownRoom = nullptr);

/** The engine's first partition for a host that calls with up to maximumBlockSize samples. */
int headSizeForBlocksOf (int maximumBlockSize);

/** Renders every speaker channel of a layout through its binaural pair and sums the ears into
    channels 0 and 1. Switched off, it crossfades over 50 ms to the first two input channels,
    unprocessed; the convolution keeps running meanwhile, so switching back on is seamless.
    Given a head-tracking input, the speakers' direct sounds follow the listener's head; given
    a listener's own head-related set (brought to the processing rate), they are heard through
    it. Less than the whole room keeps the direct sounds and scales what follows them, at a
    fair level (RoomBalance). Given a listener's own measured room, its responses play in place
    of the library's, with all of the above.

    Construction loads the responses and plans the engine: everything that allocates. The
    other operations allocate nothing, take no lock and never wait. */
class BinauralRenderer
{
public:
    /** Ready to render blocks of up to maximumBlockSize samples at sampleRate; throws
        std::runtime_error (see loadResponsesForLayout) or what allocating and planning throw.
        headTracking, when given, must outlive the renderer. */
    BinauralRenderer (SpeakerLayoutID layoutId, double sampleRate, int maximumBlockSize,
                      const HeadTrackingInput* headTracking = nullptr,
                      std::shared_ptr<const HeadTrackingSet> listenersSet = nullptr,
                      std::shared_ptr<const MeasuredRoom> ownRoom = nullptr);
    ~BinauralRenderer();

    /** Renders in place: the speakers in the first channels of the buffer, in the layout's
        order (missing ones are silent), the ears in channels 0 and 1. At most the prepared
        block size. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Switches the renderer off (true) or on, with the crossfade; read once per block. */
    void setBypassed (bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }

    /** How much of the room is heard, 0 (the direct sounds alone) to 1 (all of it), gliding
        there; read once per block. */
    void setRoomProportion (float proportion) noexcept { room->setProportion (proportion); }

    const RoomBalance& getRoomBalance() const noexcept { return *room; }

    /** Puts the crossfade where the switch says, and the head where it is, at once. */
    void settle() noexcept;

    /** Forgets all past input, as if nothing had been played; frees nothing. */
    void reset() noexcept;

    int getNumSpeakers() const noexcept { return engine->getNumSpeakers(); }
    int getMaximumBlockSize() const noexcept { return ears.getNumSamples(); }

    /** The bytes the engine holds for its state and responses. */
    size_t getMemoryFootprint() const noexcept { return engine->getMemoryFootprint(); }

    /** The direct sounds' tracker; nullptr without head tracking. */
    const DirectSoundTracker* getTracker() const noexcept { return tracker.get(); }

    /** Every embedded response: 32768 frames at 192 kHz, 170.7 ms whatever the processing rate. */
    static constexpr int responseFrames = 32768;
    static constexpr double responseSeconds = responseFrames / 192000.0;
    static constexpr double crossfadeSeconds = 0.05;

private:
    std::unique_ptr<DirectSoundTracker> tracker;
    std::unique_ptr<BinauralConvolutionEngine> engine;
    std::unique_ptr<RoomBalance> room;
    juce::AudioBuffer<float> ears, directEars;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetProportion;
    bool bypassed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralRenderer)
};

} // namespace velnor

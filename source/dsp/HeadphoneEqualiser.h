#pragma once

#include "HeadphoneFilter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velnor
{

/** The headphone correction on the ears as they leave the plug-in, switched by a parameter.

    - Off, or with a correction that changes nothing, the ears are left as they are, to the bit.
    - Switching on or off fades between the plain and the corrected ears over fadeSeconds; a new
      correction fades from the one before (both run during the fade), unless it is handed over
      "at once" (a restored session is heard as stored from its next block).
    - The filters are designed and built by the thread that hands them over (the builder: the
      message thread, or a host's thread while it prepares or restores a state), which also
      frees what the audio thread gives back. The audio thread takes them from one atomic slot,
      and never allocates, frees, locks or waits. */
class HeadphoneEqualiser
{
public:
    /** Designs the filter of a correction at a rate; nothing for no correction. May throw. */
    using Designer = std::function<HeadphoneFilterDesign (double sampleRate)>;

    /** enabled: the switch, read on the audio thread (on at 0.5 and above). */
    explicit HeadphoneEqualiser (const std::atomic<float>* enabled);
    ~HeadphoneEqualiser();

    //==============================================================================
    /** While no block is processed: builds the correction for this rate and block size, at full
        level and with the switch's state settled. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** While no block is processed: forgets the filters' past input. */
    void reset() noexcept;

    //==============================================================================
    /** Audio thread: the two ears, in place; at most the prepared block size. */
    void process (float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    /** Builder: the correction from now on (an empty designer for none). Before the first
        prepare it is only kept. Returns false, keeping the correction in use, when the filter
        cannot be built. */
    bool use (Designer designer, bool atOnce);

    /** Any thread: the next block starts with the switch's fade at its end and no correction
        fading, as a restored state should sound. */
    void settle() noexcept { settleRequested = true; }

    /** Builder: frees what the audio thread has given back. */
    void freeRetired();

    static constexpr double fadeSeconds = 0.05;

private:
    struct Stage
    {
        std::unique_ptr<HeadphoneFilter> filter;  // none: the ears as they are
        bool atOnce = false;
        Stage* nextRetired = nullptr;
    };

    std::unique_ptr<Stage> build (const Designer& designer, bool atOnce) const;
    void takePublished() noexcept;
    void retire (std::unique_ptr<Stage> stage) noexcept;
    void settleNow() noexcept;
    float target() const noexcept;
    static void run (Stage& stage, float* left, float* right, int numSamples) noexcept;

    const std::atomic<float>* const enabled;
    std::atomic<Stage*> incoming { nullptr };
    std::atomic<Stage*> retired { nullptr };
    std::atomic<bool> settleRequested { false };

    // The builder's, under its lock.
    std::mutex builderLock;
    Designer designer;
    double sampleRate = 0.0;
    int maximumBlockSize = 0;

    // The audio thread's, touched elsewhere only while no block is processed.
    std::unique_ptr<Stage> current, previous;
    float mix = 0.0f, mixStep = 0.0f, crossfade = 1.0f;
    std::vector<float> dry, fading;

    HeadphoneEqualiser (const HeadphoneEqualiser&) = delete;
    HeadphoneEqualiser& operator= (const HeadphoneEqualiser&) = delete;
};

} // namespace velnor

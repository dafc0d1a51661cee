#pragma once

#include "headphones/HeadphoneCorrection.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <mutex>

namespace velnor
{

/** Which headphone correction the session plays, kept in the session's configuration tree (file
    name, digest and where the file was) and found again when the session opens, as the
    listener's own head-related set is.

    - A file the user chooses is read and checked at once; a correction that can be used
      becomes the session's, and a copy goes into the user's data folder under its digest, so
      that the session still finds it after the original file moves or is gone.
    - A file that cannot be used leaves the correction before in use, and says why.
    - A restored session reads its file at once, from where it was or else from the copy; a
      correction found in neither place plays no correction, and says which file is missing.
      Sessions from before headphone corrections have none.

    The message thread's, but for getCorrection and preset, which any thread may call. */
class HeadphoneEqSession final : private juce::ValueTree::Listener
{
public:
    /** dataFolder: where copies of chosen files are kept. sampleRate: the session's rate, which
        a file's filters are checked against (0 while unknown: 48 kHz is taken). */
    HeadphoneEqSession (juce::ValueTree configState, juce::File dataFolder, std::function<double()> sampleRate);
    ~HeadphoneEqSession() override;

    /** The correction to play; nullptr for none. Any thread. */
    std::shared_ptr<const HeadphoneCorrection> getCorrection() const;

    /** Any thread, without touching the session's tree: reads the correction a stored
        configuration names, so that what renders before the message thread restores the rest
        hears it. Returns whether the correction changed; onCorrectionChanged is not called. A
        stored state without a configuration changes nothing. */
    bool preset (const juce::ValueTree& storedConfiguration);

    /** Reads a file; returns false, keeping the correction in use, when it cannot be used
        (getProblem says why). */
    bool choose (const juce::File& file);

    /** No correction. */
    void useNone();

    /** Why the last file chosen could not be used, or which file the session could not find;
        empty when all went well. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** Called on the message thread whenever the correction in use changes: atOnce for a
        restored session, which should sound as stored from its next block; otherwise the
        change may fade. */
    std::function<void (bool atOnce)> onCorrectionChanged;

    /** Where a user's copies of their corrections are kept: beside the copies of their
        head-related sets, in Tarnwell/Headphones. */
    static juce::File defaultDataFolder();

    /** The file a correction of this digest is copied to; none for anything but a digest and
        an extension a correction is read from. */
    juce::File copyOf (const juce::String& digest, const juce::String& extension) const;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void followStoredCorrection();

    /** The correction a configuration names, from where its file was or else from the copy. */
    std::shared_ptr<const HeadphoneCorrection> find (const juce::ValueTree& config) const;

    /** Returns whether the correction changed. */
    bool setCurrent (std::shared_ptr<const HeadphoneCorrection> correction, bool notify, bool atOnce);
    double checkedRate() const;

    juce::ValueTree configState;
    const juce::File dataFolder;
    const std::function<double()> sampleRate;

    mutable std::mutex correctionLock;
    std::shared_ptr<const HeadphoneCorrection> current;

    juce::String problem;
    bool isStoring = false;

    JUCE_DECLARE_NON_COPYABLE (HeadphoneEqSession)
};

} // namespace velnor

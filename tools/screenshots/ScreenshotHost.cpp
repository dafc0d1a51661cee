// Loads the built plug-in bundle through the VST 3 interface, as a DAW does, opens its editor in a
// real top-level window and plays a test signal through it on an audio thread. Then it uses the
// window as a person would, with xdotool: it clicks speakers, the skin switch, the info button and
// the about panel's close button, and drags the corner to enlarge the window. After each action it
// checks the effect in the plug-in's saved state (or, for the overlay, on screen) and takes
// screenshots with ImageMagick's import. Run it through run.sh, which provides the X server.
//
//     tarnwell-screenshot-host <Tarnwell.vst3> <output folder>
//
// Exit code 0 when every check passed.

#include "PluginHost.h"

#include "session/ConfigProperties.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "parameters/ParameterIDs.h"
#include "sets/PersonalSetLibrary.h"

#include <atomic>
#include <cmath>
#include <iostream>

namespace velnor::screenshots
{
// main calls it once, after JUCE is initialised and before the scenario opens its window.
void tolerateXErrors();

namespace
{
    // A block of 480 frames at 48 kHz lasts 10 ms, which sets the pace of the audio thread.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    constexpr int numInputs = 24;
    constexpr double skinWidth = 1652.0;

    // The scenario runs on the message thread itself, so the editor repaints and receives clicks
    // only while this loop runs. Each wait for the window must therefore go through here; a plain
    // sleep would freeze it.
    void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    /** Calls the plug-in's processBlock in real time with a tone on every input channel, at levels
        that fall from the front channels to the back, as a mix would. */
    class AudioThread final : public juce::Thread
    {
    public:
        // Keeps only a reference: the plug-in must outlive the thread, and the thread must be
        // stopped before the plug-in is released.
        explicit AudioThread (juce::AudioPluginInstance& p) : juce::Thread ("audio"), plugin (p) {}

        void run() override
        {
            // One buffer serves input and output. It has the 24 input channels, and processBlock
            // writes its result over the first ones, so the tones are filled in afresh on each
            // pass.
            juce::AudioBuffer<float> buffer (numInputs, blockSize);
            juce::MidiBuffer midi;
            juce::int64 position = 0;
            auto next = juce::Time::getMillisecondCounterHiRes();

            while (!threadShouldExit())
            {
                for (int channel = 0; channel < numInputs; ++channel)
                {
                    // Each channel is 1.6 dB below the one before, with a further 0, 6 or 12 dB by
                    // its place in a group of three. Channel 0 gets -9 dB, channel 4 gets -9 - 6.4
                    // - 6 = -21.4 dB.
                    const auto amplitude =
                        juce::Decibels::decibelsToGain (-9.0f - 1.6f * (float) channel - 6.0f * (float) (channel % 3));
                    // Six channels make an octave: channel 0 plays 110 Hz, channel 6 plays 220 Hz
                    // and channel 23 about 1568 Hz, so the channels differ in pitch as well as
                    // level.
                    const auto frequency = 110.0 * std::pow (2.0, channel / 6.0);

                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i,
                                          amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency *
                                                                        (double) (position + i) / sampleRate));
                }

                // The sine is computed from the running position, so its phase continues from
                // block to block; restarting at 0 would click wherever a tone does not fit the
                // block evenly.
                position += blockSize;
                plugin.processBlock (buffer, midi);
                blocks.fetch_add (1);

                // The deadline advances by exactly 10 ms per block instead of being taken from the
                // current time. Processing time and the rounding of the sleep thus do not add up,
                // and after a late block the loop skips its sleep until it has caught up.
                next += 1000.0 * blockSize / sampleRate;
                const auto wait = next - juce::Time::getMillisecondCounterHiRes();

                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
            }
        }

        // Counted on the audio thread and read by play() on the message thread, hence atomic.
        std::atomic<int> blocks{0};

    private:
        juce::AudioPluginInstance& plugin;
    };

    /** What the test reads back from the plug-in: its stored state, as a host saves it. */
    struct PluginStateView
    {
        // Stays false when no "ConfigState" document carries the attribute.
        bool isDark = false;
        std::map<juce::String, bool> speakers; // of one layout, by label
    };

    // Flattens the state into a list: each element below the root, and each attribute value that
    // parses as XML, becomes an entry of its own, at any depth. What lies inside an embedded
    // document comes before the document itself. The root passed in is not added.
    void collectDocuments (const juce::XmlElement& element, juce::OwnedArray<juce::XmlElement>& documents)
    {
        // The state embeds its parts as XML text; find them wherever they are kept.
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (auto document = juce::parseXML (element.getAttributeValue (i)))
            {
                // Searched before release() hands the document over to the array, which owns it
                // from then on.
                collectDocuments (*document, documents);
                documents.add (document.release());
            }
        }

        for (auto* child : element.getChildIterator())
        {
            // A copy, because the child belongs to its parent and the array deletes what it holds.
            documents.add (new juce::XmlElement (*child));
            collectDocuments (*child, documents);
        }
    }

    /** Restores a state naming a listener's own head-related set, prepared first, as choosing it
        in the editor does. */
    void restoreWithPersonalSet (juce::AudioPluginInstance& plugin, const juce::File& set)
    {
        const auto prepared = velnor::PersonalSetLibrary (velnor::PersonalSetLibrary::defaultFolder()).choose (set);
        velnor::host::restoreWithPersonalSet (plugin, set, prepared->getDigest());
    }

    PluginStateView readState (juce::AudioPluginInstance& plugin, const juce::String& layoutName)
    {
        velnor::host::HostedState hosted (plugin);
        const auto& state = hosted.get();

        // Kept for a look when a check fails.
        juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory))
            .getChildFile ("tarnwell-state.xml")
            .replaceWithText (state.toString());

        juce::OwnedArray<juce::XmlElement> documents;
        collectDocuments (state, documents);

        PluginStateView view;

        for (auto* document : documents)
        {
            if (document->hasTagName ("ConfigState"))
                view.isDark = document->getBoolAttribute ("isDark");

            if (document->hasTagName ("SPEAKER-LAYOUT") && document->getStringAttribute ("LABEL") == layoutName)
                for (auto* speaker : document->getChildWithTagNameIterator ("SPEAKER"))
                    view.speakers[speaker->getStringAttribute ("LABEL")] = speaker->getBoolAttribute ("ACTIVE");
        }

        return view;
    }

    /** Runs a program and keeps the message loop going meanwhile, so the window stays alive. */
    juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (!process.start (command))
            throw std::runtime_error ("cannot run " + command.joinIntoString (" ").toStdString());

        while (process.isRunning())
            pump (5);

        return process.readAllProcessOutput();
    }

    class Scenario
    {
    public:
        Scenario (const juce::File& bundle, const juce::File& outputFolder) : folder (outputFolder)
        {
            loaded = host::loadVst3 (bundle, sampleRate, blockSize);
            auto& plugin = *loaded.instance;

            // The buses are settled before prepareToPlay and the thread starts after it, so
            // processBlock does not run on an unprepared plug-in or with another channel count
            // than the thread's buffer has.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (host::namedChannelSet (numInputs));
            layout.outputBuses.add (juce::AudioChannelSet::stereo());

            if (!plugin.setBusesLayout (layout))
                throw std::runtime_error ("the plug-in refused 24 inputs");

            plugin.prepareToPlay (sampleRate, blockSize);
            audio = std::make_unique<AudioThread> (plugin);
            audio->startThread (juce::Thread::Priority::high);

            editor = plugin.createEditorIfNeeded();

            if (editor == nullptr)
                throw std::runtime_error ("the plug-in has no editor");

            window = std::make_unique<juce::DocumentWindow> ("Tarnwell", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (true);
            // Non-owned, so the window does not delete the editor and the destructor has to. The
            // second argument makes the window take its size from the editor.
            window->setContentNonOwned (editor, true);
            window->setTopLeftPosition (40, 40);
            window->setVisible (true);
            pump (1500);
        }

        // The order matters: processing ends before anything is released, and the window lets go
        // of the editor before the editor is deleted.
        ~Scenario()
        {
            audio->stopThread (2000);

            if (window != nullptr)
                window->clearContentComponent();

            // The plug-in must forget its active editor before the delete below, or it would keep
            // a pointer to a dead component.
            if (editor != nullptr)
                loaded.instance->editorBeingDeleted (editor);

            delete editor;
            window.reset();
            loaded.instance->releaseResources();
        }

        int play()
        {
            std::cout << "Plug-in: " << loaded.description.name << " " << loaded.description.version << ", editor "
                      << editor->getWidth() << " x " << editor->getHeight() << "\n";

            check (editor->getWidth() == 826 && editor->getHeight() == 539, "the window opens at 826 x 539");

            selectLayout ("Stereo");
            screenshot ("light-stereo.png");

            // A plain click on one of several active speakers solos it; on the only one, brings all back.
            clickSpeaker ("Stereo", "L30");
            auto state = readState (*loaded.instance, "Stereo");
            check (state.speakers["L30"] && !state.speakers["R30"], "clicking L30 solos it");

            clickSpeaker ("Stereo", "L30");
            state = readState (*loaded.instance, "Stereo");
            check (state.speakers["L30"] && state.speakers["R30"], "clicking the soloed L30 again restores R30");

            clickSkinSwitch();
            check (readState (*loaded.instance, "Stereo").isDark, "the skin switch selects the dark skin");

            // Two speakers off by hand: solo one, then Shift-click the others back in.
            const juce::String layout714 (juce::CharPointer_UTF8 ("7.1.4ch (Tp 45\xc2\xb0)"));
            selectLayout (layout714);
            const juce::StringArray keptOff{"Lrs150", "Rtr135"};
            const auto& speakers = findLayoutByName (layout714).speakers;
            clickSpeaker (layout714, speakers.front().label);

            for (const auto& speaker : speakers)
                if (speaker.label != speakers.front().label && !keptOff.contains (speaker.label))
                    clickSpeaker (layout714, speaker.label, true);

            state = readState (*loaded.instance, layout714);
            auto offCount = 0;
            for (const auto& [label, active] : state.speakers)
                offCount += active ? 0 : 1;
            check (offCount == 2 && !state.speakers["Lrs150"] && !state.speakers["Rtr135"] && state.speakers["C"],
                   "Shift-clicks bring back all but Lrs150 and Rtr135");

            const auto plain = screenshot ("dark-7.1.4.png");

            // The head turned 35 degrees to the left: the listener and its cone turn on the diagram.
            setParameter (ParameterIDs::headTracking, 1.0f);
            setParameter (ParameterIDs::headYaw, (35.0f + 180.0f) / 360.0f);
            const auto turned = screenshot ("dark-7.1.4-head-turned.png");
            // Along the way the head faces, between the speakers.
            const auto reach = 0.28 * 960.0 * scale();
            const auto besideListener = listenerCentre() + juce::Point<int> (-juce::roundToInt (reach * std::sin (juce::degreesToRadians (35.0))),
                                                                           -juce::roundToInt (reach * std::cos (juce::degreesToRadians (35.0))));
            check (turned.getPixelAt (besideListener.x, besideListener.y).getBrightness()
                       > plain.getPixelAt (besideListener.x, besideListener.y).getBrightness() + 0.02f,
                   "with head tracking on, the diagram shows the head turned to the left");

            // A session with the listener's own head-related set: the panel names it.
            restoreWithPersonalSet (*loaded.instance, juce::File ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"));
            pump (1500);
            clickEditor (headTrackingButtonCentre());
            const auto panel = screenshot ("head-tracking-panel.png");
            const juce::Point<int> corner (8, editor->getHeight() - 8);
            check (panel.getPixelAt (corner.x, corner.y).getBrightness() < 0.75f * plain.getPixelAt (corner.x, corner.y).getBrightness()
                       || plain.getPixelAt (corner.x, corner.y).getBrightness() < 0.05f,
                   "the head button opens the head-tracking panel");
            // Its inputs page, and back.
            clickEditor (headTrackingPageButtonCentre (441.0));
            const auto inputs = screenshot ("head-tracking-inputs.png");
            int changed = 0;
            for (int y = 0; y < inputs.getHeight(); y += 2)
                for (int x = 0; x < inputs.getWidth(); x += 2)
                    changed += std::abs (inputs.getPixelAt (x, y).getBrightness() - panel.getPixelAt (x, y).getBrightness()) > 0.1f ? 1 : 0;
            check (changed > 500, "the Inputs button turns the head-tracking panel to its inputs page");
            clickEditor (headTrackingPageButtonCentre (345.0));

            clickEditor (aboutCloseButtonCentre());
            const auto panelClosed = screenshot ("head-tracking-panel-closed.png");
            check (std::abs (panelClosed.getPixelAt (besideListener.x, besideListener.y).getBrightness()
                             - turned.getPixelAt (besideListener.x, besideListener.y).getBrightness()) < 0.02f,
                   "the head-tracking panel's close button removes the overlay");
            setParameter (ParameterIDs::headTracking, 0.0f);

            // The room panel, from its button beside the headphones button, and closed again.
            clickEditor (roomButtonCentre());
            const auto roomPanel = screenshot ("room-panel.png");
            check (roomPanel.getPixelAt (corner.x, corner.y).getBrightness() < 0.75f * plain.getPixelAt (corner.x, corner.y).getBrightness()
                       || plain.getPixelAt (corner.x, corner.y).getBrightness() < 0.05f,
                   "the room button opens the room panel");
            clickEditor (aboutCloseButtonCentre());

            clickEditor (infoButtonCentre());
            const auto dimmed = screenshot ("about.png");
            // A point of the window's surround, outside the about panel: 40 % black over it.
            const juce::Point<int> surround (8, editor->getHeight() - 8);
            check (dimmed.getPixelAt (surround.x, surround.y).getBrightness() <
                       0.75f * plain.getPixelAt (surround.x, surround.y).getBrightness(),
                   "the info button dims the window behind the about panel");

            clickEditor (aboutCloseButtonCentre());
            const auto closed = screenshot ("about-closed.png");
            check (std::abs (closed.getPixelAt (surround.x, surround.y).getBrightness() -
                             plain.getPixelAt (surround.x, surround.y).getBrightness()) < 0.02f,
                   "the about panel's close button removes the overlay");

            // 22.2 at full size: drag the corner as a user would.
            selectLayout ("22.2ch");
            dragCorner ({1652, 1078});
            check (editor->getWidth() == 1652 && editor->getHeight() == 1078,
                   "dragging the corner enlarges the window to 1652 x 1078");

            clickSkinSwitch();
            check (!readState (*loaded.instance, "22.2ch").isDark, "the skin switch brings the light skin back");
            pump (1500);
            screenshot ("light-22.2-full-size.png");

            setParameter (ParameterIDs::headTracking, 1.0f);
            setParameter (ParameterIDs::headYaw, (-50.0f + 180.0f) / 360.0f);
            screenshot ("light-22.2-head-turned.png");
            setParameter (ParameterIDs::headTracking, 0.0f);

            check (audio->blocks.load() > 100, "the audio thread kept processing");

            std::cout << (failures == 0 ? "All checks passed.\n" : juce::String (failures) + " check(s) failed.\n");
            return failures == 0 ? 0 : 1;
        }

    private:
        // A failure is printed and counted but does not stop the run, so one run reports all its
        // failed checks and still takes the later screenshots.
        void check (bool condition, const juce::String& what)
        {
            std::cout << (condition ? "  ok    " : "  FAIL  ") << what << "\n";
            failures += condition ? 0 : 1;
        }

        void selectLayout (const juce::String& name)
        {
            // As a host sets a parameter (the layout list's pop-up is a separate window).
            const auto& layout = findLayoutByName (name);

            // Hosts set parameters as 0..1, so the layout's index is divided by the highest one:
            // the first layout gives 0.0, the last 1.0. The plug-in is searched by parameter name,
            // which is compared with the ID.
            for (auto* parameter : loaded.instance->getParameters())
                if (parameter->getName (64) == ParameterIDs::channelConfig)
                    parameter->setValueNotifyingHost ((float) toIndex (layout.id) / (float) (numSelectableLayouts - 1));

            pump (1200);
        }

        // Expects the value already normalised to 0..1. A name that matches no parameter changes
        // nothing.
        void setParameter (const juce::String& name, float normalisedValue)
        {
            for (auto* parameter : loaded.instance->getParameters())
                if (parameter->getName (64) == name)
                    parameter->setValueNotifyingHost (normalisedValue);

            pump (300);
        }

        juce::Point<int> roomButtonCentre() const
        {
            // (1016, 102, 48, 48) of the skin.
            return {juce::roundToInt (1040.0 * scale()), juce::roundToInt (126.0 * scale())};
        }

        juce::Point<int> headTrackingButtonCentre() const
        {
            // (1132, 102, 48, 48) of the skin.
            return {juce::roundToInt (1156.0 * scale()), juce::roundToInt (126.0 * scale())};
        }

        /** A page button of the head-tracking panel, at x (the panel's design pixels) of the
            button row; the panel sits at (121, 56) of a window 826 pixels wide. */
        juce::Point<int> headTrackingPageButtonCentre (double x) const
        {
            const auto k = editor->getWidth() / 826.0;
            return { juce::roundToInt ((121.0 + x) * k), juce::roundToInt ((56.0 + 47.0) * k) };
        }

        // Read from the editor on each call, so positions stay right after the window is enlarged:
        // 826 / 1652 = 0.5, later 1.0.
        double scale() const { return editor->getWidth() / skinWidth; }

        // Empty names make speakerCentre return the origin of the diagram.
        juce::Point<int> listenerCentre() const { return speakerCentre ({}, {}); }

        juce::Point<int> speakerCentre (const juce::String& layoutName, const juce::String& label) const
        {
            // The editor's design: the speaker diagram fills (400, 84, 798, 960) of the skin, a
            // diagram unit is its height / 480, and the listener sits 38 units above its centre.
            const auto s = scale();
            // Left and top are rounded down, right and bottom up, which gives the smallest
            // whole-pixel rectangle around the scaled area. At half scale: left 200, top 42, width
            // 599 - 200 = 399, height 522 - 42 = 480. A unit is then one pixel and the listener is
            // at about (400, 244).
            const auto left = std::floor (400.0 * s), top = std::floor (84.0 * s);
            const auto width = std::ceil (1198.0 * s) - left, height = std::ceil (1044.0 * s) - top;
            const auto unit = height / 480.0;

            if (layoutName.isEmpty())
                return {juce::roundToInt (left + width / 2), juce::roundToInt (top + height / 2 - 38.0 * unit)};

            for (const auto& speaker : findLayoutByName (layoutName).speakers)
                if (speaker.label == label)
                    return {juce::roundToInt (left + width / 2 + unit * speaker.position.x),
                            juce::roundToInt (top + height / 2 - 38.0 * unit + unit * speaker.position.y)};

            throw std::runtime_error ("no speaker " + label.toStdString());
        }

        // Only the corner and the width are used, so the height is left at 0. At half scale the
        // strip starts at (210, 450) and is 587 - 210 = 377 wide, one pixel per strip unit.
        juce::Rectangle<double> controlStrip() const
        {
            const auto s = scale();
            return {std::floor (420.0 * s), std::floor (900.0 * s), std::ceil (1174.0 * s) - std::floor (420.0 * s),
                    0.0};
        }

        juce::Point<int> skinSwitchCentre() const
        {
            // The switch is (180.28, -1.72, 121.44, 75.44) in the strip's 377 units; its sun half,
            // on the right, is clickable whichever skin is on.
            const auto strip = controlStrip();
            // The units follow the strip's width, so the point moves with the window. At half
            // scale it is (210 + 241, 450 + 36) = (451, 486).
            const auto unit = strip.getWidth() / 377.0;
            return {juce::roundToInt (strip.getX() + (180.28 + 121.44 * 0.5) * unit),
                    juce::roundToInt (strip.getY() + (-1.72 + 75.44 * 0.5) * unit)};
        }

        juce::Point<int> infoButtonCentre() const
        {
            const auto strip = controlStrip();
            const auto unit = strip.getWidth() / 377.0;
            return {juce::roundToInt (strip.getX() + 319.0 * unit), juce::roundToInt (strip.getY() + 35.0 * unit)};
        }

        // These measures are pixels and are not multiplied by scale(): the panel is 585 x 427 and
        // centred in the editor at any size. At 826 x 539 its corner is (121, 56) and the button's
        // centre (653, 99).
        juce::Point<int> aboutCloseButtonCentre() const
        {
            const auto left = editor->getWidth() / 2 - 585 / 2;
            const auto top = editor->getHeight() / 2 - 427 / 2;
            return {left + 516 + 16, top + 27 + 16};
        }

        juce::Point<int> toScreen (juce::Point<int> local) const { return editor->getScreenPosition() + local; }

        void clickEditor (juce::Point<int> local, bool shift = false)
        {
            const auto p = toScreen (local);
            juce::StringArray command{"xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y)};

            // Shift is released in the same command, so it cannot leak into the next click.
            if (shift)
                command.addArray ({"keydown", "shift", "click", "1", "keyup", "shift"});
            else
                command.addArray ({"click", "1"});

            run (command);
            pump (400);
        }

        void clickSpeaker (const juce::String& layout, const juce::String& label, bool shift = false)
        {
            clickEditor (speakerCentre (layout, label), shift);
        }

        void clickSkinSwitch()
        {
            clickEditor (skinSwitchCentre());
            pump (300);
        }

        void dragCorner (juce::Point<int> newSize)
        {
            // Grabs 6 pixels inside the corner and ends 6 inside the new one, so the pointer
            // travels exactly the change in size: from (820, 533) to (1646, 1072) is 826 by 539.
            // Both points are fixed before the drag starts.
            const auto from = toScreen ({editor->getWidth() - 6, editor->getHeight() - 6});
            const auto to = toScreen ({newSize.x - 6, newSize.y - 6});

            run ({"xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y), "mousedown", "1"});
            pump (100);

            // Moves in ten steps with the button held, so the window sees a drag and not a single
            // jump. Multiplying before dividing makes the tenth step land exactly on `to`,
            // whatever the earlier ones lose to integer division.
            for (int step = 1; step <= 10; ++step)
            {
                const auto p = from + (to - from) * step / 10;
                run ({"xdotool", "mousemove", juce::String (p.x), juce::String (p.y)});
                pump (100);
            }

            run ({"xdotool", "mouseup", "1"});
            pump (1500);
        }

        // Grabs the editor's area from the root window, without the title bar. Pixel (x, y) of the
        // returned image is therefore point (x, y) of the editor, and play() can use the same
        // coordinates for clicks and for pixels.
        juce::Image screenshot (const juce::String& name)
        {
            // Out of the way, so that no control shows its hover state.
            run ({ "xdotool", "mousemove", "--sync", "1", "1" });
            pump (800);
            const auto bounds = juce::Rectangle<int> (editor->getScreenPosition(),
                                                      editor->getScreenPosition() +
                                                          juce::Point<int> (editor->getWidth(), editor->getHeight()));
            const auto file = folder.getChildFile (name);
            // An image left by an earlier run would otherwise be loaded and pass when the capture
            // fails.
            file.deleteFile();

            run ({"import", "-window", "root", "-crop",
                  juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight()) + "+" +
                      juce::String (bounds.getX()) + "+" + juce::String (bounds.getY()),
                  "+repage", file.getFullPathName()});

            auto image = juce::ImageFileFormat::loadFrom (file);
            // An image that could not be loaded has width 0, so a failed capture counts as a
            // failed check.
            check (image.getWidth() == bounds.getWidth(), "screenshot " + file.getFullPathName());
            return image;
        }

        // Declared first and so destroyed last: the audio thread and the editor refer to the
        // plug-in in it.
        host::LoadedPlugin loaded;
        std::unique_ptr<AudioThread> audio;
        // Owned by this class although it is a plain pointer; the destructor deletes it after
        // taking it out of the window.
        juce::AudioProcessorEditor* editor = nullptr;
        std::unique_ptr<juce::DocumentWindow> window;
        juce::File folder;
        int failures = 0;
    };
} // namespace
} // namespace velnor::screenshots

// Returns 2 for missing arguments and 1 for a failed check or an exception, such as a bundle that
// cannot be set up.
int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: tarnwell-screenshot-host <Tarnwell.vst3> <output folder>\n";
        return 2;
    }

    // Declared outside the try block so that it outlives the scenario: the window and the editor
    // need the message manager until they are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    velnor::screenshots::tolerateXErrors();

    // Both arguments are resolved against the working directory; absolute paths are taken as they
    // are.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (argv[2]);
    folder.createDirectory();

    try
    {
        velnor::screenshots::Scenario scenario (cwd.getChildFile (argv[1]), folder);
        return scenario.play();
    }
    catch (const std::exception& e)
    {
        std::cerr << "tarnwell-screenshot-host: " << e.what() << "\n";
        return 1;
    }
}

#include "UiTestSupport.h"

#include "ui/ControlView.h"
#include "ui/DraggableLabelView.h"
#include "ui/LayoutList.h"
#include "ui/TarnSlider.h"

#include <UiImages.h>

namespace velnor::test
{
namespace
{

    class ControlsTest : public ProcessorTest
    {
    protected:
        ControlsTest() { processor.addListener (&host); }
        ~ControlsTest() override { processor.removeListener (&host); }

        void setGain (float normalisedValue)
        {
            processor.removeListener (&host);
            gainParameter().setValueNotifyingHost (normalisedValue);
            processor.addListener (&host);
        }

        float gain() { return gainParameter().getValue(); }

        HostNotifications host;
    };

    // --- Layout list -----------------------------------------------------------------------------

    juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));

        return items;
    }

    TEST_F (ControlsTest, TheLayoutListOffersTheLayoutsThatFitTheInputBus)
    {
        LayoutList list (parameters(), processor);
        auto& box = *findChild<juce::ComboBox> (list);
        EXPECT_EQ (box.getNumItems(), 45); // the default input bus has 24 channels

        struct Case
        {
            juce::AudioChannelSet input;
            juce::StringArray expected;
        };

        const Case cases[] = {
            {juce::AudioChannelSet::create5point1(),
             {"Stereo", "LCR", "Quadraphonic", "Quadraphonic+SW", "5.0ch", "5.1ch", "Hexagonal", "LFE", "LFE2ch",
              "Ambisonics 1st order (AmbiX)"}},
            {juce::AudioChannelSet::stereo(), {"Stereo", "LFE", "LFE2ch"}},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.input.getDescription());
            ASSERT_TRUE (processor.setBusesLayout ({{c.input}, {juce::AudioChannelSet::stereo()}}));
            ASSERT_TRUE (runMessageLoopUntil ([&] { return box.getNumItems() == c.expected.size(); }, 5000));

            EXPECT_EQ (itemsOf (box), c.expected);
            EXPECT_EQ (box.getItemId (0), 1);                      // "Stereo" is layout 0
            EXPECT_EQ (box.getItemId (box.getNumItems() - 1), toIndex (findLayoutByName (c.expected[c.expected.size() - 1]).id) + 1);
        }
    }

    TEST_F (ControlsTest, TheLayoutListFollowsTheParameterAndSetsItAsOneGesture)
    {
        LayoutList list (parameters(), processor);
        auto& box = *findChild<juce::ComboBox> (list);
        EXPECT_EQ (box.getText(), "Stereo");

        // A change from the host moves the selection and is not sent back.
        parameters().setChoiceByText (ParameterIDs::channelConfig, "LCR");
        ASSERT_TRUE (runMessageLoopUntil ([&box] { return box.getText() == "LCR"; }, 5000));
        settle();
        EXPECT_EQ (host.changes, 1);
        EXPECT_EQ (host.gestureBegins, 0);

        // Picking an item sets the parameter, in one gesture.
        box.setSelectedId (toIndex (SpeakerLayoutID::surround51) + 1, juce::sendNotificationSync);
        EXPECT_EQ (parameters().getValueText (ParameterIDs::channelConfig), "5.1ch");
        settle();
        EXPECT_EQ (host.changes, 2);
        EXPECT_EQ (host.gestureBegins, 1);
        EXPECT_EQ (host.gestureEnds, 1);
        EXPECT_EQ (box.getText(), "5.1ch");
    }

    // --- Fader -----------------------------------------------------------------------------------

    // The fader at the editor's smallest size: 62 x 317 with a 24-pixel strip. The knob image
    // (124 x 148) is drawn at half size, so its half height is 37 and its centre travels 317 - 74 =
    // 243 pixels: value v sits at y = 37 + (1 - v) * 243.
    class FaderTest : public ControlsTest
    {
    protected:
        FaderTest()
        {
            slider.setSize (62, 317);
            slider.setStripWidth (24);
        }

        void click (float x, float y, juce::ModifierKeys mods = {})
        {
            slider.mouseDown (makeMouseEvent (slider, {x, y}, mods));
            downPosition = {x, y};
        }

        void dragTo (float y) { slider.mouseDrag (makeMouseEvent (slider, {downPosition.x, y}, {}, downPosition)); }

        TarnSlider slider{valueTreeState(), ParameterIDs::masterGain};
        juce::Point<float> downPosition;
    };

    TEST_F (FaderTest, AClickInTheStripJumpsTheKnobToThePointer)
    {
        struct Case
        {
            float x, y;
            float expected;
            int gestures;
        };

        const Case cases[] = {
            {31.0f, 97.75f, 0.75f, 1}, // 37 + 0.25 * 243
            {31.0f, 0.0f, 1.0f, 1},    // the very top
            {31.0f, 317.0f, 0.0f, 1},  // the very bottom
            {43.0f, 97.75f, 0.75f, 1}, // 12 pixels right of the centre: the strip's edge
            {44.0f, 97.75f, 0.5f, 0},  // 13 pixels: outside, nothing happens
            {18.0f, 97.75f, 0.5f, 0},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
            setGain (0.5f);
            host.reset();
            click (c.x, c.y);
            slider.mouseUp (makeMouseEvent (slider, {c.x, c.y}));

            EXPECT_NEAR (gain(), c.expected, 1.0e-4f);
            EXPECT_EQ (host.gestureBegins, c.gestures);
            EXPECT_EQ (host.gestureEnds, c.gestures);
        }
    }

    TEST_F (FaderTest, DraggingFollowsThePointerAndCtrlDragsRelativeToTheDefault)
    {
        setGain (0.5f);
        click (31.0f, 97.75f);
        dragTo (158.5f); // 37 + 0.5 * 243
        EXPECT_NEAR (gain(), 0.5f, 1.0e-4f);
        EXPECT_EQ (host.gestureBegins, 2);
        slider.mouseUp (makeMouseEvent (slider, {31.0f, 158.5f}));

        // The default, 0 dB of -48 .. +12, is 0.8 normalised; its knob centre is at 37 + 0.2 * 243
        // = 85.6, so a Ctrl-click at 100 remembers an offset of 14.4 and a drag of 24.3 pixels down
        // moves the knob by 0.1.
        setGain (0.3f);
        click (31.0f, 100.0f, juce::ModifierKeys::commandModifier);
        EXPECT_NEAR (gain(), 0.8f, 1.0e-4f);
        dragTo (124.3f);
        EXPECT_NEAR (gain(), 0.7f, 1.0e-4f);
    }

    TEST_F (FaderTest, OneWheelNotchMovesTheFaderByPointZeroOneFive)
    {
        struct Case
        {
            float x;
            bool reversed;
            float expected;
        };

        for (const auto& c : {Case{31.0f, false, 0.515f}, Case{31.0f, true, 0.485f}, Case{50.0f, false, 0.5f}})
        {
            setGain (0.5f);
            slider.mouseWheelMove (makeMouseEvent (slider, {c.x, 150.0f}), makeWheel (0.1f, c.reversed));
            EXPECT_NEAR (gain(), c.expected, 1.0e-4f);
        }
    }

    // --- Draggable read-out ----------------------------------------------------------------------

    class ReadOutTest : public ControlsTest
    {
    protected:
        ReadOutTest() { readOut.setSize (90, 20); }

        void drag (float fromY, float toY, juce::ModifierKeys mods = {})
        {
            auto& mouse = readOut.getMouseHandler();
            mouse.mouseDown (makeMouseEvent (readOut.label, {45.0f, fromY}, mods));
            mouse.mouseDrag (makeMouseEvent (readOut.label, {45.0f, toY}, mods, juce::Point<float>{45.0f, fromY}));
        }

        DraggableLabelView readOut{valueTreeState(), ParameterIDs::masterGain};
    };

    TEST_F (ReadOutTest, DraggingUpRaisesTheValueTwoHundredPixelsForTheRange)
    {
        struct Case
        {
            float start;
            float distanceUp;
            bool ctrl;
            float expected;
        };

        const Case cases[] = {
            {0.3f, 100.0f, false, 0.8f},  // 0.3 + 100 / 200
            {0.3f, 300.0f, false, 1.0f},  // clamped
            {0.3f, -100.0f, false, 0.0f}, // down, clamped
            {0.3f, -40.0f, true, 0.6f},   // from the default 0.8, 40 pixels down
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.distanceUp) + (c.ctrl ? " with Ctrl" : ""));
            setGain (c.start);
            host.reset();
            drag (10.0f, 10.0f - c.distanceUp, c.ctrl ? juce::ModifierKeys::commandModifier : juce::ModifierKeys());
            EXPECT_NEAR (gain(), c.expected, 1.0e-4f);
            EXPECT_EQ (host.gestureBegins, 1);
            EXPECT_EQ (host.gestureEnds, 1);
        }

        setGain (0.5f);
        readOut.getMouseHandler().mouseWheelMove (makeMouseEvent (readOut.label, {45.0f, 10.0f}), makeWheel (0.1f));
        EXPECT_NEAR (gain(), 0.515f, 1.0e-4f);
    }

    TEST_F (ReadOutTest, ShowsTheParameterText)
    {
        EXPECT_EQ (readOut.label.getText(), "0.0 dB");
        setGain (gainParameter().convertTo0to1 (-6.0f));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return readOut.label.getText() == "-6.0 dB"; }, 5000));
    }

    // --- Control view ----------------------------------------------------------------------------

    TEST (ControlView, TheSkinSwitchFlipsTheSkinOnMouseDown)
    {
        juce::ValueTree config ("ConfigState");
        config.setProperty ("isDark", false, nullptr);
        ControlView view (config);
        view.setSize (377, 62);

        auto& skin = *findDescendant<juce::ImageButton> (view, "Skin");
        const auto dark =
            juce::ImageCache::getFromMemory (UiImages::Dark_Mode_Active_png, UiImages::Dark_Mode_Active_pngSize);
        const auto light =
            juce::ImageCache::getFromMemory (UiImages::Light_Mode_Active_png, UiImages::Light_Mode_Active_pngSize);
        EXPECT_EQ (skin.getNormalImage(), light);

        clickCentre (skin, {}, true);
        EXPECT_TRUE ((bool) config["isDark"]);
        EXPECT_EQ (skin.getNormalImage(), dark);

        // A change from elsewhere (a restored project) switches the image too.
        config.setProperty ("isDark", false, nullptr);
        EXPECT_EQ (skin.getNormalImage(), light);

        // The switch (at 180.28, -1.72 in a 377-unit view) is placed with each value rounded.
        EXPECT_EQ (skin.getBounds(), juce::Rectangle<int> (180, -2, 121, 75));
    }

    TEST (ControlView, InfoAndHelpReachTheListenersLastAddedFirst)
    {
        struct Recorder final : ControlViewListener
        {
            Recorder (juce::StringArray& l, juce::String n) : log (l), name (std::move (n)) {}
            void infoButtonClicked() override { log.add (name + " info"); }
            void helpButtonClicked() override { log.add (name + " help"); }
            juce::StringArray& log;
            juce::String name;
        };

        juce::StringArray log;
        Recorder first (log, "first"), second (log, "second");
        ControlView view (juce::ValueTree ("ConfigState"));
        view.setSize (377, 62);
        view.addListener (&first);
        view.addListener (&second);
        view.addListener (&first); // already there

        for (const auto* name : {"Info", "Help"})
            clickCentre (*findDescendant<juce::Button> (view, name));

        EXPECT_EQ (log.joinIntoString (", "), "second info, first info, second help, first help");
        view.removeListener (&first);
        view.removeListener (&second);

        // Empty parts of the strip let clicks through to the speaker diagram below.
        bool self = true, children = false;
        view.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_TRUE (children);
    }

} // namespace
} // namespace velnor::test

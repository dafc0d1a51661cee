#include "UiTestSupport.h"

#include "ui/SpeakerLayoutView.h"

namespace velnor::test
{
namespace
{

    class SpeakerLayoutViewTest : public ProcessorTest
    {
    protected:
        SpeakerLayoutView& makeView (const juce::String& layoutName, int width, int height)
        {
            selectLayout (layoutName);
            view = std::make_unique<SpeakerLayoutView> (parameters(), processor.getSpeakerActivity(), &processor.getAmbisonicInput());
            view->setSize (width, height);
            view->setVisible (true);
            return *view;
        }

        SpeakerUI& button (const juce::String& label)
        {
            for (const auto& b : view->getSpeakerButtons())
                if (b->getSpeaker().label == label)
                    return *b;

            throw std::runtime_error ("no button " + label.toStdString());
        }

        /** The layout's activity as one character per speaker in channel order, '1' for on. */
        juce::String activityPattern()
        {
            juce::String pattern;

            for (const auto& b : view->getSpeakerButtons())
                pattern << (processor.getSpeakerActivity().isActive (b->getLayoutId(), b->getSpeaker().id) ? "1" : "0");

            return pattern;
        }

        std::unique_ptr<SpeakerLayoutView> view;
    };

    TEST_F (SpeakerLayoutViewTest, StereoButtonsSitAroundTheListenerAtTheirDiagramPositions)
    {
        auto& v = makeView ("Stereo", 798, 960);
        ASSERT_EQ (v.getSpeakerButtons().size(), 2u);

        // At height 960 a diagram unit is 2 pixels: 142 x 100 buttons, the listener 76 pixels above
        // the centre (399, 480), that is at (399, 404); L30 is at (-86.25, -149.39) from it.
        struct Expected
        {
            const char* label;
            float centreX, centreY;
        };

        for (const auto& e :
             {Expected{"L30", 399.0f - 172.5f, 404.0f - 298.78f}, Expected{"R30", 399.0f + 172.5f, 404.0f - 298.78f}})
        {
            SCOPED_TRACE (e.label);
            const auto bounds = button (e.label).getBounds();
            EXPECT_EQ (bounds.getWidth(), 142);
            EXPECT_EQ (bounds.getHeight(), 100);
            EXPECT_NEAR (bounds.toFloat().getCentreX(), e.centreX, 0.5f);
            EXPECT_NEAR (bounds.toFloat().getCentreY(), e.centreY, 0.5f);
        }

        const auto midpoint =
            (button ("L30").getBounds().getCentre() + button ("R30").getBounds().getCentre()).toFloat() / 2.0f;
        EXPECT_NEAR (midpoint.x, 399.0f, 0.5f);
    }

    TEST_F (SpeakerLayoutViewTest, ClicksSoloAddAndRestoreSpeakers)
    {
        makeView ("5.1ch", 399, 480); // L30 R30 C LFE Ls110 Rs110
        const auto layout = SpeakerLayoutID::surround51;
        auto& activity = processor.getSpeakerActivity();

        struct Case
        {
            const char* description;
            bool startWithOnlyCentre;
            const char* clicked;
            bool shift;
            const char* expected;
        };

        const Case cases[] = {
            {"plain click on one of several active speakers solos it", false, "C", false, "001000"},
            {"plain click on the only active speaker restores all", true, "C", false, "111111"},
            {"plain click on an inactive speaker solos it", true, "L30", false, "100000"},
            {"shift-click on an inactive speaker adds it", true, "L30", true, "101000"},
            {"shift-click on an active speaker changes nothing", true, "C", true, "001000"},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.description);
            activity.solo (layout, SpeakerID::C);
            activity.toggleSolo (layout, SpeakerID::C); // every speaker on

            if (c.startWithOnlyCentre)
                activity.solo (layout, SpeakerID::C);

            ASSERT_EQ (activityPattern(), c.startWithOnlyCentre ? "001000" : "111111");

            auto& target = button (c.clicked);
            const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
            target.mouseDown (makeMouseEvent (target, target.getLocalBounds().getCentre().toFloat(), mods));

            EXPECT_EQ (activityPattern(), c.expected);
        }
    }

    TEST_F (SpeakerLayoutViewTest, ClicksOnTransparentIconCornersFallThrough)
    {
        auto& v = makeView ("Stereo", 798, 960);
        const auto bounds = button ("L30").getBounds();

        EXPECT_EQ (v.getComponentAt (bounds.getCentre()), &button ("L30"));
        EXPECT_EQ (v.getComponentAt (bounds.getTopLeft() + juce::Point<int> (1, 1)), &v);
        EXPECT_EQ (v.getComponentAt (bounds.getBottomRight() - juce::Point<int> (2, 2)), &v);
    }

    TEST_F (SpeakerLayoutViewTest, ALayoutChangeReplacesTheButtons)
    {
        auto& v = makeView ("Stereo", 399, 480);
        const auto* firstStereoButton = v.getSpeakerButtons().front().get();

        selectLayout ("5.1ch");
        ASSERT_TRUE (runMessageLoopUntil ([&v] { return v.getSpeakerButtons().size() == 6; }, 5000));

        juce::StringArray labels;
        for (const auto& b : v.getSpeakerButtons())
            labels.add (b->getSpeaker().label);

        EXPECT_EQ (labels.joinIntoString (" "), "L30 R30 C LFE Ls110 Rs110");

        int visibleChildren = 0;
        for (auto* child : v.getChildren())
            visibleChildren += child->isVisible() ? 1 : 0;

        EXPECT_EQ (visibleChildren, 6); // the buttons; the Ambisonic normalisation's box stays hidden
        EXPECT_NE (v.getSpeakerButtons().front().get(), firstStereoButton);
    }

    TEST_F (SpeakerLayoutViewTest, AnAmbisonicSceneShowsTheVirtualSpeakersItIsDecodedToAndItsNormalisation)
    {
        struct Case { const char* layout; bool offersFuma; };

        for (const auto& c : { Case { "Ambisonics 3rd order (AmbiX)", false }, Case { "Ambisonics 1st order (AmbiX)", true } })
        {
            SCOPED_TRACE (c.layout);
            auto& v = makeView (c.layout, 399, 480);

            juce::StringArray labels;
            for (const auto& b : v.getSpeakerButtons())
            {
                labels.add (b->getSpeaker().label);
                bool clicks = true, childClicks = true;
                b->getInterceptsMouseClicks (clicks, childClicks);
                EXPECT_FALSE (clicks) << b->getSpeaker().label;
            }

            EXPECT_EQ (labels.joinIntoString (" "), "FL45 FR45 FC BL135 BR135 FLc22p5 FRc22p5 BC180 SiL90 SiR90 TpFL45 TpFR45 TpFC TpC "
                                                    "TpBL135 TpBR135 TpSiL90 TpSiR90 TpBC180 BtFC0 BtFL45 BtFR45");

            juce::ComboBox* box = nullptr;
            for (auto* child : v.getChildren())
                if (auto* found = dynamic_cast<juce::ComboBox*> (child))
                    box = found;

            ASSERT_NE (box, nullptr);
            EXPECT_TRUE (box->isVisible());
            EXPECT_EQ (box->getText(), "SN3D");
            EXPECT_EQ (box->isItemEnabled (3), c.offersFuma);

            box->setSelectedId (2, juce::sendNotificationSync);
            EXPECT_EQ (processor.getAmbisonicInput().getNormalisation(), AmbisonicNormalisation::n3d);

            processor.getAmbisonicInput().setNormalisation (AmbisonicNormalisation::sn3d);
            ASSERT_TRUE (runMessageLoopUntil ([box] { return box->getText() == "SN3D"; }, 2000));
        }
    }

    TEST (SpeakerUIHoverImage, BrightensByOnePointSevenCappedAtFullBrightness)
    {
        juce::Image icon (juce::Image::ARGB, 3, 1, true);
        icon.setPixelAt (0, 0, juce::Colour (0xff000000));
        icon.setPixelAt (1, 0, juce::Colour (0xff808080)); // brightness 128 / 255; times 1.7 is 217.6 / 255
        icon.setPixelAt (2, 0, juce::Colour (0xffc8c8c8)); // 200 * 1.7 = 340, capped at 255

        const auto hover = SpeakerUI::createHoverImage (icon);

        EXPECT_EQ (hover.getPixelAt (0, 0), juce::Colour (0xff000000));
        EXPECT_NEAR (hover.getPixelAt (1, 0).getRed(), 217.6, 1.0);
        EXPECT_EQ (hover.getPixelAt (1, 0).getRed(), hover.getPixelAt (1, 0).getBlue());
        EXPECT_EQ (hover.getPixelAt (2, 0), juce::Colour (0xffffffff));
        EXPECT_EQ (icon.getPixelAt (1, 0), juce::Colour (0xff808080)); // the icon itself is untouched
    }

} // namespace
} // namespace velnor::test

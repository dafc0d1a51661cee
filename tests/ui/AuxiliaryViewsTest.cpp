#include "UiTestSupport.h"

#include "ui/AboutView.h"
#include "ui/BackgroundImageView.h"
#include "ui/ModalView.h"

namespace velnor::test
{
namespace
{

    /** A white window for the views to sit in, so dimming and panels show as plain numbers. */
    struct WhiteWindow final : juce::Component
    {
        WhiteWindow() { setSize (826, 539); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    };

    TEST (BackgroundImageView, FollowsTheSkinPropertyAtOnce)
    {
        juce::ValueTree config ("ConfigState");
        config.setProperty ("isDark", false, nullptr);

        WhiteWindow window;
        BackgroundImageView background (config);
        window.addAndMakeVisible (background);
        background.setBounds (window.getLocalBounds());

        EXPECT_EQ (background.getSkinWidth(), 1652);
        EXPECT_EQ (background.getSkinHeight(), 1078);

        // The surround of the light skin is a pale grey, the dark skin's a dark blue-grey. The view
        // is drawn from its cache, so the dark picture appears only if the change repainted it.
        EXPECT_GT (pixelOf (window, 10, 520).getBrightness(), 0.7f);

        juce::ValueTree (config).setProperty ("isDark", true, nullptr); // from another handle, as a restore would
        EXPECT_LT (pixelOf (window, 10, 520).getBrightness(), 0.2f);
    }

    class ModalViewTest : public ::testing::Test
    {
    protected:
        ModalViewTest()
        {
            window.addChildComponent (modal);
            modal.setBounds (window.getLocalBounds());
            content.setSize (585, 427);
            modal.setContent (&content);
            modal.show();
        }

        WhiteWindow window;
        ModalView modal;
        juce::Component content;
    };

    TEST_F (ModalViewTest, DimsTheWindowAndCentresTheContentOnAPanel)
    {
        EXPECT_TRUE (modal.isVisible());
        // (826 / 2 - 585 / 2, 539 / 2 - 427 / 2) in whole pixels.
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (121, 56, 585, 427));

        // White under black at alpha 0x66 (0.4): 255 * (1 - 102 / 255) = 153.
        EXPECT_TRUE (coloursClose (pixelOf (window, 5, 5), juce::Colour (153, 153, 153)));
        EXPECT_TRUE (coloursClose (pixelOf (window, 121 + 290, 56 + 200), juce::Colour (0xffe5eaf0)));

        // The content takes its own clicks.
        EXPECT_EQ (modal.getComponentAt (content.getBounds().getCentre()), &content);
    }

    TEST_F (ModalViewTest, WithoutClosableOnlyTheContentCanDismissIt)
    {
        EXPECT_FALSE (modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        modal.mouseDown (makeMouseEvent (modal, {5.0f, 5.0f}));
        EXPECT_TRUE (modal.isVisible());

        content.setVisible (false);
        EXPECT_FALSE (modal.isVisible());
    }

    TEST_F (ModalViewTest, WhenClosableEscapeAndAClickOnTheDimmedAreaDismissIt)
    {
        modal.setClosable (true);
        EXPECT_TRUE (modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (modal.isVisible());

        modal.show();
        EXPECT_TRUE (modal.isVisible());
        EXPECT_FALSE (modal.keyPressed (juce::KeyPress ('a')));
        modal.mouseDown (makeMouseEvent (modal, {5.0f, 5.0f}));
        EXPECT_FALSE (modal.isVisible());
    }

    TEST (AboutView, TheCloseButtonHidesTheOverlay)
    {
        WhiteWindow window;
        ModalView modal;
        AboutView about;
        window.addChildComponent (modal);
        modal.setBounds (window.getLocalBounds());
        modal.setContent (&about);
        modal.show();
        ASSERT_TRUE (modal.isVisible());

        // The close button's design rectangle is (516, 27, 32, 32) in the 585 x 427 panel.
        auto& close = *findDescendant<juce::Button> (about, "Close");
        EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (516, 27, 32, 32));

        clickCentre (close);

        EXPECT_FALSE (about.isVisible());
        EXPECT_FALSE (modal.isVisible());
        EXPECT_EQ (modal.getContent(), &about); // stays until the editor replaces it
        modal.setContent (nullptr);
    }

    TEST (AboutView, CreditsNameTheSourcesAndTheTrademark)
    {
        const auto credits = AboutView::getCreditsText();

        for (const auto* expected :
             {"\xc2\xa9 2026 Velnor", "C. Pike and M. Romanov (CC BY-SA 4.0)", "B. Bernsch\xc3\xbctz (CC BY-SA 3.0)",
              "VST is a trademark of Steinberg Media Technologies GmbH", "Velnor audio team"})
            EXPECT_TRUE (credits.contains (juce::String (juce::CharPointer_UTF8 (expected)))) << expected;

        EXPECT_EQ (AboutView::getVersionText(), "Version 3.4.0");
    }

} // namespace
} // namespace velnor::test

#include "UiTestSupport.h"

#include "ui/TarnLookAndFeel.h"

#include <set>

namespace velnor::test
{
namespace
{

    struct RenderedColours
    {
        bool has (juce::Colour colour) const { return colours.count (colour.getARGB()) > 0; }
        std::set<juce::uint32> colours;
    };

    RenderedColours coloursIn (const juce::Image& image)
    {
        RenderedColours result;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                result.colours.insert (image.getPixelAt (x, y).getARGB());

        return result;
    }

    TEST (TarnLookAndFeel, LabelFontIsTheLabelHeightTimesOnePointZeroFiveThreeTruncated)
    {
        // 40 * 0.84210527 * 1.1 = 37.05 and 16 * 0.84210527 * 1.1 = 14.82.
        EXPECT_EQ (TarnLookAndFeel::labelFontHeight (40), 37);
        EXPECT_EQ (TarnLookAndFeel::labelFontHeight (16), 14);
        EXPECT_EQ (TarnLookAndFeel::labelFontHeight (20), 18);
    }

    TEST (TarnLookAndFeel, TheFirstTagInTheNameChoosesTheTextColour)
    {
        TarnLookAndFeel lookAndFeel;

        struct Case
        {
            const char* name;
            juce::uint32 expected;
        };

        const Case cases[] = {
            {"Caption@title@indicator", 0xff222222}, // "@title" wins over "@indicator"
            {"Caption@indicator@control", 0xffff9898},
            {"Caption@control", 0xff9ba6af},
            {"Caption", 0xff726a72}, // the look and feel's label colour
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            juce::Label label (c.name, "MMMM");
            label.setLookAndFeel (&lookAndFeel);
            label.setSize (160, 40);

            const auto rendered = coloursIn (label.createComponentSnapshot (label.getLocalBounds()));

            for (const auto& other : cases)
                EXPECT_EQ (rendered.has (juce::Colour (other.expected)), other.expected == c.expected) << other.name;

            label.setLookAndFeel (nullptr);
        }
    }

    TEST (TarnLookAndFeel, ADisabledTextButtonIsGreyAndNeverShowsHoverOrPress)
    {
        TarnLookAndFeel lookAndFeel;
        juce::TextButton button ("OK");
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 120, 40);
        button.setEnabled (false);

        juce::Image image (juce::Image::ARGB, 120, 40, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, true, true);
            lookAndFeel.drawButtonText (g, button, true, true);
        }

        // The 2-pixel outline runs along the area inset by 2, so it covers x = 1 and 2 fully.
        EXPECT_EQ (image.getPixelAt (2, 20), juce::Colour (0xff7c7c7c));
        // Inside the pill, away from the text, nothing is filled: no hover or press shading.
        EXPECT_EQ (image.getPixelAt (12, 20).getAlpha(), 0);
        EXPECT_TRUE (coloursIn (image).has (juce::Colour (0xff7c7c7c)));
        EXPECT_FALSE (coloursIn (image).has (juce::Colour (0xff222222)));

        button.setLookAndFeel (nullptr);
    }

    TEST (TarnLookAndFeel, AlertButtonsReturnTheirPositionAndHaveNoShortcuts)
    {
        // An alert window sizes itself to the screen it would appear on.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under Xvfb)";

        prepareDisplayForWindows();

        TarnLookAndFeel lookAndFeel;
        const juce::StringArray labels{"One", "Two", "Three"};

        for (int numButtons = 0; numButtons <= 3; ++numButtons)
        {
            SCOPED_TRACE (juce::String (numButtons) + " buttons");
            std::unique_ptr<juce::AlertWindow> window (
                lookAndFeel.createAlertWindow ("Title", "Message", labels[0], labels[1], labels[2],
                                               juce::MessageBoxIconType::NoIcon, numButtons, nullptr));

            ASSERT_NE (dynamic_cast<TarnAlertWindow*> (window.get()), nullptr);
            ASSERT_EQ (window->getNumButtons(), numButtons);
            EXPECT_FALSE (window->isOpaque());
            EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xffe5eaf0));
            EXPECT_EQ (window->findColour (juce::AlertWindow::textColourId), juce::Colour (0xff222222));

            for (int i = 0; i < numButtons; ++i)
            {
                auto* button = findDescendant<juce::TextButton> (*window, labels[i]);
                ASSERT_NE (button, nullptr);

                // The command a button triggers is the value the window's modal state ends with.
                EXPECT_EQ (button->getCommandID(), i);
                EXPECT_FALSE (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
                EXPECT_FALSE (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
            }
        }
    }

} // namespace
} // namespace velnor::test

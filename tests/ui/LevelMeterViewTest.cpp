#include "UiTestSupport.h"

#include "metering/IOLevelProviderInterface.h"
#include "ui/LevelMeterView.h"

namespace velnor::test
{
namespace
{

    struct FakeLevels final : IOLevelProviderInterface
    {
        void getInputLevels (juce::Array<float>& levels) override { levels = input; }
        void getOutputLevels (juce::Array<float>& levels) override { levels = output; }
        void getInputMeterLevels (juce::Array<float>& levels) override { levels = input; }
        void getOutputMeterLevels (juce::Array<float>& levels) override { levels = output; }

        juce::Array<float> input, output;
    };

    // Two channels in a 20 x 296 meter: bars 9 pixels wide with a 1-pixel gap (x 0..9 and 10..19),
    // lamps in the top 5 rows, bars from y = 8 over h = 288 pixels, so 4 pixels per dB.
    class LevelMeterViewTest : public ::testing::Test
    {
    protected:
        LevelMeterViewTest() { meter.setSize (20, 296); }

        juce::Colour pixel (int x, int y) { return pixelOf (meter, x, y); }

        /** The first row from the top in which the bar at this x is lit. */
        int barTop (int x)
        {
            const auto image = meter.createComponentSnapshot (meter.getLocalBounds());

            for (int y = LevelMeterView::reservedTop; y < meter.getHeight(); ++y)
                if (!coloursClose (image.getPixelAt (x, y), juce::Colour (0xff2d2d2d), 0))
                    return y;

            return meter.getHeight();
        }

        FakeLevels levels;
        LevelMeterView meter{levels, LevelMeterView::input};
    };

    TEST_F (LevelMeterViewTest, BarsJumpToAPeakAndFallSeventyTwoDecibelsPerSecond)
    {
        levels.input = {1.0f, 0.0f};
        EXPECT_TRUE (meter.update (0.0));
        EXPECT_EQ (barTop (4), 8);    // 0 dBFS: full
        EXPECT_EQ (barTop (14), 296); // silence: empty

        levels.input = {0.0f, 0.0f};

        struct Step
        {
            double seconds;
            int expectedTop; // 8 + 4 pixels per dB below 0 dBFS
        };

        for (const auto& step : {Step{0.5, 8 + 144}, Step{0.25, 8 + 216}, Step{1.0, 296}})
        {
            EXPECT_TRUE (meter.update (step.seconds));
            EXPECT_EQ (barTop (4), step.expectedTop);
        }

        // Settled: further silent polls change nothing and so repaint nothing.
        EXPECT_FALSE (meter.update (1.0 / 30.0));

        // A level between polls is caught at once, whatever the fall: -12 dBFS is 48 pixels down.
        levels.input = {juce::Decibels::decibelsToGain (-12.0f), 0.0f};
        meter.update (1.0);
        EXPECT_EQ (barTop (4), 8 + 48);
    }

    TEST_F (LevelMeterViewTest, ClipLampsLatchUntilClicked)
    {
        const juce::Colour lit (0xffd07965), idle (0xff2d2d2d);

        levels.input = {1.0f, 0.5f};
        meter.update (0.0);
        EXPECT_TRUE (coloursClose (pixel (4, 2), lit));
        EXPECT_TRUE (coloursClose (pixel (14, 2), idle, 0));

        levels.input = {0.0f, 0.0f};
        meter.update (2.0);
        EXPECT_TRUE (coloursClose (pixel (4, 2), lit)); // still lit after the bar has fallen

        meter.mouseDown (makeMouseEvent (meter, {4.0f, 100.0f}));
        EXPECT_TRUE (coloursClose (pixel (4, 2), idle, 0));
    }

    TEST_F (LevelMeterViewTest, LevelsAboveFullScaleUseTheHotGradient)
    {
        // The gradients run from y = 0 to y = h (288); the bottom rows show their end colours.
        struct Case
        {
            float linear;
            juce::uint32 top, bottom;
        };

        for (const auto& c : {Case{1.0f, 0xff31d5e1, 0xff24a3bf}, Case{2.0f, 0xffd06765, 0xfff2816f}})
        {
            levels.input = {c.linear, 0.0f};
            meter.update (0.0);
            EXPECT_EQ (barTop (4), 8);
            EXPECT_TRUE (coloursClose (pixel (4, 295), juce::Colour (c.bottom)))
                << pixel (4, 295).toDisplayString (true);
            // At y = 8 the gradient has moved 8 / 288 of the way from its top colour.
            EXPECT_TRUE (coloursClose (
                pixel (4, 8), juce::Colour (c.top).interpolatedWith (juce::Colour (c.bottom), 8.5f / 288.0f), 3))
                << pixel (4, 8).toDisplayString (true);
        }
    }

    TEST (LevelMeterBarLayout, BarsShareTheWidthWithGapsWhenThereIsRoom)
    {
        struct Case
        {
            double width;
            double barWidth, gap;
            int bars;
        };

        const Case cases[] = {
            {56.0, (56.0 - 24.0) / 24.0, 1.0, 24}, // editor at full size
            {28.0, 28.0 / 24.0, 0.0, 24},          // editor at its smallest: 28 < 2 * 24
            {48.0, 1.0, 1.0, 24},
            {20.0, 20.0, 0.0, 1}, // under a pixel per channel: one bar
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.width);
            const auto layout = LevelMeterView::computeBarLayout (c.width, 24);
            EXPECT_DOUBLE_EQ (layout.barWidth, c.barWidth);
            EXPECT_DOUBLE_EQ (layout.gap, c.gap);
            EXPECT_EQ (layout.numBars, c.bars);
        }
    }

    TEST (LevelMeterView, ANarrowMeterShowsTheLoudestChannel)
    {
        FakeLevels levels;
        levels.input.insertMultiple (0, 0.0f, 24);
        levels.input.set (17, juce::Decibels::decibelsToGain (-36.0f));

        LevelMeterView meter (levels, LevelMeterView::input);
        meter.setSize (20, 296);
        meter.update (0.0);

        const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
        EXPECT_TRUE (coloursClose (image.getPixelAt (10, 150), juce::Colour (0xff2d2d2d), 0));
        EXPECT_FALSE (coloursClose (image.getPixelAt (10, 154), juce::Colour (0xff2d2d2d), 0));
    }

} // namespace
} // namespace velnor::test

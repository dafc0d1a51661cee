#include "UiTestSupport.h"

#include "ui/PluginEditor.h"

namespace velnor::test
{
namespace
{

    class PluginEditorTest : public ProcessorTest
    {
    protected:
        PluginEditorTest() { editor->setVisible (true); }

        template <typename ComponentType> ComponentType& child (int index = 0)
        {
            for (auto* c : editor->getChildren())
                if (auto* match = dynamic_cast<ComponentType*> (c))
                    if (index-- == 0)
                        return *match;

            throw std::runtime_error ("missing child");
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor{processor.createEditor()};
    };

    TEST_F (PluginEditorTest, OpensAtHalfTheSkinSizeAndKeepsItsAspectRatio)
    {
        EXPECT_EQ (editor->getWidth(), 826);
        EXPECT_EQ (editor->getHeight(), 539);

        auto& constrainer = *editor->getConstrainer();
        EXPECT_EQ (constrainer.getMinimumWidth(), 826);
        EXPECT_EQ (constrainer.getMinimumHeight(), 539);
        EXPECT_DOUBLE_EQ (constrainer.getFixedAspectRatio(), 1652.0 / 1078.0);
        EXPECT_TRUE (editor->isResizable());
    }

    TEST_F (PluginEditorTest, LaysTheChildrenOutFromTheSkinDesign)
    {
        struct Expected
        {
            juce::Component* component;
            juce::Rectangle<int> design; // in pixels of the 1652 x 1078 skin
            juce::Rectangle<int> atMinimumSize;
        };

        const Expected expected[] = {
            {&child<SpeakerLayoutView>(), {400, 84, 798, 960}, {200, 42, 399, 480}},
            {&child<TarnSlider>(), {1312, 250, 124, 634}, {656, 125, 62, 317}},
            {&child<LevelMeterView> (0), {174, 274, 56, 574}, {87, 137, 28, 287}},
            {&child<LevelMeterView> (1), {1450, 274, 56, 574}, {725, 137, 28, 287}},
            {&child<ControlView>(), {420, 900, 754, 124}, {210, 450, 377, 62}},
            {&child<DraggableLabelView>(), {1340, 892, 180, 40}, {670, 446, 90, 20}},
            {&child<LayoutList>(), {106, 892, 196, 44}, {53, 446, 98, 22}},
        };

        for (const auto& e : expected)
            EXPECT_EQ (e.component->getBounds(), e.atMinimumSize) << typeid (*e.component).name();

        EXPECT_EQ (child<TarnSlider>().getStripWidth(), 24);
        EXPECT_EQ (child<ModalView>().getBounds(), editor->getLocalBounds());

        editor->setSize (1652, 1078);

        for (const auto& e : expected)
            EXPECT_EQ (e.component->getBounds(), e.design) << typeid (*e.component).name();

        EXPECT_EQ (child<TarnSlider>().getStripWidth(), 48);
        EXPECT_EQ (child<BackgroundImageView>().getBounds(), editor->getLocalBounds());
    }

    TEST_F (PluginEditorTest, TheInfoButtonShowsTheAboutPanelUntilItIsClosed)
    {
        auto& modal = child<ModalView>();
        auto& controls = child<ControlView>();
        EXPECT_FALSE (modal.isVisible());

        clickCentre (*findDescendant<juce::Button> (controls, "Info"));

        ASSERT_TRUE (modal.isVisible());
        auto* about = dynamic_cast<AboutView*> (modal.getContent());
        ASSERT_NE (about, nullptr);
        EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (121, 56, 585, 427));

        // The overlay is above the control view, so the control view takes no clicks now.
        const auto controlCentre = controls.getBounds().getCentre();
        const auto* hit = editor->getComponentAt (controlCentre);
        EXPECT_TRUE (hit == &modal || modal.isParentOf (hit));

        clickCentre (*findDescendant<juce::Button> (*about, "Close"));
        EXPECT_FALSE (modal.isVisible());
    }

    TEST_F (PluginEditorTest, TheSkinSwitchChangesTheStoredSkinAndTheBackground)
    {
        const auto surround = [this] { return pixelOf (*editor, 10, 520).getBrightness(); };
        EXPECT_GT (surround(), 0.7f);

        auto& skin = *findDescendant<juce::Button> (child<ControlView>(), "Skin");
        clickCentre (skin, {}, true);

        EXPECT_TRUE ((bool) processor.getConfigState()["isDark"]);
        EXPECT_LT (surround(), 0.2f);
    }

    TEST_F (PluginEditorTest, TheGainReadOutUsesTheIndicatorStyle)
    {
        auto& readOut = child<DraggableLabelView>();
        EXPECT_EQ (readOut.label.getName(), "GainVolumeLabel@indicator");
        EXPECT_EQ (readOut.label.getText(), "0.0 dB");
    }

    TEST_F (PluginEditorTest, ARendererThatCannotBeBuiltIsShownOverTheSpeakersUntilOneIs)
    {
        auto& status = child<RendererStatusView>();
        EXPECT_FALSE (status.isVisible());
        EXPECT_EQ (status.getBounds(), juce::Rectangle<int> (210, 50, 379, 38));

        // No renderer runs at half a hertz.
        processor.prepareToPlay (0.5, 256);
        status.refresh();
        EXPECT_TRUE (status.isVisible());
        EXPECT_EQ (status.getMessage(), "The renderer for \"Stereo\" at 0.500 Hz could not be built: "
                                        "The renderer cannot run at a sample rate of 0.500000 Hz.");

        processor.prepareToPlay (48000.0, 256);
        status.refresh();
        EXPECT_FALSE (status.isVisible());
    }

} // namespace
} // namespace velnor::test

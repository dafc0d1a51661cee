#include "UiTestSupport.h"

#include "session/ConfigProperties.h"
#include "core/PluginProcessor.h"
#include "parameters/ParameterIDs.h"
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

    TEST_F (PluginEditorTest, TheHeadButtonOpensATrackingPanelThatSetsUpTheSessionAndClosesLikeADialog)
    {
        auto& button = child<HeadTrackingButton>();
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (566, 51, 24, 24));
        EXPECT_FALSE (button.isShowingTracking());

        auto& modal = child<ModalView>();
        clickCentre (button);
        ASSERT_TRUE (modal.isVisible());
        auto* panel = dynamic_cast<HeadTrackingView*> (modal.getContent());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (121, 56, 585, 427));
        EXPECT_TRUE (panel->getStatusText().startsWith ("Off."));

        // The inputs on their own page. Ports the trackers can have; then anything that is not a
        // port leaves them as they were.
        clickCentre (panel->getPageButton (HeadTrackingView::Page::inputs));
        ASSERT_EQ (panel->getPage(), HeadTrackingView::Page::inputs);
        EXPECT_TRUE (panel->getPortEditor().isVisible());
        EXPECT_FALSE (panel->getTrackingSwitch().isVisible());

        auto& session = processor.getHeadTrackingSession();
        auto& port = panel->getPortEditor();
        auto& opentrackPort = panel->getOpentrackPortEditor();
        int freePort = 0;
        parameters().setBoolValue (ParameterIDs::headTracking, true);

        for (int candidate = 47900; candidate < 48000 && freePort == 0; ++candidate)
        {
            port.setText (juce::String (candidate));
            port.onReturnKey();
            opentrackPort.setText (juce::String (candidate + 1000));
            opentrackPort.onReturnKey();
            session.update();

            if (session.getTracker().getStatus() == UdpListener::Status::listening
                && session.getOpentrack().getStatus() == UdpListener::Status::listening)
                freePort = candidate;
        }

        ASSERT_NE (freePort, 0);
        EXPECT_EQ ((int) processor.getConfigState()[ConfigProperties::oscPort], freePort);
        EXPECT_EQ ((int) processor.getConfigState()[ConfigProperties::opentrackPort], freePort + 1000);
        panel->refresh();
        const auto listening = "Listening: OSC 127.0.0.1:" + juce::String (freePort) + ", opentrack 127.0.0.1:" + juce::String (freePort + 1000)
                               + ", host MIDI";
        EXPECT_EQ (panel->getListeningText(), listening + ".");
        EXPECT_EQ (panel->getStatusText(), listening + ". No tracker yet.");

        // Open to the network and back, as the session keeps it.
        clickCentre (panel->getNetworkSwitch());
        EXPECT_TRUE ((bool) processor.getConfigState()[ConfigProperties::listenOnNetwork]);
        session.update();
        panel->refresh();
        EXPECT_EQ (panel->getListeningText(), "Listening: OSC all interfaces, port " + juce::String (freePort)
                                                  + ", opentrack all interfaces, port " + juce::String (freePort + 1000) + ", host MIDI.");
        clickCentre (panel->getNetworkSwitch());
        EXPECT_FALSE ((bool) processor.getConfigState()[ConfigProperties::listenOnNetwork]);
        button.refresh();
        EXPECT_TRUE (button.isShowingTracking());
        EXPECT_FALSE (button.isShowingReceiving());

        for (const auto* notAPort : { "0", "70000", "" })
        {
            port.setText (notAPort);
            port.onReturnKey();
            EXPECT_EQ (port.getText(), juce::String (freePort)) << notAPort;
        }

        // The addresses, the controllers and the recentre trigger, kept by the session.
        EXPECT_FALSE (panel->getPrefixEditor().isEnabled());
        panel->getPresetBox().setSelectedItemIndex (1, juce::sendNotificationSync);
        panel->refresh();
        EXPECT_TRUE (panel->getPrefixEditor().isEnabled());
        panel->getPrefixEditor().setText ("no slash");
        panel->getPrefixEditor().onReturnKey();
        EXPECT_EQ (processor.getConfigState()[ConfigProperties::oscPrefix].toString(), "");
        panel->getPrefixEditor().setText ("/SceneRotator");
        panel->getPrefixEditor().onReturnKey();
        EXPECT_EQ (processor.getConfigState()[ConfigProperties::oscPrefix].toString(), "/SceneRotator");
        EXPECT_EQ ((int) processor.getConfigState()[ConfigProperties::oscPreset], 1);

        panel->getControllerBox().setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_EQ ((int) processor.getConfigState()[ConfigProperties::midiControllers], 1);
        panel->getRecentreTriggerBox().setSelectedItemIndex (2, juce::sendNotificationSync);
        panel->getRecentreNumberEditor().setText ("200");
        panel->getRecentreNumberEditor().onReturnKey();
        EXPECT_EQ ((int) processor.getConfigState()[ConfigProperties::recentreMidiNumber], 0) << "no controller 200";
        panel->getRecentreNumberEditor().setText ("20");
        panel->getRecentreNumberEditor().onReturnKey();
        EXPECT_EQ ((int) processor.getConfigState()[ConfigProperties::recentreMidiKind], 2);
        EXPECT_EQ ((int) processor.getConfigState()[ConfigProperties::recentreMidiNumber], 20);
        EXPECT_EQ (panel->getMidiDeviceBox().getItemText (0), "None");

        // Back on the head page: flips, the drift pull and the smoothing.
        clickCentre (panel->getPageButton (HeadTrackingView::Page::head));
        EXPECT_TRUE (panel->getTrackingSwitch().isVisible());
        clickCentre (panel->getFlipSwitch (1));
        EXPECT_FALSE ((bool) processor.getConfigState()[ConfigProperties::flipYaw]);
        EXPECT_TRUE ((bool) processor.getConfigState()[ConfigProperties::flipPitch]);
        panel->getDriftPullBox().setSelectedItemIndex (2, juce::sendNotificationSync);
        EXPECT_EQ ((double) processor.getConfigState()[ConfigProperties::driftPull], HeadTrackingControls::driftPullChoices[2]);
        panel->getSmoothingBox().setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_EQ ((double) processor.getConfigState()[ConfigProperties::smoothing], 5.0);

        parameters().setValue (ParameterIDs::headYaw, -45.0f);
        panel->refresh();
        EXPECT_EQ (panel->getOrientationText(), juce::String (juce::CharPointer_UTF8 ("Yaw -45.0\xc2\xb0   Pitch 0.0\xc2\xb0   Roll 0.0\xc2\xb0")));

        // R recentres from anywhere in the window; other keys go on to the host.
        processor.getHeadTracking().setTrackerOrientation (TrackerInput::osc, Rotation::fromYawPitchRoll (30.0, 0.0, 0.0),
                                                           juce::Time::getMillisecondCounter());
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        processor.prepareToPlay (48000.0, 64);
        processor.processBlock (block, midi);
        EXPECT_NEAR (processor.getHeadTracking().getRenderedOrientation().degreesTo ({}), 30.0, 0.01);
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('r')));
        processor.processBlock (block, midi);
        EXPECT_LT (processor.getHeadTracking().getRenderedOrientation().degreesTo ({}), 0.01);
        EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q')));


        // A settings panel, unlike the about panel: Escape closes it.
        EXPECT_TRUE (modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (modal.isVisible());
    }

    TEST_F (PluginEditorTest, TheTrackingPanelShowsTheHeadRelatedSetAndWhatWentWrongWithAFile)
    {
        clickCentre (child<HeadTrackingButton>());
        auto* panel = dynamic_cast<HeadTrackingView*> (child<ModalView>().getContent());
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->getSetText().startsWith ("The built-in set")) << panel->getSetText();
        EXPECT_FALSE (panel->getBuiltInSetButton().isEnabled());

        auto& sets = processor.getPersonalSets();
        const auto wait = [&]
        {
            EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! sets.isLoading(); }, 20000));
            panel->refresh();
        };

        sets.choose (juce::File (TARNWELL_FALLBACK_SOFA));
        panel->refresh();
        EXPECT_TRUE (panel->getSetText().startsWith ("Reading")) << panel->getSetText();
        wait();
        EXPECT_TRUE (panel->getSetText().startsWith ("MIT_KEMAR_normal_pinna.sofa: 710 directions, 512 taps at 44100 Hz; sparse"))
            << panel->getSetText();
        EXPECT_TRUE (panel->getBuiltInSetButton().isEnabled());

        const auto text = juce::File::createTempFile ("notes.sofa");
        text.replaceWithText ("not a set");
        sets.choose (text);
        wait();
        EXPECT_TRUE (panel->getSetText().contains ("is not a SOFA file")) << panel->getSetText();
        EXPECT_NE (sets.getSet(), nullptr);
        text.deleteFile();

        clickCentre (panel->getBuiltInSetButton());
        EXPECT_EQ (sets.getSet(), nullptr);
        EXPECT_TRUE (panel->getSetText().startsWith ("The built-in set")) << panel->getSetText();
    }

    TEST_F (PluginEditorTest, TheHeadphonesButtonOpensAPanelThatChoosesShowsAndRefusesCorrections)
    {
        auto& button = child<HeadphonesButton>();
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (537, 51, 24, 24));
        EXPECT_FALSE (button.isShowingCorrection());

        auto& modal = child<ModalView>();
        clickCentre (button);
        ASSERT_TRUE (modal.isVisible());
        auto* panel = dynamic_cast<HeadphonesView*> (modal.getContent());
        ASSERT_NE (panel, nullptr);

        // Inside today's window, at its smallest.
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (121, 56, 585, 427));
        EXPECT_TRUE (editor->getLocalBounds().contains (panel->getBounds()));
        EXPECT_EQ (panel->getNameText(), "None");
        EXPECT_FALSE (panel->getNoneButton().isEnabled());
        EXPECT_TRUE (panel->getSwitch().getToggleState());

        const juce::TemporaryFile scratch (".txt");
        const auto file = scratch.getFile().getSiblingFile ("HD 600 ParametricEQ.txt");
        file.replaceWithText ("Preamp: -6.2 dB\nFilter 1: ON PK Fc 105 Hz Gain -2.3 dB Q 0.70\n"
                              "Filter 2: ON HSC Fc 8000 Hz Gain 9 dB Q 0.7\n");
        panel->choose (file);
        EXPECT_EQ (panel->getNameText(), "HD 600 ParametricEQ.txt");
        EXPECT_EQ (panel->getDetailText(), juce::String (juce::CharPointer_UTF8 ("2 filters, preamp \xe2\x88\x92" "6.2 dB")));
        EXPECT_FALSE (panel->isShowingWarning());
        EXPECT_TRUE (panel->getNoneButton().isEnabled());
        button.refresh();
        EXPECT_TRUE (button.isShowingCorrection());

        // The plot: -6.2 dB well below the filters, about +2.8 dB at the top, wide enough for both.
        const auto& curves = panel->getPlot().getCurvesDb();
        EXPECT_NEAR (curves[0].front(), -6.2, 0.3);
        EXPECT_NEAR (curves[1].back(), -6.2 + 9.0, 0.3);
        EXPECT_EQ (panel->getPlot().getRangeDb(), 12.0);

        // A bad file: its line and reason in the warning colour, the correction kept.
        const auto bad = scratch.getFile().getSiblingFile ("bad.txt");
        bad.replaceWithText ("Preamp: -1 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB\n");
        panel->choose (bad);
        EXPECT_TRUE (panel->isShowingWarning());
        EXPECT_TRUE (panel->getDetailText().startsWith ("bad.txt: line 2: PK filters need a Q")) << panel->getDetailText();
        EXPECT_EQ (processor.getHeadphoneEq().getCorrection()->getName(), "HD 600 ParametricEQ.txt");

        clickCentre (panel->getSwitch());
        EXPECT_FALSE (parameters().getBoolValue (ParameterIDs::headphoneEq));
        button.refresh();
        EXPECT_FALSE (button.isShowingCorrection());

        clickCentre (panel->getNoneButton());
        EXPECT_EQ (processor.getHeadphoneEq().getCorrection(), nullptr);
        EXPECT_EQ (panel->getNameText(), "None");
        EXPECT_FALSE (panel->isShowingWarning());
        file.deleteFile();
        bad.deleteFile();
    }

    TEST_F (PluginEditorTest, TheRoomButtonOpensAPanelThatSetsTheAmountAndChoosesAndRefusesRooms)
    {
        auto& button = child<RoomButton>();
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (508, 51, 24, 24));
        EXPECT_FALSE (button.isShowingOwnRoom());

        auto& modal = child<ModalView>();
        clickCentre (button);
        ASSERT_TRUE (modal.isVisible());
        auto* panel = dynamic_cast<RoomView*> (modal.getContent());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (121, 56, 585, 427));
        EXPECT_TRUE (panel->getNameText().startsWith ("Built-in")) << panel->getNameText();
        EXPECT_FALSE (panel->getBuiltInButton().isEnabled());
        EXPECT_TRUE (panel->getPlot().getDecayDb().empty());

        // The amount is the host parameter.
        panel->getAmountSlider().setValue (40.0, juce::sendNotificationSync);
        EXPECT_NEAR (parameters().getValue (ParameterIDs::room), 40.0f, 0.5f);
        parameters().setValue (ParameterIDs::room, 100.0f);
        EXPECT_NEAR (panel->getAmountSlider().getValue(), 100.0, 0.5);

        auto& room = processor.getOwnRoom();
        const auto wait = [&]
        {
            EXPECT_TRUE (test::runMessageLoopUntil ([&] { return ! room.isLoading(); }, 20000));
            panel->refresh();
        };

        // A folder of the library's own front pair, by direction: the others completed from it.
        const ScratchFolder scratch ("tarnwell-room-panel");
        const auto folder = scratch.folder.getChildFile ("front pair");
        folder.createDirectory();
        for (const auto& [measured, name] : { std::pair { "M+030", "az+030_el+00.wav" }, std::pair { "M-030", "az-030_el+00.wav" } })
            ASSERT_TRUE (juce::File (TARNWELL_DATA_DIR).getChildFile (juce::String ("bbcrd-brirs/BBCRD_LR_") + measured + ".wav")
                             .copyFileTo (folder.getChildFile (name)));

        panel->choose (folder);
        EXPECT_TRUE (panel->getDetailText().startsWith ("Reading")) << panel->getDetailText();
        wait();
        EXPECT_EQ (panel->getNameText(), "front pair");
        EXPECT_TRUE (panel->getDetailText().startsWith ("front pair: 2 responses (WAV files, 48000 Hz)")) << panel->getDetailText();
        EXPECT_EQ (panel->getSpeakersText(), "Measured: L30 R30");
        EXPECT_TRUE (panel->getReverberationText().startsWith ("T30: 63 Hz ")) << panel->getReverberationText();
        EXPECT_FALSE (panel->getPlot().getDecayDb().empty());
        EXPECT_TRUE (panel->getBuiltInButton().isEnabled());
        button.refresh();
        EXPECT_TRUE (button.isShowingOwnRoom());

        // A file that is no room: the reason in the warning colour, the room kept.
        const auto bad = scratch.folder.getChildFile ("notes.sofa");
        bad.replaceWithText ("not a room");
        panel->choose (bad);
        wait();
        EXPECT_TRUE (panel->isShowingWarning());
        EXPECT_TRUE (panel->getDetailText().contains ("is not a SOFA file")) << panel->getDetailText();
        EXPECT_EQ (room.getRoom()->getName(), "front pair");

        clickCentre (panel->getBuiltInButton());
        EXPECT_EQ (room.getRoom(), nullptr);
        EXPECT_TRUE (panel->getNameText().startsWith ("Built-in"));
        EXPECT_FALSE (panel->isShowingWarning());
    }

    TEST_F (PluginEditorTest, TheDiagramTurnsTheListenersHeadTheWayTheRendererDoes)
    {
        auto& head = child<HeadOrientationView>();
        EXPECT_EQ (head.getBounds(), child<SpeakerLayoutView>().getBounds());
        head.refresh();
        EXPECT_FALSE (head.isVisible());

        // Beside the listener, level with it, a fifth of the diagram's height away: no speaker
        // of the stereo layout is there.
        const auto listener = head.getBounds().getCentre()
                              - juce::Point<int> (0, juce::roundToInt (head.getHeight() * SpeakerLayoutView::listenerOffset
                                                                       / SpeakerLayoutView::diagramHeight));
        const auto side = juce::roundToInt (head.getHeight() * 0.2f);
        const auto brightness = [&] (int dx) { return pixelOf (*editor, listener.x + dx, listener.y).getPerceivedBrightness(); };
        const auto leftBefore = brightness (-side), rightBefore = brightness (side);

        // Yaw is to the left: the head and its cone face the left-hand side of the diagram.
        parameters().setBoolValue (ParameterIDs::headTracking, true);
        parameters().setValue (ParameterIDs::headYaw, 90.0f);
        head.refresh();
        ASSERT_TRUE (head.isVisible());
        EXPECT_NEAR (*head.getShownYaw(), 90.0, 1.0e-3);
        EXPECT_GT (brightness (-side) - leftBefore, 0.02f);
        EXPECT_NEAR (brightness (side), rightBefore, 0.005f);

        parameters().setValue (ParameterIDs::headYaw, -90.0f);
        head.refresh();
        EXPECT_NEAR (brightness (-side), leftBefore, 0.005f);
        EXPECT_GT (brightness (side) - rightBefore, 0.02f);

        parameters().setBoolValue (ParameterIDs::headTracking, false);
        head.refresh();
        EXPECT_FALSE (head.isVisible());
    }

} // namespace
} // namespace velnor::test

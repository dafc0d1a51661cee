#include "RoomView.h"

#include "HeadTrackingIndicators.h"
#include "HeadphonesView.h"
#include "dsp/BinauralRenderer.h"
#include "parameters/ParameterIDs.h"

#include <cmath>

namespace velnor
{

namespace roomDesign
{
    // Design pixels of the panel, on the head-tracking panel's grid.
    const juce::Rectangle<float> titleArea{40.0f, 30.0f, 400.0f, 36.0f};
    const juce::Rectangle<float> closeButtonArea{516.0f, 27.0f, 32.0f, 32.0f};
    const juce::Rectangle<float> amountLabelArea{40.0f, 84.0f, 200.0f, 30.0f};
    const juce::Rectangle<float> amountArea{232.0f, 86.0f, 310.0f, 28.0f};
    const juce::Rectangle<float> roomLabelArea{40.0f, 126.0f, 250.0f, 30.0f};
    const juce::Rectangle<float> builtInArea{312.0f, 124.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> chooseArea{432.0f, 124.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> nameArea{40.0f, 164.0f, 502.0f, 20.0f};
    const juce::Rectangle<float> detailArea{40.0f, 184.0f, 502.0f, 20.0f};
    const juce::Rectangle<float> speakersArea{40.0f, 204.0f, 502.0f, 34.0f};
    const juce::Rectangle<float> reverberationArea{40.0f, 238.0f, 502.0f, 18.0f};
    const juce::Rectangle<float> plotArea{40.0f, 258.0f, 502.0f, 128.0f};
    const juce::Rectangle<float> hintArea{40.0f, 390.0f, 502.0f, 30.0f};

    constexpr float titleHeight = 24.0f, textHeight = 15.0f, smallTextHeight = 12.0f;

    /** A room seen from above: its walls, and two loudspeakers in the front corners. */
    juce::Path room (juce::Rectangle<float> box)
    {
        juce::Path path;
        const auto w = box.getWidth();
        path.addRoundedRectangle (box, w * 0.08f);
        juce::Path walls;
        juce::PathStrokeType (w * 0.09f).createStrokedPath (walls, path);

        for (const auto x : { box.getX() + w * 0.2f, box.getRight() - w * 0.42f })
            walls.addRoundedRectangle (x, box.getY() + w * 0.2f, w * 0.22f, w * 0.22f, w * 0.04f);

        walls.addEllipse (box.getCentreX() - w * 0.1f, box.getBottom() - w * 0.38f, w * 0.2f, w * 0.2f);
        return walls;
    }
} // namespace roomDesign

//==============================================================================
RoomButton::RoomButton (std::function<bool()> ownRoom)
    : PanelButton ("Room", std::move (ownRoom), roomDesign::room, 0.27f)
{
}

//==============================================================================
RoomDecayPlot::RoomDecayPlot()
{
    setInterceptsMouseClicks (false, false);
}

void RoomDecayPlot::show (std::shared_ptr<const OwnRoom> room)
{
    const auto digest = room != nullptr ? room->getDigest() : juce::String();

    if (digest == shownDigest && (room == nullptr) == decayDb.empty())
        return;

    shownDigest = digest;
    decayDb.clear();
    caption.clear();

    if (room != nullptr)
    {
        const auto& prepared = room->getPrepared();
        decayDb = prepared.decayDb;
        stepSeconds = prepared.decayStepSeconds;
        caption = "Energy decay: " + juce::String::fromUTF8 (prepared.decayOf.c_str());

        // The time shown: where the decay reaches the floor, in whole tenths of a second.
        auto end = decayDb.size();
        for (size_t i = 0; i < decayDb.size(); ++i)
            if (decayDb[i] <= floorDb)
            {
                end = i;
                break;
            }

        shownSeconds = juce::jlimit (0.1, 1.0, std::ceil ((double) end * stepSeconds * 10.0) / 10.0);
    }

    repaint();
}

void RoomDecayPlot::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto labelHeight = juce::jmax (9.0f, bounds.getHeight() * 0.1f);
    const auto labelWidth = labelHeight * 3.2f;
    const auto area = bounds.withTrimmedLeft (labelWidth).withTrimmedRight (labelWidth * 0.4f)
                          .withTrimmedTop (labelHeight * 0.6f).withTrimmedBottom (labelHeight * 1.3f);

    const auto xOf = [&] (double seconds) { return area.getX() + area.getWidth() * (float) (seconds / shownSeconds); };
    const auto yOf = [&] (double decibels) { return area.getY() + area.getHeight() * (float) juce::jlimit (0.0, 1.0, decibels / floorDb); };

    g.setColour (juce::Colour (HeadTrackingView::Colours::field));
    g.fillRect (area);
    g.setFont (juce::Font (labelHeight));

    // The fit's range.
    g.setColour (juce::Colour (HeadphoneResponsePlot::Colours::left).withAlpha (0.08f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (area.getX(), yOf (-5.0), area.getRight(), yOf (-35.0)));

    for (int tenth = 0; tenth <= 10; ++tenth)
    {
        const auto seconds = shownSeconds * tenth / 10.0;
        const auto x = xOf (seconds);
        g.setColour (juce::Colour (HeadphoneResponsePlot::Colours::grid));
        g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());

        if (tenth % 2 == 0)
        {
            // The last label ends at the plot's edge, its unit inside the panel.
            const auto label = juce::Rectangle<float> (labelWidth * 1.4f, labelHeight).withCentre ({ x, area.getBottom() + labelHeight * 0.8f });
            g.setColour (juce::Colour (HeadTrackingView::Colours::text));
            g.drawText (juce::String (juce::roundToInt (seconds * 1000.0)) + (tenth == 10 ? " ms" : ""),
                        tenth == 10 ? label.withRightX (bounds.getRight()) : label,
                        tenth == 10 ? juce::Justification::centredRight : juce::Justification::centred, false);
        }
    }

    for (const auto decibels : { 0.0, -20.0, -40.0, -60.0, -80.0 })
    {
        const auto y = yOf (decibels);
        g.setColour (juce::Colour (HeadphoneResponsePlot::Colours::grid));
        g.drawHorizontalLine (juce::roundToInt (y), area.getX(), area.getRight());
        g.setColour (juce::Colour (HeadTrackingView::Colours::text));
        g.drawText (juce::String (juce::roundToInt (decibels)) + " dB", juce::Rectangle<float> (0.0f, y - labelHeight * 0.5f, labelWidth - 4.0f, labelHeight),
                    juce::Justification::centredRight, false);
    }

    if (decayDb.empty())
    {
        g.setColour (juce::Colour (HeadTrackingView::Colours::text));
        g.drawText ("The decay of a room of your own shows here", area, juce::Justification::centred, false);
        return;
    }

    juce::Path curve;

    for (size_t i = 0; i < decayDb.size() && (double) i * stepSeconds <= shownSeconds; ++i)
    {
        const juce::Point<float> point (xOf ((double) i * stepSeconds), yOf (decayDb[i]));

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);

        if (decayDb[i] <= floorDb)
            break;
    }

    g.setColour (juce::Colour (HeadphoneResponsePlot::Colours::left));
    g.strokePath (curve, juce::PathStrokeType (2.0f * juce::jmax (0.5f, bounds.getHeight() / 150.0f)));
    g.drawText (caption, area.reduced (6.0f, 3.0f), juce::Justification::topRight, false);
}

//==============================================================================
RoomView::RoomView (juce::AudioProcessorValueTreeState& parameters, OwnRoomSession& roomSession, std::function<SpeakerLayoutID()> selectedLayout)
    : ChoicePanel ("Built-in", "Choose a room of your own", "The built-in room"),
      session (roomSession),
      layout (std::move (selectedLayout))
{
    setBounds (0, 0, designWidth, designHeight);

    addAndMakeVisible (amountSlider);
    amountSlider.setTitle ("Room");
    amountSlider.setColour (juce::Slider::trackColourId, juce::Colour (SwitchButton::Colours::trackOn));
    amountSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (SwitchButton::Colours::trackOff));
    amountSlider.setColour (juce::Slider::thumbColourId, juce::Colour (SwitchButton::Colours::trackOn));
    amountSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (HeadTrackingView::Colours::title));
    amountSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (HeadTrackingView::Colours::fieldOutline));
    amountSlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (HeadTrackingView::Colours::field));

    if (auto* parameter = parameters.getParameter (ParameterIDs::room))
        amountAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, amountSlider);

    chooseButton.onClick = [this]
    {
        openChooser ("Choose a room: a MultiSpeakerBRIR SOFA file, or a folder of WAV files", "*.sofa", true,
                     [this] (const juce::File& source) { choose (source); });
    };
    backButton.onClick = [this] { session.useBuiltIn(); refresh(); };

    addAndMakeVisible (plot);
    refresh();
}

void RoomView::choose (const juce::File& fileOrFolder)
{
    session.choose (fileOrFolder);
    refresh();
}

void RoomView::refresh()
{
    const auto room = session.getRoom();
    const auto& problem = session.getProblem();
    const auto loading = session.isLoading();
    const auto warning = problem.isNotEmpty() && ! loading;

    const auto name = room != nullptr ? room->getName() : juce::String ("Built-in: a measured listening room");
    auto detail = loading ? session.getActivity()
                  : warning ? problem
                  : room != nullptr ? room->describe()
                                    : "The library's measured loudspeakers, " + juce::String (juce::roundToInt (BinauralRenderer::responseSeconds * 1000.0)) + " ms";
    const auto speakers = room != nullptr ? room->describeSpeakers (findLayout (layout != nullptr ? layout() : SpeakerLayoutID::stereo)) : juce::String();
    const auto reverberation = room != nullptr ? room->describeReverberation() : juce::String();

    if (room != nullptr && ! warning && ! loading)
        if (const auto notes = room->getNotes(); ! notes.isEmpty())
            detail << "; " << notes.joinIntoString ("; ");

    backButton.setEnabled (room != nullptr || warning);
    plot.show (room);

    if (speakers != speakersText || reverberation != reverberationText)
    {
        speakersText = speakers;
        reverberationText = reverberation;
        repaint();
    }

    showText (name, detail, warning);
}

void RoomView::paint (juce::Graphics& g)
{
    namespace d = roomDesign;
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };

    g.setColour (juce::Colour (HeadTrackingView::Colours::title));
    g.setFont (juce::Font (d::titleHeight * s, juce::Font::bold));
    g.drawText ("Room", place (d::titleArea), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (d::textHeight * s));
    g.drawText ("How much of the room", place (d::amountLabelArea), juce::Justification::centredLeft, true);
    g.drawText ("Measured room", place (d::roomLabelArea), juce::Justification::centredLeft, true);
    paintText (g, place (d::nameArea), place (d::detailArea), d::textHeight * s, 0.6f);

    g.setColour (juce::Colour (HeadTrackingView::Colours::text));
    g.setFont (juce::Font (d::smallTextHeight * s));
    g.drawFittedText (speakersText, place (d::speakersArea), juce::Justification::centredLeft, 2, 0.8f);
    g.drawFittedText (reverberationText, place (d::reverberationArea), juce::Justification::centredLeft, 1, 0.8f);
    g.drawFittedText ("A MultiSpeakerBRIR SOFA file, or a folder of stereo WAV files, one per loudspeaker, named by its label "
                      "(L30.wav) or its direction (az+030_el+00.wav).",
                      place (d::hintArea), juce::Justification::topLeft, 2, 0.9f);
}

void RoomView::resized()
{
    namespace d = roomDesign;
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };

    closeButton.setBounds (place (d::closeButtonArea));
    amountSlider.setBounds (place (d::amountArea));
    amountSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, juce::roundToInt (70.0f * s), juce::roundToInt (24.0f * s));
    backButton.setBounds (place (d::builtInArea));
    chooseButton.setBounds (place (d::chooseArea));
    plot.setBounds (place (d::plotArea));
}

} // namespace velnor

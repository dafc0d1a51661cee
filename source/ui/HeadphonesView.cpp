#include "HeadphonesView.h"

#include "HeadTrackingIndicators.h"
#include "parameters/ParameterIDs.h"

#include <cmath>

namespace velnor
{

namespace headphonesDesign
{
    // Design pixels of the panel, on the head-tracking panel's grid.
    const juce::Rectangle<float> titleArea{40.0f, 30.0f, 400.0f, 36.0f};
    const juce::Rectangle<float> closeButtonArea{516.0f, 27.0f, 32.0f, 32.0f};
    const juce::Rectangle<float> switchLabelArea{40.0f, 92.0f, 360.0f, 30.0f};
    const juce::Rectangle<float> switchArea{486.0f, 94.0f, 56.0f, 28.0f};
    const juce::Rectangle<float> fileLabelArea{40.0f, 142.0f, 250.0f, 30.0f};
    const juce::Rectangle<float> noneArea{312.0f, 140.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> chooseArea{432.0f, 140.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> nameArea{40.0f, 182.0f, 502.0f, 22.0f};
    const juce::Rectangle<float> detailArea{40.0f, 204.0f, 502.0f, 22.0f};
    const juce::Rectangle<float> plotArea{40.0f, 234.0f, 502.0f, 152.0f};
    const juce::Rectangle<float> hintArea{40.0f, 390.0f, 502.0f, 30.0f};

    constexpr float titleHeight = 24.0f, textHeight = 15.0f, smallTextHeight = 12.0f;

    /** Headphones seen from the front: the band and two cups. */
    juce::Path headphones (juce::Rectangle<float> box)
    {
        juce::Path path;
        const auto w = box.getWidth(), h = box.getHeight();
        const auto band = box.withTrimmedBottom (h * 0.3f);
        path.addCentredArc (band.getCentreX(), band.getBottom(), w * 0.42f, h * 0.62f, 0.0f,
                            -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        juce::PathStrokeType (w * 0.09f).createStrokedPath (path, path);

        for (const auto x : { box.getX() + w * 0.02f, box.getRight() - w * 0.28f })
            path.addRoundedRectangle (x, box.getY() + h * 0.5f, w * 0.26f, h * 0.46f, w * 0.07f);

        return path;
    }

    juce::String frequencyLabel (double frequency)
    {
        return frequency >= 1000.0 ? juce::String (frequency / 1000.0, 0) + "k" : juce::String (frequency, 0);
    }
} // namespace headphonesDesign

//==============================================================================
HeadphonesButton::HeadphonesButton (std::function<bool()> correcting)
    : PanelButton ("Headphones", std::move (correcting), headphonesDesign::headphones, 0.25f)
{
}

//==============================================================================
HeadphoneResponsePlot::HeadphoneResponsePlot()
{
    setInterceptsMouseClicks (false, false);

    for (int i = 0; i < 160; ++i)
        frequencies.push_back (lowestFrequency * std::pow (highestFrequency / lowestFrequency, i / 159.0));

    show (nullptr);
}

void HeadphoneResponsePlot::show (std::shared_ptr<const HeadphoneCorrection> correction)
{
    const auto digest = correction != nullptr ? correction->getDigest() : juce::String();

    if (digest == shownDigest && ! curvesDb[0].empty())
        return;

    shownDigest = digest;
    hasCorrection = correction != nullptr;

    if (correction != nullptr)
        curvesDb = correction->magnitudeDb (frequencies);
    else
        curvesDb = { std::vector<double> (frequencies.size(), 0.0), std::vector<double> (frequencies.size(), 0.0) };

    auto largest = 0.0;

    for (const auto& curve : curvesDb)
        for (const auto value : curve)
            largest = std::max (largest, std::abs (value));

    rangeDb = juce::jlimit (6.0, 36.0, 6.0 * std::ceil (largest / 6.0 + 0.01));
    repaint();
}

void HeadphoneResponsePlot::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto labelHeight = juce::jmax (9.0f, bounds.getHeight() * 0.09f);
    const auto labelWidth = labelHeight * 3.2f;
    const auto area = bounds.withTrimmedLeft (labelWidth).withTrimmedRight (labelWidth * 0.4f)
                          .withTrimmedTop (labelHeight * 0.6f).withTrimmedBottom (labelHeight * 1.3f);

    const auto xOf = [&] (double frequency)
    {
        return area.getX() + area.getWidth() * (float) (std::log (frequency / lowestFrequency) / std::log (highestFrequency / lowestFrequency));
    };
    const auto yOf = [&] (double decibels)
    {
        return area.getCentreY() - area.getHeight() * 0.5f * (float) juce::jlimit (-1.0, 1.0, decibels / rangeDb);
    };

    g.setColour (juce::Colour (HeadTrackingView::Colours::field));
    g.fillRect (area);
    g.setFont (juce::Font (labelHeight));

    for (const auto frequency : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        const auto x = xOf (frequency);
        g.setColour (juce::Colour (Colours::grid));
        g.drawVerticalLine (juce::roundToInt (x), area.getY(), area.getBottom());
        g.setColour (juce::Colour (HeadTrackingView::Colours::text));
        g.drawText (headphonesDesign::frequencyLabel (frequency), juce::Rectangle<float> (labelWidth, labelHeight).withCentre ({ x, area.getBottom() + labelHeight * 0.8f }),
                    juce::Justification::centred, false);
    }

    for (const auto decibels : { -rangeDb, -rangeDb / 2.0, rangeDb / 2.0, rangeDb })
    {
        const auto y = yOf (decibels);
        g.setColour (juce::Colour (Colours::grid));
        g.drawHorizontalLine (juce::roundToInt (y), area.getX(), area.getRight());
        g.setColour (juce::Colour (HeadTrackingView::Colours::text));
        g.drawText ((decibels > 0.0 ? "+" : "") + juce::String (decibels, 0), juce::Rectangle<float> (0.0f, y - labelHeight * 0.5f, labelWidth - 4.0f, labelHeight),
                    juce::Justification::centredRight, false);
    }

    g.setColour (juce::Colour (Colours::zeroLine));
    g.drawHorizontalLine (juce::roundToInt (yOf (0.0)), area.getX(), area.getRight());
    g.setColour (juce::Colour (HeadTrackingView::Colours::text));
    g.drawText ("0 dB", juce::Rectangle<float> (0.0f, yOf (0.0) - labelHeight * 0.5f, labelWidth - 4.0f, labelHeight),
                juce::Justification::centredRight, false);

    if (! hasCorrection)
        return;

    // One curve where both ears are corrected alike; otherwise the right ear drawn last and
    // thinner, so that where the two agree both stay visible.
    const auto sameForBothEars = curvesDb[0] == curvesDb[1];
    const juce::uint32 colours[] = { Colours::left, Colours::right };
    const float widths[] = { 2.2f, 1.4f };

    for (size_t ear = 0; ear < (sameForBothEars ? 1u : 2u); ++ear)
    {
        juce::Path curve;

        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            const juce::Point<float> point (xOf (frequencies[i]), yOf (curvesDb[ear][i]));

            if (i == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }

        g.setColour (juce::Colour (colours[ear]));
        g.strokePath (curve, juce::PathStrokeType (widths[ear] * juce::jmax (0.5f, bounds.getHeight() / 150.0f)));
    }

    const auto legend = juce::Rectangle<float> (area.getRight() - labelHeight * 9.0f, area.getY() + 3.0f, labelHeight * 8.5f, labelHeight * 1.2f);
    g.setColour (juce::Colour (Colours::left));

    if (sameForBothEars)
    {
        g.drawText ("both ears", legend, juce::Justification::centredRight, false);
        return;
    }

    g.drawText ("left", legend.withTrimmedRight (legend.getWidth() * 0.5f), juce::Justification::centredRight, false);
    g.setColour (juce::Colour (Colours::right));
    g.drawText ("right", legend.withTrimmedLeft (legend.getWidth() * 0.5f), juce::Justification::centredRight, false);
}

//==============================================================================
HeadphonesView::HeadphonesView (juce::AudioProcessorValueTreeState& parameters, HeadphoneEqSession& eqSession)
    : ChoicePanel ("None", "Choose a headphone correction", "No headphone correction"),
      session (eqSession)
{
    setBounds (0, 0, designWidth, designHeight);

    addAndMakeVisible (eqSwitch);
    eqSwitch.setTitle ("Headphone EQ");
    if (auto* parameter = parameters.getParameter (ParameterIDs::headphoneEq))
        switchAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, eqSwitch);

    chooseButton.onClick = [this]
    {
        openChooser ("Choose a headphone correction (equaliser text or FIR WAV)", "*.txt;*.wav;*.sofa", false,
                     [this] (const juce::File& file) { choose (file); });
    };
    backButton.onClick = [this] { session.useNone(); refresh(); };

    addAndMakeVisible (plot);
    refresh();
}

void HeadphonesView::choose (const juce::File& file)
{
    session.choose (file);
    refresh();
}

void HeadphonesView::refresh()
{
    const auto correction = session.getCorrection();
    const auto& problem = session.getProblem();

    const auto name = correction != nullptr ? correction->getName() : juce::String ("None");
    const auto warning = problem.isNotEmpty();
    const auto detail = warning ? problem
                        : correction != nullptr ? correction->describe()
                                                : juce::String ("The headphones play as they are.");

    backButton.setEnabled (correction != nullptr || warning);
    plot.show (correction);
    showText (name, detail, warning);
}

void HeadphonesView::paint (juce::Graphics& g)
{
    namespace d = headphonesDesign;
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };

    g.setColour (juce::Colour (HeadTrackingView::Colours::title));
    g.setFont (juce::Font (d::titleHeight * s, juce::Font::bold));
    g.drawText ("Headphones", place (d::titleArea), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (d::textHeight * s));
    g.drawText ("Correct the headphones", place (d::switchLabelArea), juce::Justification::centredLeft, true);
    g.drawText ("Correction", place (d::fileLabelArea), juce::Justification::centredLeft, true);
    paintText (g, place (d::nameArea), place (d::detailArea), d::textHeight * s, 0.7f);

    g.setColour (juce::Colour (HeadTrackingView::Colours::text));
    g.setFont (juce::Font (d::smallTextHeight * s));
    g.drawFittedText ("Equaliser text (Preamp, Filter, GraphicEQ) or a FIR WAV file. The built-in responses suit "
                      "corrections toward a diffuse-field target.",
                      place (d::hintArea), juce::Justification::topLeft, 2, 0.9f);
}

void HeadphonesView::resized()
{
    namespace d = headphonesDesign;
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };

    closeButton.setBounds (place (d::closeButtonArea));
    eqSwitch.setBounds (place (d::switchArea));
    backButton.setBounds (place (d::noneArea));
    chooseButton.setBounds (place (d::chooseArea));
    plot.setBounds (place (d::plotArea));
}

} // namespace velnor

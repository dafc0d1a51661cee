#include "AboutView.h"

#include "EmbeddedImages.h"

#include <UiImages.h>

namespace velnor
{

namespace
{
    const juce::Rectangle<double> wordMarkArea{40.0, 33.0, 309.0, 35.0};
    const juce::Rectangle<double> versionArea{393.0, 48.0, 120.0, 19.0};
    const juce::Rectangle<double> closeButtonArea{516.0, 27.0, 32.0, 32.0};
    // x is the left edge, y the first baseline and width the longest line; the height is only
    // the room the block is written for.
    const juce::Rectangle<double> creditsArea{39.0, 112.0, 485.0, 266.0};
    const juce::Rectangle<double> familyLogoArea{447.0, 323.0, 95.0, 76.0};

    constexpr juce::uint32 textColour = 0xff726a72;
    constexpr float textHeight = 15.0f;
    constexpr float creditsLeading = 3.0f;
} // namespace

AboutView::AboutView()
    : wordMark (loadEmbeddedImage (UiImages::Plugin_Logo_png, UiImages::Plugin_Logo_pngSize)),
      familyLogo (loadEmbeddedImage (UiImages::Tarn_Logo_png, UiImages::Tarn_Logo_pngSize))
{
    setBounds (0, 0, designWidth, designHeight);
    addAndMakeVisible (closeButton);

    const auto closeImage = loadEmbeddedImage (UiImages::Navigation_Close_png, UiImages::Navigation_Close_pngSize);
    closeButton.setImages (false, true, true, closeImage, 1.0f, juce::Colour (0x00ffffff), closeImage, 1.0f,
                           juce::Colour (0x33ffffff), closeImage, 1.0f, juce::Colour (0x33000000), 0.0f);
    closeButton.onClick = [this] { setVisible (false); };
}

juce::String AboutView::getCreditsText()
{
    return juce::String (
        juce::CharPointer_UTF8 ("\xc2\xa9 2026 Velnor. All rights reserved.\n"
                                "\n"
                                "The binaural responses are adapted from the BBC R&D listening-room impulse "
                                "responses by C. Pike and M. Romanov (CC BY-SA 4.0) and the TH K\xc3\xb6ln KU100 "
                                "head-related responses by B. Bernsch\xc3\xbctz (CC BY-SA 3.0), which also move the "
                                "direct sound with a tracked head. The adaptation is shared under CC BY-SA 4.0.\n"
                                "\n"
                                "Built with JUCE and FFTW (GPL). SOFA files are read with libmysofa, Copyright (c) "
                                "2016-2017 Symonics GmbH, Christian Hoene (BSD 3-Clause licence), and zlib.\n"
                                "\n"
                                "VST is a trademark of Steinberg Media Technologies GmbH\n"
                                "\n"
                                "Contributors: Velnor audio team"));
}

juce::String AboutView::getVersionText() { return juce::String ("Version ") + JucePlugin_VersionString; }

void AboutView::paint (juce::Graphics& g)
{
    const auto s = (double) getWidth() / designWidth;

    g.drawImage (wordMark, (wordMarkArea * s).getSmallestIntegerContainer().toFloat(),
                 juce::RectanglePlacement::stretchToFit);
    g.drawImage (familyLogo, (familyLogoArea * s).getSmallestIntegerContainer().toFloat(),
                 juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (textColour));
    g.setFont (textHeight);

    const auto credits = (creditsArea * s).getSmallestIntegerContainer();
    g.drawMultiLineText (getCreditsText(), credits.getX(), credits.getY(), credits.getWidth(),
                         juce::Justification::topLeft, creditsLeading);

    g.drawText (getVersionText(), (versionArea * s).getSmallestIntegerContainer(), juce::Justification::topLeft, true);
}

void AboutView::resized()
{
    const auto s = (double) getWidth() / designWidth;
    closeButton.setBounds ((closeButtonArea * s).getSmallestIntegerContainer());
}

} // namespace velnor

// Loads a build of the plug-in through the VST 3 interface, checks what a host sees, renders a
// fixed 5.1 test signal to raw files (with the head still, and turning with head tracking) and,
// on request, opens the editor and takes a screenshot.
// It builds for every platform the plug-in builds for, so that renders of different builds can be
// compared sample by sample (scripts/windows-check.sh compares the Windows build, run under Wine,
// with the Linux build).
//
//     tarnwell-crosscheck <bundle or module> <output folder> [--screenshot] [--set <file.sofa>]
//     tarnwell-crosscheck --compare <render a> <render b> <tolerance relative to the peak>
//
// The output folder receives report.txt (host-visible facts, identical for equal builds),
// render.f32 and render-tracked.f32 (interleaved stereo float32, little-endian, 48 kHz), state.bin,
// with --set render-personal.f32 (the same signal heard through a listener's own set, prepared by
// the set reader beside this program and restored as a session names it) and, with --screenshot,
// editor.png.

#include "PluginHost.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "sets/PersonalSetLibrary.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#include <functional>
#include <iostream>

namespace
{
using velnor::host::applyLayout;
using velnor::host::namedChannelSet;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numInputs = 6;
constexpr int renderLength = 3 * 48000;
constexpr int fivePointOneLayoutId = 5;
constexpr int numLayouts = velnor::numSelectableLayouts;

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void require (bool condition, const juce::String& what)
{
    if (! condition)
        throw Failure (what.toStdString());
}

juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return *parameter;

    throw Failure (("no parameter \"" + name + "\"").toStdString());
}

/** Silence through the plug-in while its message-thread work (layout change, fades) runs. */
void playSilence (juce::AudioPluginInstance& plugin, int numBlocks)
{
    juce::AudioBuffer<float> buffer (numInputs, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        velnor::host::pumpMessages (2);
    }
}

/** Plays the input through the plug-in in blocks and returns the two ear channels. Before each
    block, `automate` may move parameters, as a host's automation does. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                 const std::function<void (int start, int length)>& automate = {})
{
    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> ears (2, length), buffer (numInputs, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        if (automate != nullptr)
            automate (start, length);

        const auto n = juce::jmin (blockSize, length - start);
        buffer.clear();
        for (int channel = 0; channel < numInputs; ++channel)
            buffer.copyFrom (channel, 0, input, channel, start, n);

        plugin.processBlock (buffer, midi);

        for (int ear = 0; ear < 2; ++ear)
            ears.copyFrom (ear, start, buffer, ear, 0, n);
    }

    return ears;
}

/** The test signal: an impulse on each speaker in turn, then noise on all of them from a fixed
    seed (the framework's generator is the same on every platform), then silence for the tail. */
juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> input (numInputs, renderLength);
    input.clear();

    for (int channel = 0; channel < numInputs; ++channel)
        input.setSample (channel, channel * 4800, 0.5f);

    juce::Random random (20240611);
    for (int i = 36000; i < 96000; ++i)
        for (int channel = 0; channel < numInputs; ++channel)
            input.setSample (channel, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

    return input;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float difference = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            difference = juce::jmax (difference, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return difference;
}

/** Lets the plug-in switch to "5.1ch" and settle: repeats a probe until two in a row come out
    identical, so that the render below starts from the same state on every run. */
void settle (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> probe (numInputs, 8 * blockSize);
    probe.clear();
    for (int channel = 0; channel < numInputs; ++channel)
        probe.setSample (channel, channel, 0.25f);

    juce::AudioBuffer<float> previous;

    for (int attempt = 0; attempt < 40; ++attempt)
    {
        playSilence (plugin, 40);
        auto current = render (plugin, probe);
        playSilence (plugin, 40); // the probe's tail

        if (previous.getNumSamples() > 0 && current.getMagnitude (0, current.getNumSamples()) > 0.0f
            && maxDifference (previous, current) == 0.0f)
            return;

        previous = std::move (current);
    }

    throw Failure ("the plug-in did not settle into a steady state");
}

bool writeRaw (const juce::File& file, const juce::AudioBuffer<float>& ears)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    for (int i = 0; i < ears.getNumSamples(); ++i)
        for (int ear = 0; ear < 2; ++ear)
            out.writeFloat (ears.getSample (ear, i)); // little-endian on every platform

    return out.getStatus().wasOk();
}

juce::String parameterSummary (juce::AudioPluginInstance& plugin)
{
    juce::StringArray values;
    for (auto* parameter : plugin.getParameters())
        values.add (parameter->getName (64) + "=" + parameter->getCurrentValueAsText());
    return values.joinIntoString (", ");
}

#if JUCE_WINDOWS
/** The window's client area as the screen shows it, read back through GDI, with the native
    editor inside. Only the client area: without a window manager (Xvfb) nobody draws the frame. */
juce::Image grabWindow (juce::Component& window)
{
    auto* hwnd = static_cast<HWND> (window.getWindowHandle());
    RECT rect {};
    POINT origin {};
    if (hwnd == nullptr || ! GetClientRect (hwnd, &rect) || ! ClientToScreen (hwnd, &origin))
        return {};

    rect.left += origin.x;
    rect.right += origin.x;
    rect.top += origin.y;
    rect.bottom += origin.y;

    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);
    auto* bitmap = CreateCompatibleBitmap (screen, width, height);
    auto* old = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject (memory, old);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    std::vector<juce::uint32> pixels ((size_t) width * (size_t) height);
    const auto rows = GetDIBits (memory, bitmap, 0, (UINT) height, pixels.data(), &info, DIB_RGB_COLORS);

    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    if (rows != height)
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * width + x)] | 0xff000000u));

    return image;
}
#else
juce::Image grabWindow (juce::Component& window)
{
    // Only the framework's own painting: a native editor window inside stays black.
    return window.createComponentSnapshot (window.getLocalBounds());
}
#endif

void screenshot (juce::AudioPluginInstance& plugin, const juce::File& file, std::ostream& log)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    require (editor != nullptr, "the plug-in has no editor");

    juce::DocumentWindow window ("Tarnwell", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    window.toFront (true);

    // Painting happens on the message thread; audio keeps flowing as in a host.
    playSilence (plugin, 200);
    velnor::host::pumpMessages (500);

    const auto image = grabWindow (window);
    require (image.isValid(), "could not read the editor window back");

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    juce::Colour first = pixels.getPixelColour (0, 0);
    bool uniform = true;
    for (int y = 0; y < image.getHeight() && uniform; y += 4)
        for (int x = 0; x < image.getWidth() && uniform; x += 4)
            uniform = pixels.getPixelColour (x, y) == first;

    require (! uniform, "the editor window is blank");

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    require (out.openedOk() && png.writeImageToStream (image, out), "could not write " + file.getFullPathName());
    out.flush();

    // Read it back through the same PNG code, as an end-to-end check of the image formats.
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    require (reread.getWidth() == image.getWidth() && reread.getHeight() == image.getHeight()
                 && reread.getPixelAt (image.getWidth() / 2, image.getHeight() / 2) == image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2),
             "the screenshot does not read back");

    log << "Editor: " << editor->getWidth() << " x " << editor->getHeight() << ", window "
        << image.getWidth() << " x " << image.getHeight() << ", screenshot " << file.getFileName() << "\n";

    window.clearContentComponent();
    plugin.editorBeingDeleted (editor.get());
}

int run (const juce::File& plugin, const juce::File& outputFolder, bool withScreenshot, const juce::File& personalSet)
{
    require (outputFolder.createDirectory().wasOk(), "cannot create " + outputFolder.getFullPathName());
    std::ostringstream report;

    auto loaded = velnor::host::loadVst3 (plugin, sampleRate, blockSize);
    const auto& d = loaded.description;
    auto& instance = *loaded.instance;

    report << "Plug-in: " << d.name << "\nVendor: " << d.manufacturerName << "\nVersion: " << d.version
           << "\nCategories: " << d.category << "\nLatency: " << instance.getLatencySamples()
           << "\nTail: " << instance.getTailLengthSeconds() << "\n";

    require (d.name == "Tarnwell", "name is \"" + d.name + "\"");
    require (d.manufacturerName == "Velnor", "vendor is \"" + d.manufacturerName + "\"");
    require (d.version == "3.4.0", "version is \"" + d.version + "\"");
    require (d.category == "Spatial|Fx|Up-Downmix", "categories are \"" + d.category + "\"");
    require (! d.isInstrument, "registered as an instrument");

    // Layout negotiation, as hosts probe it.
    report << "Stereo out accepts inputs of:";
    for (int numIns = 1; numIns <= 25; ++numIns)
        if (applyLayout (instance, namedChannelSet (numIns), juce::AudioChannelSet::stereo()))
            report << " " << numIns;

    const auto wide = applyLayout (instance, namedChannelSet (24), namedChannelSet (24));
    const auto monoOut = applyLayout (instance, namedChannelSet (2), namedChannelSet (1));
    report << "\n24 in / 24 out: " << (wide ? "accepted" : "refused")
           << "\nstereo in / mono out: " << (monoOut ? "accepted" : "refused") << "\n";

    require (applyLayout (instance, juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo()),
             "5.1 in / stereo out refused");
    report << "Buses: in " << instance.getChannelLayoutOfBus (true, 0).getDescription()
           << ", out " << instance.getChannelLayoutOfBus (false, 0).getDescription() << "\n";

    // Render.
    auto& layout = parameterNamed (instance, "Channel Config");
    layout.setValueNotifyingHost ((float) fivePointOneLayoutId / (float) (numLayouts - 1));
    instance.prepareToPlay (sampleRate, blockSize);
    settle (instance);
    require (layout.getCurrentValueAsText() == "5.1ch", "layout is \"" + layout.getCurrentValueAsText() + "\", not 5.1ch");

    const auto ears = render (instance, testSignal());
    require (ears.getMagnitude (0, ears.getNumSamples()) > 1.0e-3f, "the render is silent");
    require (writeRaw (outputFolder.getChildFile ("render.f32"), ears), "could not write render.f32");
    report << "Parameters: " << parameterSummary (instance) << "\n";

    // The same signal with head tracking, the head turning 90 degrees to the left over the
    // render as automation turns it: every platform's build must move the sound alike.
    auto& headTracking = parameterNamed (instance, "Head Tracking");
    auto& headYaw = parameterNamed (instance, "Head Yaw");
    headTracking.setValueNotifyingHost (1.0f);
    playSilence (instance, 20);
    const auto tracked = render (instance, testSignal(), [&headYaw] (int start, int length)
    {
        headYaw.setValueNotifyingHost (0.5f + 0.25f * (float) start / (float) length);
    });
    require (maxDifference (ears, tracked) > 0.01f * ears.getMagnitude (0, ears.getNumSamples()),
             "turning the head does not change the render");
    require (writeRaw (outputFolder.getChildFile ("render-tracked.f32"), tracked), "could not write render-tracked.f32");
    report << "Head tracking: a turning head changes the render\n";

    headTracking.setValueNotifyingHost (0.0f);
    headYaw.setValueNotifyingHost (0.5f);
    playSilence (instance, 20);

    // State: save, change everything, restore, and expect the saved values back.
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    require (saved.getSize() > 0, "empty state");
    outputFolder.getChildFile ("state.bin").replaceWithData (saved.getData(), saved.getSize());
    const auto before = parameterSummary (instance);

    parameterNamed (instance, "Master Gain").setValueNotifyingHost (0.25f);
    parameterNamed (instance, "Tarn On").setValueNotifyingHost (0.0f);
    layout.setValueNotifyingHost (0.0f);
    playSilence (instance, 20);
    require (parameterSummary (instance) != before, "changing the parameters changed nothing");

    // The restore runs later on the plug-in's message thread; wait for it, however busy the
    // machine is.
    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (parameterSummary (instance) != before && juce::Time::getMillisecondCounter() < deadline)
        playSilence (instance, 1);

    require (parameterSummary (instance) == before, "restored state differs: " + parameterSummary (instance) + " instead of " + before);

    juce::MemoryBlock again;
    instance.getStateInformation (again);
    require (again == saved, "the restored state saves differently");
    report << "State: " << saved.getSize() << " bytes, restored\n";

    // A listener's own set, read by the set reader as choosing it does, and restored as a
    // session that names it is: the plug-in reads the prepared set the reader left.
    if (personalSet != juce::File())
    {
        const auto set = velnor::PersonalSetLibrary (velnor::PersonalSetLibrary::defaultFolder()).choose (personalSet);
        velnor::host::restoreWithPersonalSet (instance, personalSet, set->getDigest());
        settle (instance);

        const auto personal = render (instance, testSignal());
        require (maxDifference (ears, personal) > 0.01f * ears.getMagnitude (0, ears.getNumSamples()),
                 "the listener's own set does not change the render");
        require (writeRaw (outputFolder.getChildFile ("render-personal.f32"), personal), "could not write render-personal.f32");
        report << "Personal set: " << set->describe() << "\n";
    }

    std::cout << report.str();
    outputFolder.getChildFile ("report.txt").replaceWithText (report.str());

    if (withScreenshot)
        screenshot (instance, outputFolder.getChildFile ("editor.png"), std::cout);

    instance.releaseResources();
    return 0;
}

juce::AudioBuffer<float> readRaw (const juce::File& file)
{
    juce::FileInputStream in (file);
    require (in.openedOk(), "cannot read " + file.getFullPathName());
    const auto frames = (int) (in.getTotalLength() / 8);
    juce::AudioBuffer<float> ears (2, frames);
    for (int i = 0; i < frames; ++i)
        for (int ear = 0; ear < 2; ++ear)
            ears.setSample (ear, i, in.readFloat());
    return ears;
}

int compare (const juce::File& a, const juce::File& b, double tolerance)
{
    const auto reference = readRaw (a), other = readRaw (b);
    require (reference.getNumSamples() == other.getNumSamples() && reference.getNumSamples() > 0,
             "the renders differ in length");

    const auto peak = juce::jmax (reference.getMagnitude (0, 0, reference.getNumSamples()),
                                  reference.getMagnitude (1, 0, reference.getNumSamples()));
    const auto difference = maxDifference (reference, other);
    const auto relative = (double) difference / (double) peak;

    double errorEnergy = 0.0, signalEnergy = 0.0;
    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const auto r = (double) reference.getSample (ear, i), o = (double) other.getSample (ear, i);
            errorEnergy += (r - o) * (r - o);
            signalEnergy += r * r;
        }

    std::cout << reference.getNumSamples() << " frames, peak " << peak << ", max |difference| " << difference
              << " (" << relative << " of the peak), error " << juce::Decibels::gainToDecibels (std::sqrt (errorEnergy / signalEnergy), -400.0)
              << " dB below the signal; tolerance " << tolerance << " of the peak\n";

    return relative <= tolerance ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        const juce::StringArray args (argv + 1, argc - 1);
        const auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

        if (args.size() == 4 && args[0] == "--compare")
            return compare (file (args[1]), file (args[2]), args[3].getDoubleValue());

        if (args.size() >= 2)
        {
            const auto setOption = args.indexOf ("--set");
            const auto personalSet = setOption > 0 && setOption + 1 < args.size() ? file (args[setOption + 1]) : juce::File();
            return run (file (args[0]), file (args[1]), args.contains ("--screenshot"), personalSet);
        }

        std::cerr << "usage: tarnwell-crosscheck <bundle or module> <output folder> [--screenshot] [--set <file.sofa>]\n"
                     "       tarnwell-crosscheck --compare <render a> <render b> <tolerance>\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tarnwell-crosscheck: " << e.what() << "\n";
        return 1;
    }
}

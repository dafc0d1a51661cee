// Renders the plug-in window off-screen, as the user would see it, into PNG files: the light and
// the dark skin, the about panel, the headphones panel with a correction in both skins, the room
// panel with a room of the user's own in both skins, and a 22.2 layout at full size with the
// meters running. Needs no display.
//
//     tarnwell-snapshots [output folder]     (default: <build>/snapshots)

#include "core/PluginProcessor.h"
#include "parameters/ParameterIDs.h"
#include "ui/PluginEditor.h"

#include <cmath>
#include <iostream>

namespace
{
using velnor::AudioPluginAudioProcessor;
using velnor::ParameterIDs::channelConfig;
using velnor::ParameterIDs::masterGain;

void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

struct Scene
{
    const char* fileName;
    const char* layout;
    bool dark = false;
    float gainDb = 0.0f;
    int width = 826;
    int switchedOff = 0; // speakers to switch off, counted from the end of the layout
    bool showAbout = false;
    bool playAudio = false;
    const char* headphoneCorrection = nullptr; // a correction's text: chosen, and its panel shown
    bool ownRoom = false;                       // a room of the user's own chosen, and its panel shown
};

/** A room as a user exports it: a folder of stereo WAV files named by direction, some of the
    library's measurements, with the top rear and the wide rear speakers left unmeasured. */
juce::File writeExampleRoom (const juce::File& folder)
{
    const auto room = folder.getChildFile ("Control room B");
    room.deleteRecursively();
    room.createDirectory();

    for (const auto* direction : { "M+000", "M+030", "M-030", "M+110", "M-110", "M+135", "M-135", "U+045", "U-045" })
    {
        const juce::String name (direction);
        const auto azimuth = name.substring (1).getIntValue();
        const auto target = juce::String ("az") + (azimuth < 0 ? "-" : "+") + juce::String (std::abs (azimuth)).paddedLeft ('0', 3)
                            + (name[0] == 'U' ? "_el+40.wav" : "_el+00.wav");
        juce::File (TARNWELL_DATA_DIR).getChildFile ("bbcrd-brirs/BBCRD_LR_" + name + ".wav").copyFileTo (room.getChildFile (target));
    }

    return room;
}

/** A measured correction of the usual shape: a preamp, a bass shelf, presence and treble peaks. */
const char* const exampleCorrection = "Preamp: -6.2 dB\n"
                                      "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.71\n"
                                      "Filter 2: ON PK Fc 180 Hz Gain -2.3 dB Q 0.70\n"
                                      "Filter 3: ON PK Fc 1400 Hz Gain 1.8 dB Q 1.3\n"
                                      "Filter 4: ON PK Fc 3100 Hz Gain -3.6 dB Q 2.2\n"
                                      "Filter 5: ON PK Fc 5200 Hz Gain 4.1 dB Q 3.0\n"
                                      "Filter 6: ON PK Fc 6900 Hz Gain -5.0 dB Q 4.5\n"
                                      "Filter 7: ON PK Fc 8800 Hz Gain 2.6 dB Q 2.0\n"
                                      "Filter 8: ON PK Fc 11000 Hz Gain -2.2 dB Q 1.5\n"
                                      "Filter 9: ON PK Fc 14000 Hz Gain -3.0 dB Q 0.9\n"
                                      "Filter 10: ON HSC Fc 10000 Hz Gain 2.0 dB Q 0.7\n";

/** A test programme for every input channel: tones at levels that fall from the front channels
    to the back and the low-frequency channels, the way a mix usually sits. */
class TestSignal
{
public:
    void fill (juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto levelDb = -3.0f - 1.6f * (float) channel - 6.0f * (float) (channel % 3);
            const auto amplitude = juce::Decibels::decibelsToGain (levelDb);
            const auto frequency = 110.0 * std::pow (2.0, channel / 6.0);
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency *
                                                           (double) (position + i) / sampleRate);
        }

        position += buffer.getNumSamples();
    }

private:
    juce::int64 position = 0;
};

void play (AudioPluginAudioProcessor& processor, int milliseconds)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    static TestSignal signal;

    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;

    for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
    {
        signal.fill (buffer, sampleRate);
        processor.processBlock (buffer, midi);
        pump (10);
    }
}

bool outputIsSilent (AudioPluginAudioProcessor& processor)
{
    juce::Array<float> levels;
    processor.getLevelProvider().getOutputMeterLevels (levels);
    return std::all_of (levels.begin(), levels.end(), [] (float level) { return level == 0.0f; });
}

void render (const Scene& scene, const juce::File& folder)
{
    AudioPluginAudioProcessor processor;
    auto& parameters = processor.getApvtsManager();

    parameters.setChoiceByText (channelConfig, juce::CharPointer_UTF8 (scene.layout));
    parameters.setValue (masterGain, scene.gainDb);
    processor.getConfigState().setProperty ("isDark", scene.dark, nullptr);

    const auto& layout = velnor::findLayoutByName (juce::CharPointer_UTF8 (scene.layout));
    auto& activity = processor.getSpeakerActivity();
    const auto numSpeakers = (int) layout.speakers.size();

    if (scene.switchedOff > 0)
    {
        activity.solo (layout.id, layout.speakers.front().id);

        for (int i = 1; i < numSpeakers - scene.switchedOff; ++i)
            activity.activate (layout.id, layout.speakers[(size_t) i].id);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (scene.width, juce::roundToInt (scene.width * 1078.0 / 1652.0));
    editor->setVisible (true);

    if (scene.playAudio)
    {
        processor.prepareToPlay (48000.0, 480);
        play (processor, 600);

        // A build without the impulse-response library has no chain to render with.
        if (outputIsSilent (processor))
            std::cout << "  (no output in this build: it was made without the impulse-response library)\n";
    }
    else
    {
        pump (200);
    }

    if (scene.showAbout)
        if (auto* listener = dynamic_cast<velnor::ControlViewListener*> (editor.get()))
            listener->infoButtonClicked();

    if (scene.headphoneCorrection != nullptr)
    {
        const juce::TemporaryFile scratch (".txt");
        const auto file = scratch.getFile().getSiblingFile ("HD 600 ParametricEQ.txt");
        file.replaceWithText (scene.headphoneCorrection);
        processor.getHeadphoneEq().choose (file);
        file.deleteFile();

        if (auto* window = dynamic_cast<velnor::AudioPluginAudioProcessorEditor*> (editor.get()))
            window->showHeadphonesPanel();
    }

    if (scene.ownRoom)
    {
        auto& room = processor.getOwnRoom();
        room.choose (writeExampleRoom (folder));

        for (int waited = 0; room.isLoading() && waited < 30000; waited += 20)
            pump (20);

        if (room.getRoom() == nullptr)
            throw std::runtime_error ("the example room could not be read: " + room.getProblem().toStdString());

        if (auto* window = dynamic_cast<velnor::AudioPluginAudioProcessorEditor*> (editor.get()))
            window->showRoomPanel();

        pump (300);
    }

    pump (50);

    const auto image =
        editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::RGB);
    const auto file = folder.getChildFile (scene.fileName);
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (stream.openedOk() && png.writeImageToStream (image, stream))
        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    else
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    if (scene.playAudio)
        processor.releaseResources();
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File (TARNWELL_SNAPSHOT_DIR));
    folder.createDirectory();

    const Scene scenes[] = {
        {"light-stereo.png", "Stereo"},
        {"dark-7.1.4.png", "7.1.4ch (Tp 45\xc2\xb0)", true, -6.0f, 826, 2},
        {"about.png", "Stereo", false, 0.0f, 826, 0, true},
        {"headphones.png", "7.1.4ch (Tp 45\xc2\xb0)", true, 0.0f, 1652, 0, false, false, exampleCorrection},
        {"light-headphones.png", "Stereo", false, 0.0f, 826, 0, false, false, exampleCorrection},
        {"room.png", "7.1.4ch (Tp 45\xc2\xb0)", true, 0.0f, 1652, 0, false, false, nullptr, true},
        {"light-room.png", "7.1.4ch (Tp 45\xc2\xb0)", false, 0.0f, 826, 0, false, false, nullptr, true},
        {"dark-22.2-full-size.png", "22.2ch", true, -3.0f, 1652, 0, false, true},
        {"light-22.2-full-size.png", "22.2ch", false, -3.0f, 1652, 0, false, true},
        {"dark-ambisonics-3rd.png", "Ambisonics 3rd order (AmbiX)", true, 0.0f, 1652, 0, false, true},
        {"light-ambisonics-1st.png", "Ambisonics 1st order (AmbiX)", false, 0.0f, 826},
    };

    try
    {
        for (const auto& scene : scenes)
            render (scene, folder);
    }
    catch (const std::exception& e)
    {
        std::cerr << "tarnwell-snapshots: " << e.what() << "\n";
        return 1;
    }

    return 0;
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <lilv-0/lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velnor::test
{

/** The numbers a host gives URIs. */
class TestUridMap
{
public:
    TestUridMap();

    LV2_URID map (const char* uri);
    LV2_URID_Map* feature() noexcept { return &mapFeature; }

private:
    std::map<std::string, LV2_URID> numbers;
    LV2_URID_Map mapFeature;
};

/** The LV2 plug-in loaded from its bundle with lilv, Debian's LV2 host library, the way a host
    loads it: with the features a DAW gives (a URID map, options naming the maximum block length,
    the promise of bounded blocks) or with none, as lv2apply does; every port connected, the
    event ports to sequences of the host's. */
class Lv2TestHost
{
public:
    struct Setup
    {
        bool withFeatures = true;
        int maxBlockLength = 512;
    };

    Lv2TestHost (const juce::File& bundle, double sampleRate, Setup setup);
    ~Lv2TestHost();

    /** Nothing when the plug-in is missing or refuses to start. */
    LilvInstance* getInstance() const noexcept { return instance; }
    const LilvPlugin* getPlugin() const noexcept { return plugin; }
    LV2_URID_Map* getUridMap() noexcept { return urids.feature(); }

    void setControl (const juce::String& symbol, float value);

    void activate();
    void deactivate();

    /** Renders numFrames in one run: the speakers from `start` (a missing channel is silent),
        both ears written to `ears` from `start`. */
    void render (const juce::AudioBuffer<float>& speakers, juce::AudioBuffer<float>& ears, int start, int numFrames);

    /** Renders the whole of `speakers` in runs of blockSize frames. */
    juce::AudioBuffer<float> renderAll (const juce::AudioBuffer<float>& speakers, int blockSize);

    /** The plug-in's stored block, through its state interface; empty when there is none. */
    juce::MemoryBlock saveState();
    void restoreState (const juce::MemoryBlock& block);

private:
    struct World;

    std::unique_ptr<World> world;
    TestUridMap urids;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::vector<float> controls;
    std::vector<bool> isAudioInput, isAudioOutput;
    std::vector<float> silence;
    std::vector<std::uint64_t> eventsIn, eventsOut;
    std::int32_t maxBlockLength;

    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;
};

} // namespace velnor::test

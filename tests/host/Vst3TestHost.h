#pragma once

// A bare VST 3 host for tests: the built module loaded and entered as hosts do, and plug-in
// instances driven directly through the VST 3 interfaces (component, audio processor,
// controller), with no framework hosting in between.

#include "PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <dlfcn.h>

namespace velnor::vst3test
{

using namespace Steinberg;
using namespace Steinberg::Vst;

/** A minimal FUnknown for objects the test owns. */
#define TARNWELL_TEST_UNKNOWN(Interface)                                                                       \
    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override                              \
    {                                                                                                          \
        if (FUnknownPrivate::iidEqual (targetIid, Interface::iid) || FUnknownPrivate::iidEqual (targetIid, FUnknown::iid)) \
        {                                                                                                      \
            *obj = this;                                                                                       \
            return kResultOk;                                                                                  \
        }                                                                                                      \
        *obj = nullptr;                                                                                        \
        return kNoInterface;                                                                                   \
    }                                                                                                          \
    uint32 PLUGIN_API addRef() override { return 1; }                                                          \
    uint32 PLUGIN_API release() override { return 1; }

inline juce::String toString (const TChar* text)
{
    return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text));
}

struct TestHost final : IHostApplication
{
    /** Plug-ins may treat a host differently by the name it gives. */
    explicit TestHost (juce::String hostName = "Tarnwell test host") : name (std::move (hostName)) {}

    tresult PLUGIN_API getName (String128 result) override
    {
        name.copyToUTF16 ((juce::CharPointer_UTF16::CharType*) result, 128 * sizeof (TChar));
        return kResultOk;
    }

    juce::String name;

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override { *obj = nullptr; return kNotImplemented; }
    TARNWELL_TEST_UNKNOWN (IHostApplication)
};

struct ValueQueue final : IParamValueQueue
{
    ParamID id = 0;
    std::vector<std::pair<int32, ParamValue>> points;

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, ParamValue& value) override
    {
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 offset, ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (offset, value);
        return kResultOk;
    }
    TARNWELL_TEST_UNKNOWN (IParamValueQueue)
};

struct ParameterChanges final : IParameterChanges
{
    std::vector<ValueQueue> queues;

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return &queues[(size_t) index]; }
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, int32&) override { return nullptr; }
    TARNWELL_TEST_UNKNOWN (IParameterChanges)
};

/** The events of one block: MIDI a host passes with the audio. */
struct EventList final : IEventList
{
    std::vector<Event> events;
    std::vector<std::vector<uint8>> bytes;  // what data events point to

    /** A System Exclusive message, F0 to F7, at this sample of the block. */
    void addSystemExclusive (std::vector<uint8> message, int32 offset)
    {
        bytes.push_back (std::move (message));
        Event e {};
        e.type = Event::kDataEvent;
        e.sampleOffset = offset;
        e.data.type = DataEvent::kMidiSysEx;
        e.data.size = (uint32) bytes.back().size();
        e.data.bytes = bytes.back().data();
        events.push_back (e);
    }

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        // Data events point into `bytes`, which may have moved since they were added.
        e = events[(size_t) index];
        if (e.type == Event::kDataEvent)
            e.data.bytes = bytes[(size_t) std::count_if (events.begin(), events.begin() + index,
                                                         [] (const Event& other) { return other.type == Event::kDataEvent; })].data();
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Event& e) override { events.push_back (e); return kResultOk; }
    TARNWELL_TEST_UNKNOWN (IEventList)
};

/** Owns one reference to an interface. */
template <typename T>
struct Ref
{
    Ref() = default;
    Ref (Ref&& other) noexcept : ptr (std::exchange (other.ptr, nullptr)) {}
    Ref& operator= (Ref&& other) noexcept { std::swap (ptr, other.ptr); return *this; }
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref() { if (ptr != nullptr) ptr->release(); }

    T* ptr = nullptr;
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

template <typename T, typename Source>
Ref<T> query (Source* source)
{
    Ref<T> result;
    void* obj = nullptr;
    if (source != nullptr && source->queryInterface (T::iid, &obj) == kResultOk)
        result.ptr = static_cast<T*> (obj);
    return result;
}

/** The plug-in module of this build, loaded and entered as a host does. */
class Module
{
public:
    Module()
    {
        const auto binary = host::defaultBundle().getChildFile ("Contents/x86_64-linux/Tarnwell.so");
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();

        if (auto entry = (Entry) dlsym (handle, "ModuleEntry"))
            entered = entry (handle);

        if (auto getFactory = (GetFactory) dlsym (handle, "GetPluginFactory"))
            factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            if (auto exit = (bool (*)()) dlsym (handle, "ModuleExit"))
                exit();

            dlclose (handle);
        }
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

/** Input and output buffers of one bus each, wired into the structures a host passes. */
struct AudioBuffers
{
    AudioBuffers (int numIns, int numOuts, int numSamples)
        : input (numIns, numSamples), output (numOuts, numSamples)
    {
        input.clear();
        output.clear();
        inBus.numChannels = numIns;
        inBus.channelBuffers32 = const_cast<Sample32**> (input.getArrayOfWritePointers());
        outBus.numChannels = numOuts;
        outBus.channelBuffers32 = const_cast<Sample32**> (output.getArrayOfWritePointers());
    }

    juce::AudioBuffer<float> input, output;
    AudioBusBuffers inBus {}, outBus {};
};

/** One plug-in instance: component and controller created, initialised and connected; the
    destructor deactivates and terminates them as hosts do when a track is deleted. */
class Instance
{
public:
    Instance (IPluginFactory& factory, IHostApplication& host)
    {
        TUID componentId {};
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info;
            factory.getClassInfo (i, &info);

            if (std::string (info.category) == kVstAudioEffectClass)
                std::memcpy (componentId, info.cid, sizeof (TUID));
        }

        void* obj = nullptr;
        if (factory.createInstance (componentId, IComponent::iid, &obj) != kResultOk)
            return;

        component.ptr = static_cast<IComponent*> (obj);
        if (component->initialize (&host) != kResultOk)
            return;

        processor = query<IAudioProcessor> (component.ptr);

        TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory.createInstance (controllerId, IEditController::iid, &obj) != kResultOk)
            return;

        controller.ptr = static_cast<IEditController*> (obj);
        if (controller->initialize (&host) != kResultOk)
            return;

        // Hosts connect the two halves so that they can talk to each other.
        componentConnection = query<IConnectionPoint> (component.ptr);
        controllerConnection = query<IConnectionPoint> (controller.ptr);

        if (componentConnection && controllerConnection)
        {
            componentConnection->connect (controllerConnection.ptr);
            controllerConnection->connect (componentConnection.ptr);
        }
    }

    ~Instance()
    {
        if (componentConnection && controllerConnection)
        {
            componentConnection->disconnect (controllerConnection.ptr);
            controllerConnection->disconnect (componentConnection.ptr);
        }

        if (controller)
            controller->terminate();

        if (component)
        {
            component->setActive (false);
            component->terminate();
        }
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isComplete() const { return processor && controller && componentConnection && controllerConnection; }

    /** Switches the main buses on, sets the processing up and activates, as hosts do before
        they start calling process. */
    tresult start (double sampleRate, int32 maximumBlockSize)
    {
        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        component->activateBus (kEvent, kInput, 0, true);

        ProcessSetup setup { kRealtime, kSample32, maximumBlockSize, sampleRate };

        if (const auto result = processor->setupProcessing (setup); result != kResultOk)
            return result;

        const auto result = component->setActive (true);
        processor->setProcessing (true);
        return result;
    }

    /** Proposes one input arrangement and a stereo output. */
    tresult setInputArrangement (SpeakerArrangement input)
    {
        auto output = SpeakerArr::kStereo;
        return processor->setBusArrangements (&input, 1, &output, 1);
    }

    tresult process (AudioBuffers& buffers, int32 numSamples, IParameterChanges* changes = nullptr, IEventList* events = nullptr)
    {
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &buffers.inBus;
        data.outputs = &buffers.outBus;
        data.inputParameterChanges = changes;
        data.inputEvents = events;
        return processor->process (data);
    }

    ParamID parameterId (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            ParameterInfo info;
            controller->getParameterInfo (i, info);
            if (toString (info.title) == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }

    tresult setState (const juce::MemoryBlock& block)
    {
        auto* stream = new MemoryStream (const_cast<void*> (block.getData()), (TSize) block.getSize());
        const auto result = component->setState (stream);
        stream->release();
        return result;
    }

    /** The component's stored state: the plug-in's XML document, unwrapped from its binary
        envelope. */
    juce::String getState() const
    {
        auto* stream = new MemoryStream();
        juce::String text;

        if (component->getState (stream) == kResultOk && stream->getSize() > 9)
            text = juce::String::fromUTF8 (stream->getData() + 8, (int) stream->getSize() - 9);

        stream->release();
        return text;
    }

    Ref<IComponent> component;
    Ref<IAudioProcessor> processor;
    Ref<IEditController> controller;
    Ref<IConnectionPoint> componentConnection, controllerConnection;
};

/** A stored state in the plug-in's format with the given layout (its index in the list) and
    master gain. */
inline juce::MemoryBlock makeState (int layoutIndex, double gainDb)
{
    juce::XmlElement state ("PluginState");
    state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
    state.setAttribute ("ProcessorState", "<Parameters><PARAM id=\"Master Gain\" value=\"" + juce::String (gainDb, 1) + "\"/>"
                                          "<PARAM id=\"Channel Config\" value=\"" + juce::String (layoutIndex) + "\"/>"
                                          "<PARAM id=\"Tarn On\" value=\"1\"/></Parameters>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

/** A fixture with the module loaded and one complete instance. */
class RawVst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (module.handle, nullptr) << dlerror();
        ASSERT_TRUE (module.entered);
        ASSERT_NE (module.factory, nullptr);

        plugin = std::make_unique<Instance> (*module.factory, hostContext);
        ASSERT_TRUE (plugin->isComplete());
    }

    void TearDown() override { plugin.reset(); }

    Module module;
    TestHost hostContext;
    std::unique_ptr<Instance> plugin;
};

} // namespace velnor::vst3test

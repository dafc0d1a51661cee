// The built module driven directly through the VST 3 interfaces (module entry, factory,
// component, audio processor, controller), the way hosts and conformance checkers drive it;
// no framework hosting in between.

#include "PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace velnor
{

namespace
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    /** A minimal FUnknown for stack objects the test owns. */
    #define TARNWELL_TEST_UNKNOWN(Interface)                                                             \
        tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override                    \
        {                                                                                                \
            if (FUnknownPrivate::iidEqual (targetIid, Interface::iid) || FUnknownPrivate::iidEqual (targetIid, FUnknown::iid)) \
            {                                                                                            \
                *obj = this;                                                                             \
                return kResultOk;                                                                        \
            }                                                                                            \
            *obj = nullptr;                                                                              \
            return kNoInterface;                                                                         \
        }                                                                                                \
        uint32 PLUGIN_API addRef() override { return 1; }                                                \
        uint32 PLUGIN_API release() override { return 1; }

    struct TestHost final : IHostApplication
    {
        tresult PLUGIN_API getName (String128 name) override
        {
            juce::String ("Tarnwell test host").copyToUTF16 ((juce::CharPointer_UTF16::CharType*) name, 128);
            return kResultOk;
        }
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

    /** The plug-in module, loaded and entered as a host does. */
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

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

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
} // namespace

class RawVst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (module.handle, nullptr) << dlerror();
        ASSERT_TRUE (module.entered);
        ASSERT_NE (module.factory, nullptr);

        for (int32 i = 0; i < module.factory->countClasses(); ++i)
        {
            PClassInfo info;
            module.factory->getClassInfo (i, &info);

            if (std::string (info.category) == kVstAudioEffectClass)
                std::memcpy (componentId, info.cid, sizeof (TUID));
        }

        void* obj = nullptr;
        ASSERT_EQ (module.factory->createInstance (componentId, IComponent::iid, &obj), kResultOk);
        component.ptr = static_cast<IComponent*> (obj);
        ASSERT_EQ (component->initialize (&hostContext), kResultOk);

        processor = query<IAudioProcessor> (component.ptr);
        ASSERT_TRUE (processor);

        TUID controllerId;
        ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
        ASSERT_EQ (module.factory->createInstance (controllerId, IEditController::iid, &obj), kResultOk);
        controller.ptr = static_cast<IEditController*> (obj);
        ASSERT_EQ (controller->initialize (&hostContext), kResultOk);

        // Hosts connect the two halves so that they can talk to each other.
        componentConnection = query<IConnectionPoint> (component.ptr);
        controllerConnection = query<IConnectionPoint> (controller.ptr);
        ASSERT_TRUE (componentConnection && controllerConnection);
        componentConnection->connect (controllerConnection.ptr);
        controllerConnection->connect (componentConnection.ptr);
    }

    void TearDown() override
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

    void start (double sampleRate, int32 blockSize)
    {
        // Main buses are active by default; hosts switch them on before activating.
        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);

        ProcessSetup setup { kRealtime, kSample32, blockSize, sampleRate };
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);
    }

    tresult process (AudioBuffers& buffers, int32 numSamples, IParameterChanges* changes = nullptr)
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
        return processor->process (data);
    }

    ParamID parameterId (const juce::String& title)
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            ParameterInfo info;
            controller->getParameterInfo (i, info);
            if (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)) == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }

    Module module;
    TestHost hostContext;
    TUID componentId {};
    Ref<IComponent> component;
    Ref<IAudioProcessor> processor;
    Ref<IEditController> controller;
    Ref<IConnectionPoint> componentConnection, controllerConnection;
};

TEST_F (RawVst3HostTest, ProcessesWithTheDefaultArrangementsWithoutNegotiating)
{
    // Some hosts activate and process without calling setBusArrangements first.
    BusInfo input, output;
    ASSERT_EQ (component->getBusCount (kAudio, kInput), 1);
    ASSERT_EQ (component->getBusCount (kAudio, kOutput), 1);
    component->getBusInfo (kAudio, kInput, 0, input);
    component->getBusInfo (kAudio, kOutput, 0, output);
    EXPECT_EQ (input.channelCount, 24);
    EXPECT_EQ (output.channelCount, 2);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) input.name)), "Input");
    EXPECT_EQ (component->getBusCount (kEvent, kInput), 0);

    SpeakerArrangement arrangement = 0;
    processor->getBusArrangement (kInput, 0, arrangement);
    EXPECT_EQ (SpeakerArr::getChannelCount (arrangement), 24);

    RoutingInfo in { kAudio, 0, 0 }, out {};
    EXPECT_NE (component->getRoutingInfo (in, out), kInternalError);

    start (48000.0, 512);
    AudioBuffers buffers (24, 2, 512);
    juce::Random random (5);

    // The first chain is built on the plug-in's message thread; until then, and while it fades
    // in, blocks may be silent. Play until the rendered output sounds (bounded in time).
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    bool sounding = false;

    for (int block = 0; ! sounding && juce::Time::getMillisecondCounter() < deadline; ++block)
    {
        for (int channel = 0; channel < 24; ++channel)
            for (int i = 0; i < 512; ++i)
                buffers.input.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

        ASSERT_EQ (process (buffers, 512), kResultOk);
        sounding = block > 50 && buffers.output.getRMSLevel (0, 0, 512) > 0.0f;
        juce::Thread::sleep (1);
    }

    EXPECT_TRUE (sounding);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), 0u);
}

TEST_F (RawVst3HostTest, ActivatesWithEverySupportedArrangement)
{
    for (int numIns = 1; numIns <= 24; ++numIns)
    {
        auto in = juce::getVst3SpeakerArrangement (host::namedChannelSet (numIns));
        auto out = SpeakerArr::kStereo;
        ASSERT_EQ (processor->setBusArrangements (&in, 1, &out, 1), kResultTrue) << numIns;

        SpeakerArrangement applied = 0;
        processor->getBusArrangement (kInput, 0, applied);
        EXPECT_EQ (SpeakerArr::getChannelCount (applied), numIns);

        start (44100.0, 256);
        AudioBuffers buffers (numIns, 2, 256);
        EXPECT_EQ (process (buffers, 256), kResultOk);
        component->setActive (false);
    }

    auto tooMany = juce::getVst3SpeakerArrangement (host::namedChannelSet (25));
    auto stereo = SpeakerArr::kStereo;
    auto mono = SpeakerArr::kMono;
    EXPECT_NE (processor->setBusArrangements (&tooMany, 1, &stereo, 1), kResultTrue);
    EXPECT_NE (processor->setBusArrangements (&stereo, 1, &mono, 1), kResultTrue);
}

TEST_F (RawVst3HostTest, HandlesEmptyAndSilentBlocksAndParameterChanges)
{
    auto stereo = SpeakerArr::kStereo;
    ASSERT_EQ (processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    start (48000.0, 512);

    AudioBuffers buffers (2, 2, 512);
    EXPECT_EQ (process (buffers, 0), kResultOk);

    buffers.inBus.silenceFlags = 0x3;
    EXPECT_EQ (process (buffers, 512), kResultOk);
    EXPECT_EQ (buffers.output.getMagnitude (0, 512), 0.0f);

    ParameterChanges changes;
    auto& queue = changes.queues.emplace_back();
    queue.id = parameterId ("Master Gain");
    int32 index = 0;
    queue.addPoint (0, 0.25, index);
    EXPECT_EQ (process (buffers, 512, &changes), kResultOk);

    // The processor took it: 0.25 of the -48 .. +12 dB range is -33 dB.
    auto* out = new MemoryStream();
    ASSERT_EQ (component->getState (out), kResultOk);
    const auto saved = juce::parseXML (juce::String::fromUTF8 (out->getData() + 8, (int) out->getSize() - 9));
    out->release();
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->getStringAttribute ("ProcessorState").contains ("id=\"Master Gain\" value=\"-33.0\""))
        << saved->getStringAttribute ("ProcessorState");
}

TEST_F (RawVst3HostTest, StateRoundTripThroughComponentAndController)
{
    // A stored block with the dark skin, a non-default gain and layout, and one speaker off.
    juce::XmlElement state ("PluginState");
    state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
    state.setAttribute ("ConfigState", "<ConfigState isDark=\"1\"/>");
    state.setAttribute ("ProcessorState", "<Parameters><PARAM id=\"Master Gain\" value=\"-9.5\"/>"
                                          "<PARAM id=\"Channel Config\" value=\"5\"/><PARAM id=\"Tarn On\" value=\"1\"/></Parameters>");
    state.setAttribute ("SpeakerActivity", "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL=\"5.1ch\">"
                                           "<SPEAKER LABEL=\"LFE\" ACTIVE=\"0\"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    auto* in = new MemoryStream (block.getData(), (TSize) block.getSize());
    ASSERT_EQ (component->setState (in), kResultOk);
    in->release();

    // The restore runs later on the plug-in's message thread.
    juce::String saved;
    for (int attempt = 0; attempt < 200 && ! saved.contains ("isDark=&quot;1&quot;"); ++attempt)
    {
        juce::Thread::sleep (10);
        auto* out = new MemoryStream();
        ASSERT_EQ (component->getState (out), kResultOk);
        saved = juce::String::fromUTF8 (out->getData() + 8, (int) out->getSize() - 9);
        out->release();
    }

    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getStringAttribute ("ConfigState").contains ("isDark=\"1\""));
    EXPECT_TRUE (xml->getStringAttribute ("ProcessorState").contains ("value=\"-9.5\""));
    EXPECT_TRUE (xml->getStringAttribute ("SpeakerActivity").contains ("<SPEAKER LABEL=\"LFE\" ACTIVE=\"0\"/>"));

    auto* componentState = new MemoryStream();
    component->getState (componentState);
    componentState->seek (0, IBStream::kIBSeekSet, nullptr);
    const auto result = controller->setComponentState (componentState);
    EXPECT_TRUE (result == kResultOk || result == kNotImplemented) << result;
    componentState->release();

    // -9.5 dB on the -48 .. +12 dB range.
    EXPECT_NEAR (controller->getParamNormalized (parameterId ("Master Gain")), (48.0 - 9.5) / 60.0, 1e-6);
}

TEST_F (RawVst3HostTest, ProgramListNamesItsProgram)
{
    auto units = query<IUnitInfo> (controller.ptr);
    ASSERT_TRUE (units);

    for (int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        ProgramListInfo info;
        ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk);

        for (int32 program = 0; program < info.programCount; ++program)
        {
            String128 name {};
            units->getProgramName (info.id, program, name);
            EXPECT_FALSE (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)).isEmpty());
        }
    }

    UnitInfo root;
    EXPECT_EQ (units->getUnitInfo (0, root), kResultOk);
}

} // namespace velnor

#include "PluginHost.h"

#include <stdexcept>

namespace velnor::host
{

juce::File moduleOf (const juce::File& bundle)
{
   #if JUCE_WINDOWS
    // The framework's Windows hosting opens the DLL itself and fails on the bundle folder.
    if (bundle.isDirectory())
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
   #endif

    return bundle;
}

LoadedPlugin loadVst3 (const juce::File& bundleOrModule, double sampleRate, int blockSize)
{
    const auto bundle = moduleOf (bundleOrModule);

    if (! bundle.exists())
        throw std::runtime_error ("No plug-in at " + bundle.getFullPathName().toStdString());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
        throw std::runtime_error ("No VST 3 plug-in class found in " + bundle.getFullPathName().toStdString());

    LoadedPlugin plugin;
    plugin.description = *descriptions.getFirst();

    juce::String error;
    plugin.instance = format.createInstanceFromDescription (plugin.description, sampleRate, blockSize, error);

    if (plugin.instance == nullptr)
        throw std::runtime_error ("Could not create the plug-in: " + error.toStdString());

    return plugin;
}

juce::File defaultBundle()
{
    return juce::File (TARNWELL_VST3_BUNDLE);
}

juce::AudioChannelSet namedChannelSet (int numChannels)
{
    using Set = juce::AudioChannelSet;

    switch (numChannels)
    {
        case 1:  return Set::mono();
        case 2:  return Set::stereo();
        case 3:  return Set::createLCR();
        case 4:  return Set::quadraphonic();
        case 5:  return Set::create5point0();
        case 6:  return Set::create5point1();
        case 7:  return Set::create7point0();
        case 8:  return Set::create7point1();
        case 9:  return Set::create7point0point2();
        case 10: return Set::create7point1point2();
        case 11: return Set::create7point0point4();
        case 12: return Set::create7point1point4();
        case 14: return Set::create7point1point6();
        case 16: return Set::create9point1point6();
        default: break;
    }

    // 9.0.6: the 9.1.6 set without its LFE.
    if (numChannels == 15)
    {
        auto set = Set::create9point1point6();
        set.removeChannel (Set::LFE);
        return set;
    }

    // The speakers of the 22.2 arrangement, in the VST 3 speaker-bit order.
    using T = Set::ChannelType;
    const T speakers222[] = {
        T::left, T::right, T::centre, T::LFE, T::leftSurround, T::rightSurround, T::leftCentre, T::rightCentre,
        T::centreSurround, T::leftSurroundSide, T::rightSurroundSide, T::topMiddle, T::topFrontLeft,
        T::topFrontCentre, T::topFrontRight, T::topRearLeft, T::topRearCentre, T::topRearRight, T::LFE2,
        T::topSideLeft, T::topSideRight, T::bottomFrontLeft, T::bottomFrontCentre, T::bottomFrontRight,
    };

    juce::Array<T> types;
    for (int i = 0; i < juce::jmin (numChannels, (int) std::size (speakers222)); ++i)
        types.add (speakers222[i]);

    // Beyond 22.2 only proximity speakers are left; hosts never offer such sets, but a test
    // needs one to see them refused.
    if (numChannels > (int) std::size (speakers222))
        types.add (T::proximityLeft);

    return Set::channelSetWithChannels (types);
}

bool applyLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return plugin.setBusesLayout (layout);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

HostedState::HostedState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, componentState;
    plugin.getStateInformation (hostState);
    wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        throw std::runtime_error ("unexpected host state");

    componentState.fromBase64Encoding (component->getAllSubText());
    state = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());

    if (state == nullptr)
        throw std::runtime_error ("the plug-in's state is not readable");
}

void HostedState::restoreInto (juce::AudioPluginInstance& plugin) const
{
    juce::MemoryBlock componentState, hostState;
    juce::AudioProcessor::copyXmlToBinary (*state, componentState);
    component->deleteAllTextElements();
    component->addTextElement (componentState.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*wrapper, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

void restoreWithPersonalSet (juce::AudioPluginInstance& plugin, const juce::File& file, const juce::String& digest)
{
    HostedState hosted (plugin);
    auto config = juce::parseXML (hosted.get().getStringAttribute ("ConfigState"));

    if (config == nullptr)
        throw std::runtime_error ("cannot restore a state with a personal set");

    config->setAttribute ("personalSetName", file.getFileName());
    config->setAttribute ("personalSetDigest", digest);
    config->setAttribute ("personalSetPath", file.getFullPathName());
    hosted.get().setAttribute ("ConfigState", config->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    hosted.restoreInto (plugin);
}

} // namespace velnor::host

#include "HeadphoneEqSession.h"

#include "ConfigProperties.h"
#include "sets/PersonalSetLibrary.h"

namespace velnor
{

HeadphoneEqSession::HeadphoneEqSession (juce::ValueTree config, juce::File folder, std::function<double()> rate)
    : configState (std::move (config)),
      dataFolder (std::move (folder)),
      sampleRate (std::move (rate))
{
    configState.addListener (this);
    followStoredCorrection();
}

HeadphoneEqSession::~HeadphoneEqSession()
{
    configState.removeListener (this);
}

std::shared_ptr<const HeadphoneCorrection> HeadphoneEqSession::getCorrection() const
{
    const std::lock_guard<std::mutex> lock (correctionLock);
    return current;
}

juce::File HeadphoneEqSession::defaultDataFolder()
{
    return PersonalSetLibrary::defaultFolder().getSiblingFile ("Headphones");
}

juce::File HeadphoneEqSession::copyOf (const juce::String& digest, const juce::String& extension) const
{
    // Both come from a stored session: only a digest and a known extension may name a file.
    if (digest.length() != 64 || ! digest.containsOnly ("0123456789abcdef")
        || ! (extension.equalsIgnoreCase (".txt") || extension.equalsIgnoreCase (".wav")))
        return {};

    return dataFolder.getChildFile (digest + extension.toLowerCase());
}

double HeadphoneEqSession::checkedRate() const
{
    const auto rate = sampleRate != nullptr ? sampleRate() : 0.0;
    return rate > 0.0 ? rate : 48000.0;
}

//==============================================================================
bool HeadphoneEqSession::choose (const juce::File& file)
{
    std::shared_ptr<const HeadphoneCorrection> correction;

    try
    {
        correction = HeadphoneCorrection::load (file, checkedRate());
    }
    catch (const std::bad_alloc&)
    {
        problem = file.getFileName() + " is too large to load";
        return false;
    }
    catch (const std::exception& e)
    {
        problem = juce::String::fromUTF8 (e.what());
        return false;
    }

    // A copy under the digest: what a session finds the file by once it has moved.
    const auto copy = copyOf (correction->getDigest(), correction->getFileExtension());

    if (copy != juce::File() && ! copy.existsAsFile() && (! dataFolder.createDirectory() || ! file.copyFileTo (copy)))
        juce::Logger::writeToLog ("Tarnwell: could not keep a copy of " + file.getFullPathName() + " in " + dataFolder.getFullPathName());

    {
        const juce::ScopedValueSetter<bool> storing (isStoring, true);
        configState.setProperty (ConfigProperties::headphoneEqName, correction->getName(), nullptr);
        configState.setProperty (ConfigProperties::headphoneEqDigest, correction->getDigest(), nullptr);
        configState.setProperty (ConfigProperties::headphoneEqPath, file.getFullPathName(), nullptr);
    }

    problem.clear();
    setCurrent (std::move (correction), true, false);
    return true;
}

void HeadphoneEqSession::useNone()
{
    problem.clear();

    {
        const juce::ScopedValueSetter<bool> storing (isStoring, true);
        configState.removeProperty (ConfigProperties::headphoneEqName, nullptr);
        configState.removeProperty (ConfigProperties::headphoneEqDigest, nullptr);
        configState.removeProperty (ConfigProperties::headphoneEqPath, nullptr);
    }

    setCurrent (nullptr, true, false);
}

//==============================================================================
void HeadphoneEqSession::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (! isStoring && (property == ConfigProperties::headphoneEqDigest || property == ConfigProperties::headphoneEqPath))
        followStoredCorrection();
}

void HeadphoneEqSession::followStoredCorrection()
{
    const auto digest = configState.getProperty (ConfigProperties::headphoneEqDigest).toString();

    if (digest.isEmpty())
    {
        problem.clear();
        setCurrent (nullptr, true, true);
        return;
    }

    if (const auto correction = getCorrection(); correction != nullptr && correction->getDigest() == digest)
    {
        problem.clear();
        return;
    }

    if (auto correction = find (configState))
    {
        problem.clear();
        setCurrent (std::move (correction), true, true);
        return;
    }

    const auto name = configState.getProperty (ConfigProperties::headphoneEqName).toString();
    problem = "The headphone correction \"" + (name.isNotEmpty() ? name : digest.substring (0, 12))
              + "\" of this session cannot be found; the headphones play uncorrected.";
    setCurrent (nullptr, true, true);
}

bool HeadphoneEqSession::preset (const juce::ValueTree& stored)
{
    if (! stored.isValid())
        return false;

    const auto digest = stored.getProperty (ConfigProperties::headphoneEqDigest).toString();

    if (const auto correction = getCorrection(); correction != nullptr && correction->getDigest() == digest)
        return false;

    return setCurrent (digest.isEmpty() ? nullptr : find (stored), false, true);
}

std::shared_ptr<const HeadphoneCorrection> HeadphoneEqSession::find (const juce::ValueTree& config) const
{
    const auto digest = config.getProperty (ConfigProperties::headphoneEqDigest).toString();
    const auto name = config.getProperty (ConfigProperties::headphoneEqName).toString();
    const auto path = config.getProperty (ConfigProperties::headphoneEqPath).toString();

    if (digest.isEmpty())
        return nullptr;

    const auto original = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    for (const auto& candidate : { original, copyOf (digest, ".txt"), copyOf (digest, ".wav") })
    {
        if (candidate == juce::File())
            continue;

        try
        {
            return HeadphoneCorrection::load (candidate, checkedRate(), name, digest);
        }
        catch (const std::exception&)
        {
            // Missing, changed since, or of the right digest but unusable now: try the next.
        }
    }

    return nullptr;
}

bool HeadphoneEqSession::setCurrent (std::shared_ptr<const HeadphoneCorrection> correction, bool notify, bool atOnce)
{
    {
        const std::lock_guard<std::mutex> lock (correctionLock);

        if (current == correction)
            return false;

        current = std::move (correction);
    }

    if (notify && onCorrectionChanged != nullptr)
        onCorrectionChanged (atOnce);

    return true;
}

} // namespace velnor

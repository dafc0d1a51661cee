#include "AmbisonicInputSession.h"

#include "ConfigProperties.h"

namespace velnor
{

AmbisonicInputSession::AmbisonicInputSession (juce::ValueTree state) : configState (std::move (state))
{
    configState.addListener (this);
    follow();
}

AmbisonicInputSession::~AmbisonicInputSession()
{
    configState.removeListener (this);
}

AmbisonicNormalisation AmbisonicInputSession::normalisationOf (const juce::var& stored) noexcept
{
    if (! stored.isInt() && ! stored.isInt64() && ! stored.isDouble() && ! stored.isString())
        return AmbisonicNormalisation::sn3d;

    const auto kind = stored.isString() ? stored.toString().getIntValue() : (int) stored;
    return kind == 1 ? AmbisonicNormalisation::n3d : (kind == 2 ? AmbisonicNormalisation::fuma : AmbisonicNormalisation::sn3d);
}

void AmbisonicInputSession::setNormalisation (AmbisonicNormalisation normalisation)
{
    configState.setProperty (ConfigProperties::ambisonicNormalisation, (int) normalisation, nullptr);
}

AmbisonicNormalisation AmbisonicInputSession::getNormalisation() const noexcept
{
    return static_cast<AmbisonicNormalisation> (value.load());
}

void AmbisonicInputSession::preset (const juce::ValueTree& storedConfiguration) noexcept
{
    value = (int) normalisationOf (storedConfiguration.getProperty (ConfigProperties::ambisonicNormalisation));
}

void AmbisonicInputSession::follow() noexcept
{
    value = (int) normalisationOf (configState.getProperty (ConfigProperties::ambisonicNormalisation));
}

void AmbisonicInputSession::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == configState && property == ConfigProperties::ambisonicNormalisation)
    {
        follow();
        sendChangeMessage();
    }
}

void AmbisonicInputSession::valueTreeRedirected (juce::ValueTree&)
{
    follow();
    sendChangeMessage();
}

} // namespace velnor

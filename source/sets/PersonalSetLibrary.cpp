#include "PersonalSetLibrary.h"

#include <stdexcept>

namespace velnor
{

PersonalSetLibrary::PersonalSetLibrary (juce::File dataFolder, std::shared_ptr<const SetReader> setReader)
    : store (std::move (dataFolder), ".sofa"), reader (std::move (setReader))
{
}

juce::File PersonalSetLibrary::defaultFolder()
{
    return PreparedStore::defaultFolder ("Sets");
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::findPrepared (const juce::String& digest, const juce::String& name,
                                                                         juce::String* whyNot) const
{
    const auto note = [whyNot] (const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;

        return nullptr;
    };

    juce::String reason;
    const auto bytes = store.readPrepared (digest, PreparedSet::largestSize, reason);

    if (! bytes.has_value())
        return note (reason);

    try
    {
        auto prepared = PreparedSet::decode (static_cast<const unsigned char*> (bytes->getData()), bytes->getSize());

        if (prepared.sourceDigest != digest.toStdString())
            return note ("has a prepared copy of another file");

        if (prepared.builtInDigest != PersonalHeadSet::builtInDigest())
            return note ("was prepared by another version of Tarnwell");

        return PersonalHeadSet::fromPrepared (std::move (prepared), name);
    }
    catch (const std::exception& error)
    {
        return note ("has a prepared copy that cannot be used: " + juce::String::fromUTF8 (error.what()));
    }
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::choose (const juce::File& file) const
{
    const auto name = file.getFileName();
    const auto bytes = PreparedStore::readWhole (file, name);

    // A set chosen before reads as it was prepared.
    if (auto known = findPrepared (PersonalHeadSet::digestOf (bytes), name))
        return known;

    return prepareAndKeep (bytes, name);
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::prepareAgain (const juce::String& digest, const juce::String& name,
                                                                         const juce::File& whereItWas) const
{
    using Set = std::shared_ptr<const PersonalHeadSet>;
    return store.prepareAgain<Set> (digest, name, whereItWas,
                                    [&name] (const juce::File& file) { return PreparedStore::readWhole (file, name); },
                                    [this, &name] (const juce::MemoryBlock& bytes) { return prepareAndKeep (bytes, name); });
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::prepareAndKeep (const juce::MemoryBlock& bytes, const juce::String& name) const
{
    auto prepared = reader->prepare (bytes, name);
    const auto digest = PersonalHeadSet::digestOf (bytes);

    if (prepared.sourceDigest != digest.toStdString() || prepared.builtInDigest != PersonalHeadSet::builtInDigest())
        throw std::runtime_error ((name + " cannot be read: the set reader is of another version").toStdString());

    const auto encoded = prepared.encode();
    auto set = PersonalHeadSet::fromPrepared (std::move (prepared), name);
    store.keep (digest, bytes, encoded, name);
    return set;
}

} // namespace velnor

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
    using Set = std::shared_ptr<const PersonalHeadSet>;
    return store.findPrepared<PreparedSet, Set> (digest, PersonalHeadSet::builtInDigest(), whyNot,
                                                 [&name] (PreparedSet prepared) { return PersonalHeadSet::fromPrepared (std::move (prepared), name); });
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
    using Set = std::shared_ptr<const PersonalHeadSet>;
    return store.prepareAndKeep<PreparedSet, Set> (bytes, name, PersonalHeadSet::builtInDigest(),
                                                   [this, &name] (const juce::MemoryBlock& source) { return reader->prepare (source, name); },
                                                   [&name] (PreparedSet prepared) { return PersonalHeadSet::fromPrepared (std::move (prepared), name); });
}

} // namespace velnor

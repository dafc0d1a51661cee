#include "session/ConfigProperties.h"
#include "session/HeadphoneEqSession.h"

#include <gtest/gtest.h>

namespace velnor
{
namespace
{
    struct HeadphoneEqSessionTest : ::testing::Test
    {
        juce::TemporaryFile dataFolder { "", juce::TemporaryFile::useHiddenFile };
        juce::TemporaryFile filesFolder { "", juce::TemporaryFile::useHiddenFile };
        juce::ValueTree config { ConfigProperties::type };

        void SetUp() override
        {
            filesFolder.getFile().createDirectory();
        }

        void TearDown() override
        {
            dataFolder.getFile().deleteRecursively();
            filesFolder.getFile().deleteRecursively();
        }

        juce::File write (const juce::String& name, const juce::String& text)
        {
            const auto file = filesFolder.getFile().getChildFile (name);
            file.replaceWithText (text);
            return file;
        }

        std::unique_ptr<HeadphoneEqSession> makeSession (juce::ValueTree tree)
        {
            return std::make_unique<HeadphoneEqSession> (tree, dataFolder.getFile(), [] { return 48000.0; });
        }
    };
} // namespace

TEST_F (HeadphoneEqSessionTest, AChosenFileIsKeptByNameDigestAndACopy)
{
    auto session = makeSession (config);
    auto changes = 0;
    session->onCorrectionChanged = [&] (bool atOnce) { ++changes; EXPECT_FALSE (atOnce); };

    const auto file = write ("HD 600 ParametricEQ.txt", "Preamp: -6.2 dB\nFilter 1: ON PK Fc 105 Hz Gain -2.3 dB Q 0.70\n");
    ASSERT_TRUE (session->choose (file)) << session->getProblem();
    EXPECT_EQ (changes, 1);

    const auto correction = session->getCorrection();
    ASSERT_NE (correction, nullptr);
    EXPECT_EQ (config[ConfigProperties::headphoneEqName].toString(), "HD 600 ParametricEQ.txt");
    EXPECT_EQ (config[ConfigProperties::headphoneEqDigest].toString(), correction->getDigest());
    EXPECT_EQ (config[ConfigProperties::headphoneEqPath].toString(), file.getFullPathName());
    EXPECT_TRUE (session->copyOf (correction->getDigest(), ".txt").existsAsFile());

    // Only a digest and a correction's extension name a copy.
    EXPECT_EQ (session->copyOf ("../../etc/passwd", ".txt"), juce::File());
    EXPECT_EQ (session->copyOf (correction->getDigest(), ".sh"), juce::File());
}

TEST_F (HeadphoneEqSessionTest, ABadFileLeavesTheCorrectionInUseAndSaysWhy)
{
    auto session = makeSession (config);
    ASSERT_TRUE (session->choose (write ("good.txt", "Preamp: -3 dB")));
    const auto good = session->getCorrection();

    for (const auto& [name, text, reason] : { std::make_tuple ("type.txt", "Filter: ON ZZ Fc 100 Hz", "type.txt: line 1: unknown filter type"),
                                              std::make_tuple ("empty.txt", "", "empty.txt: the file is empty") })
    {
        EXPECT_FALSE (session->choose (write (name, text)));
        EXPECT_TRUE (session->getProblem().startsWith (reason)) << session->getProblem();
        EXPECT_EQ (session->getCorrection(), good);
        EXPECT_EQ (config[ConfigProperties::headphoneEqName].toString(), "good.txt");
    }

    EXPECT_FALSE (session->choose (filesFolder.getFile().getChildFile ("missing.txt")));
    EXPECT_EQ (session->getCorrection(), good);
}

TEST_F (HeadphoneEqSessionTest, ARestoredSessionFindsItsFileByDigestAfterItMoved)
{
    juce::String digest;

    {
        auto session = makeSession (config);
        const auto file = write ("moves.txt", "Filter 1: ON HSC Fc 8000 Hz Gain -4 dB Q 0.5");
        ASSERT_TRUE (session->choose (file));
        digest = session->getCorrection()->getDigest();
        file.deleteFile();
    }

    juce::ValueTree restored (ConfigProperties::type);
    auto session = makeSession (restored);
    auto atOnce = false;
    session->onCorrectionChanged = [&] (bool restoredAtOnce) { atOnce = restoredAtOnce; };
    restored.copyPropertiesFrom (config, nullptr);

    ASSERT_NE (session->getCorrection(), nullptr);
    EXPECT_EQ (session->getCorrection()->getDigest(), digest);
    EXPECT_EQ (session->getCorrection()->getName(), "moves.txt");
    EXPECT_TRUE (atOnce);
    EXPECT_TRUE (session->getProblem().isEmpty());

    // A state read on another thread finds it too, without touching the tree.
    auto other = makeSession (juce::ValueTree (ConfigProperties::type));
    EXPECT_TRUE (other->preset (config));
    EXPECT_EQ (other->getCorrection()->getDigest(), digest);
    EXPECT_FALSE (other->preset (config));
}

TEST_F (HeadphoneEqSessionTest, AMissingFileSaysSoAndPlaysWithoutCorrection)
{
    juce::ValueTree stored (ConfigProperties::type);
    stored.setProperty (ConfigProperties::headphoneEqName, "Gone.txt", nullptr);
    stored.setProperty (ConfigProperties::headphoneEqDigest, juce::String::repeatedString ("ab", 32), nullptr);
    stored.setProperty (ConfigProperties::headphoneEqPath, filesFolder.getFile().getChildFile ("Gone.txt").getFullPathName(), nullptr);

    auto session = makeSession (stored);
    EXPECT_EQ (session->getCorrection(), nullptr);
    EXPECT_TRUE (session->getProblem().contains ("\"Gone.txt\" of this session cannot be found")) << session->getProblem();

    // A file of the same name but other contents is not the session's.
    write ("Gone.txt", "Preamp: -1 dB");
    auto again = makeSession (stored);
    EXPECT_EQ (again->getCorrection(), nullptr);

    // Sessions from before corrections have none, and None forgets the file.
    EXPECT_EQ (makeSession (juce::ValueTree (ConfigProperties::type))->getCorrection(), nullptr);
    ASSERT_TRUE (again->choose (write ("new.txt", "Preamp: -1 dB")));
    again->useNone();
    EXPECT_EQ (again->getCorrection(), nullptr);
    EXPECT_FALSE (stored.hasProperty (ConfigProperties::headphoneEqDigest));
}

} // namespace velnor

#include "support/TestUtilities.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>

// The committed images are drawn by tools/artwork; these tests hold them to the formats the
// editor relies on and to the program that draws them.

namespace velnor::test
{
namespace
{

const juce::File resources{TARNWELL_RESOURCES_DIR};

const juce::StringArray& speakerIconNames()
{
    static const juce::StringArray names{
        "BC",  "BL",  "BR",  "BtBL", "BtBR", "BtFC", "BtFL", "BtFR", "C",    "FC",   "FL",   "FLc",   "FR",
        "FRc", "HC",  "HL",  "HLs",  "HR",   "HRs",  "L",    "LFE",  "LFE1", "LFE2", "Lrs",  "Ls",    "Lss",
        "Ltf", "Ltm", "Ltr", "Lw",   "R",    "Rrs",  "Rs",   "Rss",  "Rtf",  "Rtm",  "Rtr",  "Rw",    "SL",
        "SR",  "SiL", "SiR", "T",    "TpBC", "TpBL", "TpBR", "TpC",  "TpFC", "TpFL", "TpFR", "TpSiL", "TpSiR"};
    return names;
}

struct ExpectedImage
{
    juce::String relativePath;
    int width = 0;
    int height = 0;
};

std::vector<ExpectedImage> expectedImages()
{
    std::vector<ExpectedImage> images;

    for (const auto& name : speakerIconNames())
    {
        images.push_back ({"speaker_icons/active/" + name + ".png", 142, 100});
        images.push_back ({"speaker_icons/inactive/" + name + ".png", 142, 100});
    }

    images.push_back ({"ui/Light Mode Skin.png", 1652, 1078});
    images.push_back ({"ui/Dark Mode Skin.png", 1652, 1078});
    images.push_back ({"ui/Light Mode Active.png", 264, 164});
    images.push_back ({"ui/Dark Mode Active.png", 264, 164});
    images.push_back ({"ui/Info Icon.png", 40, 40});
    images.push_back ({"ui/Help Icon.png", 40, 40});
    images.push_back ({"ui/Slider Thumb.png", 124, 148});
    images.push_back ({"ui/Plugin Logo.png", 668, 87});
    images.push_back ({"ui/Tarn Logo.png", 190, 152});
    images.push_back ({"ui/Navigation Close.png", 64, 64});
    return images;
}

/** The fields of a PNG file's IHDR chunk, read from the bytes rather than through a decoder,
    which would accept any colour type and hide how the file is stored. */
struct PngHeader
{
    bool valid = false;
    juce::uint32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

PngHeader readPngHeader (const juce::File& file)
{
    juce::MemoryBlock bytes;
    PngHeader header;

    if (! file.loadFileAsData (bytes) || bytes.getSize() < 33)
        return header;

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const juce::uint8 signature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    const auto bigEndian = [data] (size_t offset) { return juce::ByteOrder::bigEndianInt (data + offset); };

    header.valid = std::memcmp (data, signature, sizeof (signature)) == 0 && std::memcmp (data + 12, "IHDR", 4) == 0;
    header.width = bigEndian (16);
    header.height = bigEndian (20);
    header.bitDepth = data[24];
    header.colourType = data[25];
    header.interlace = data[28];
    return header;
}

juce::Image loadImage (const juce::String& relativePath)
{
    return juce::ImageFileFormat::loadFrom (resources.getChildFile (relativePath));
}

/** PNG files below a folder, by path relative to it, sorted. */
juce::StringArray pngFilesBelow (const juce::File& root)
{
    juce::StringArray paths;

    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*.png"))
        paths.add (file.getRelativePathFrom (root).replaceCharacter ('\\', '/'));

    paths.sort (false);
    return paths;
}

juce::StringArray committedArtwork()
{
    juce::StringArray paths;

    for (const auto& group : {"speaker_icons", "ui"})
        for (const auto& path : pngFilesBelow (resources.getChildFile (group)))
            paths.add (juce::String (group) + "/" + path);

    paths.sort (false);
    return paths;
}

} // namespace

TEST (Artwork, EveryImageHasItsSizeAndIsEightBitRgbaWithoutInterlacing)
{
    for (const auto& expected : expectedImages())
    {
        SCOPED_TRACE (expected.relativePath);
        const auto header = readPngHeader (resources.getChildFile (expected.relativePath));

        ASSERT_TRUE (header.valid);
        EXPECT_EQ (header.width, (juce::uint32) expected.width);
        EXPECT_EQ (header.height, (juce::uint32) expected.height);
        EXPECT_EQ (header.bitDepth, 8);
        EXPECT_EQ (header.colourType, 6); // RGB with alpha
        EXPECT_EQ (header.interlace, 0);
    }
}

TEST (Artwork, NothingBesideTheExpectedImagesIsCommitted)
{
    juce::StringArray expected;

    for (const auto& image : expectedImages())
        expected.add (image.relativePath);

    expected.sort (false);
    EXPECT_EQ (committedArtwork(), expected);
}

TEST (Artwork, BothSpeakerIconGroupsHoldTheSameFiftyTwoNames)
{
    juce::StringArray expected;

    for (const auto& name : speakerIconNames())
        expected.add (name + ".png");

    expected.sort (false);
    ASSERT_EQ (expected.size(), 52);
    EXPECT_EQ (pngFilesBelow (resources.getChildFile ("speaker_icons/active")), expected);
    EXPECT_EQ (pngFilesBelow (resources.getChildFile ("speaker_icons/inactive")), expected);
}

TEST (Artwork, ActiveAndInactiveIconsOfASpeakerDifferOnlyInColour)
{
    for (const auto& name : speakerIconNames())
    {
        SCOPED_TRACE (name);
        const auto active = loadImage ("speaker_icons/active/" + name + ".png");
        const auto inactive = loadImage ("speaker_icons/inactive/" + name + ".png");

        ASSERT_TRUE (active.isValid());
        ASSERT_TRUE (inactive.isValid());
        ASSERT_EQ (active.getBounds(), inactive.getBounds());

        int alphaMismatches = 0, colourDifferences = 0;

        for (int y = 0; y < active.getHeight(); ++y)
        {
            for (int x = 0; x < active.getWidth(); ++x)
            {
                const auto a = active.getPixelAt (x, y);
                const auto b = inactive.getPixelAt (x, y);

                if (a.getAlpha() != b.getAlpha())
                    ++alphaMismatches;
                else if (a.getAlpha() == 255 && a.getARGB() != b.getARGB())
                    ++colourDifferences;
            }
        }

        EXPECT_EQ (alphaMismatches, 0);
        EXPECT_GT (colourDifferences, 100);
    }
}

TEST (Artwork, SpeakerBadgesAreSolidInTheMiddleAndTransparentAtTheCorners)
{
    // The speaker buttons hit-test on alpha above 128.
    for (const auto& name : speakerIconNames())
    {
        SCOPED_TRACE (name);
        const auto icon = loadImage ("speaker_icons/active/" + name + ".png");
        ASSERT_TRUE (icon.isValid());

        const auto right = icon.getWidth() - 1, bottom = icon.getHeight() - 1;
        const auto centre = icon.getBounds().getCentre();

        EXPECT_EQ (icon.getPixelAt (centre.x, centre.y).getAlpha(), 255);
        EXPECT_EQ (icon.getPixelAt (centre.x - 30, centre.y).getAlpha(), 255);
        EXPECT_EQ (icon.getPixelAt (centre.x + 30, centre.y).getAlpha(), 255);

        for (const auto corner : {juce::Point<int> (0, 0), {right, 0}, {0, bottom}, {right, bottom}})
            EXPECT_LE (icon.getPixelAt (corner.x, corner.y).getAlpha(), 128);
    }
}

TEST (Artwork, RedrawingWritesTheCommittedFilesByteForByte)
{
    const test::ScratchFolder scratch ("tarnwell-artwork-test");

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray{TARNWELL_ARTWORK_PROGRAM, scratch.folder.getFullPathName()}));
    const auto output = program.readAllProcessOutput();
    ASSERT_TRUE (program.waitForProcessToFinish (120000)) << output;
    ASSERT_EQ (program.getExitCode(), 0u) << output;

    const auto drawn = pngFilesBelow (scratch.folder);
    ASSERT_EQ (drawn, committedArtwork());

    for (const auto& path : drawn)
    {
        SCOPED_TRACE (path);
        juce::MemoryBlock redrawn, committed;
        ASSERT_TRUE (scratch.folder.getChildFile (path).loadFileAsData (redrawn));
        ASSERT_TRUE (resources.getChildFile (path).loadFileAsData (committed));
        EXPECT_TRUE (redrawn == committed);
    }
}

} // namespace velnor::test

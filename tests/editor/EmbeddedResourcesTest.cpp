/*
 * Checks EmbeddedResources::lookup and loadEmbeddedImage against the PNG files on disk: each of
 * four resource names must give the file's exact bytes and decode at its listed size, names that
 * hash to nothing must give null and size zero, and two tests show that lookup matches on the hash
 * alone, with bytes from 0x80 up counted as negative chars.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "EditorTestSupport.h"
#include "EmbeddedResources.h"

namespace
{
    // resourceName is the key passed to lookup, fileName the file in the resources folder whose
    // bytes it must match, and width and height the decoded size expected.
    struct Resource
    {
        const char* resourceName;
        const char* fileName;
        int width;
        int height;
    };

    void PrintTo(const Resource& r, std::ostream* os) { *os << r.resourceName; }

    const Resource resources[] = {
        { "background_png", "background.png", 1000, 651 },
        { "doubledimage_png", "doubledimage.png", 220, 178 },
        { "indicator_png", "indicator.png", 7, 100 },
        { "knob_png", "knob.png", 200, 200 },
    };

    // The eight-byte PNG signature, compared first so a wrong resource shows up as a plain
    // signature mismatch before the full comparison.
    constexpr unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    class EmbeddedResourceTable : public testing::TestWithParam<Resource> {};
}

TEST_P(EmbeddedResourceTable, LookupGivesTheFileBytesUnchanged)
{
    const auto& resource = GetParam();
    const auto fileBytes = editor_test::resourceBytes(resource.fileName);
    ASSERT_GT(fileBytes.getSize(), sizeof (pngSignature));

    // Preset to a size lookup cannot return, so the check below shows the call wrote it.
    int size = -12345;
    const char* data = EmbeddedResources::lookup(resource.resourceName, size);

    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, static_cast<int>(fileBytes.getSize()));
    EXPECT_EQ(std::memcmp(data, pngSignature, sizeof (pngSignature)), 0);
    EXPECT_EQ(std::memcmp(data, fileBytes.getData(), fileBytes.getSize()), 0);
}

TEST_P(EmbeddedResourceTable, LoadEmbeddedImageDecodesAtTheDocumentedSize)
{
    const auto& resource = GetParam();
    const juce::Image image = loadEmbeddedImage(resource.resourceName);

    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), resource.width);
    EXPECT_EQ(image.getHeight(), resource.height);
}

// Test names are the file names without their last four characters, so "knob.png" gives "knob".
INSTANTIATE_TEST_SUITE_P(FourPictures, EmbeddedResourceTable, testing::ValuesIn(resources),
                          [] (const testing::TestParamInfo<Resource>& testInfo)
                          { return std::string(testInfo.param.fileName).substr(0, std::strlen(testInfo.param.fileName) - 4); });

TEST(EmbeddedResources, NamesThatMatchNoHashGiveNothingAndSizeZero)
{
    // The file name, a capital letter and the null/empty names; the size is pre-set to garbage to
    // show that it is written on every call.
    const char* const names[] = { nullptr, "", "knob.png", "Knob_png", "knob_pn", "knob_png ", "background" };

    for (const char* name : names)
    {
        int size = 777;
        EXPECT_EQ(EmbeddedResources::lookup(name, size), nullptr) << (name != nullptr ? name : "(null)");
        EXPECT_EQ(size, 0) << (name != nullptr ? name : "(null)");
        // loadEmbeddedImage must also give an invalid image for each of these names, null
        // included.
        EXPECT_FALSE(loadEmbeddedImage(name).isValid()) << (name != nullptr ? name : "(null)");
    }
}

TEST(EmbeddedResources, OnlyTheHashIdentifiesAResource)
{
    // "knob_poH" has the same 31-multiplier hash as "knob_png" (0xe90704e0): it finds the knob.
    int knobSize = 0;
    const char* knob = EmbeddedResources::lookup("knob_png", knobSize);

    int collidingSize = -1;
    const char* colliding = EmbeddedResources::lookup("knob_poH", collidingSize);

    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(colliding, knob);
    EXPECT_EQ(collidingSize, knobSize);
    // The size found is also checked against the knob file itself, so a collision that reached
    // some other resource could not pass.
    EXPECT_EQ(collidingSize, static_cast<int>(editor_test::resourceFile("knob.png").getSize()));
    EXPECT_EQ(loadEmbeddedImage("knob_poH").getWidth(), 200);
}

TEST(EmbeddedResources, BytesFrom0x80OnAreHashedAsSignedChars)
{
    // "knob_pr" then 0xeb: ('r' - 'n') * 31 = 124 and 'g' - 124 = -21, which is 0xeb read as a
    // signed char. So this name finds the knob only when such bytes count as negative.
    int knobSize = 0;
    const char* knob = EmbeddedResources::lookup("knob_png", knobSize);

    int size = 0;
    EXPECT_EQ(EmbeddedResources::lookup("knob_pr\xeb", size), knob);
    EXPECT_EQ(size, knobSize);
}

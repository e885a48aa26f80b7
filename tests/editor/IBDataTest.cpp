#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "IBData.h"

#include <cstring>
#include <string>

namespace
{
// The lookup's hash: h = 31 h + c over the bytes as signed chars, modulo 2^32.
juce::uint32 nameHash (const char* s)
{
    juce::uint32 h = 0;
    for (; *s != 0; ++s)
        h = 31u * h + (juce::uint32) (juce::int32) (signed char) *s;
    return h;
}

// Another name with the same hash: raise one byte by 1 and lower the next by 31.
std::string collidingName (std::string name)
{
    const size_t i = name.size() - 2;
    name[i] = (char) (name[i] + 1);
    name[i + 1] = (char) (name[i + 1] - 31);
    return name;
}

struct Resource
{
    const char* name;
    const char* file;
    const char* data;
    int size;
    int width, height;
};

const Resource resources[] = {
    { "studio_logo_png", "studio_logo.png", IBData::studio_logo_png, IBData::studio_logo_pngSize, 963, 232 },
    { "eyes_open_png", "eyes_open.png", IBData::eyes_open_png, IBData::eyes_open_pngSize, 640, 230 },
    { "eyes_half_png", "eyes_half.png", IBData::eyes_half_png, IBData::eyes_half_pngSize, 640, 230 },
    { "eyes_open_red_png", "eyes_open_red.png", IBData::eyes_open_red_png, IBData::eyes_open_red_pngSize, 640, 230 },
    { "eyes_half_red_png", "eyes_half_red.png", IBData::eyes_half_red_png, IBData::eyes_half_red_pngSize, 640, 230 },
};
} // namespace

TEST (IBData, ListsNamesAndFilesInOrder)
{
    ASSERT_EQ (IBData::namedResourceListSize, 5);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (resources[i].name);
        EXPECT_STREQ (IBData::namedResourceList[i], resources[i].name);
        EXPECT_STREQ (IBData::originalFilenames[i], resources[i].file);
    }
}

TEST (IBData, NamedLookupFindsByHashOnly)
{
    EXPECT_EQ (nameHash ("studio_logo_png"), 893391326u);

    struct Row
    {
        std::string what;
        const char* name;
        const char* expectedData;
        int expectedSize;
    };
    std::vector<std::string> keep; // storage for the generated names
    keep.reserve (16);
    std::vector<Row> rows {
        { "null name", nullptr, nullptr, 0 },
        { "empty name", "", nullptr, 0 },
        { "file name instead of resource name", "studio_logo.png", nullptr, 0 },
        { "case differs", "Studio_logo_png", nullptr, 0 },
        { "unknown", "eyes_closed_png", nullptr, 0 },
    };
    for (const auto& r : resources)
    {
        rows.push_back ({ r.name, r.name, r.data, r.size });
        keep.push_back (collidingName (r.name));
        ASSERT_NE (keep.back(), r.name);
        ASSERT_EQ (nameHash (keep.back().c_str()), nameHash (r.name));
        rows.push_back ({ "same hash as " + std::string (r.name) + ": " + keep.back(), keep.back().c_str(), r.data, r.size });
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        int size = -1;
        EXPECT_EQ (IBData::getNamedResource (row.name, size), row.expectedData);
        EXPECT_EQ (size, row.expectedSize);
    }
}

TEST (IBData, OriginalFilenameWantsTheExactResourceName)
{
    struct Row
    {
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        { "eyes_half_red_png", "eyes_half_red.png" },
        { "studio_logo_png", "studio_logo.png" },
        { "eyes_open_png", "eyes_open.png" },
        { "studio_logo.png", nullptr },
        { "EYES_OPEN_PNG", nullptr },
        { "studio_logo_poH", nullptr }, // same hash as the logo, but not its name
        { "", nullptr },
        { nullptr, nullptr },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name != nullptr ? row.name : "null name");
        const char* got = IBData::getNamedResourceOriginalFilename (row.name);
        if (row.expected == nullptr)
            EXPECT_EQ (got, nullptr);
        else
            EXPECT_STREQ (got, row.expected);
    }
}

TEST (IBData, ArraysHoldTheResourceFilesUnchanged)
{
    // Catches a build that kept stale data after a picture changed, and any
    // byte the embedding step lost or altered.
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.file);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (juce::File (QZ_SOURCE_DIR).getChildFile ("resources").getChildFile (r.file).loadFileAsData (onDisk));
        ASSERT_EQ ((size_t) r.size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (r.data, onDisk.getData(), onDisk.getSize()), 0);
    }
}

TEST (IBData, EveryImageDecodesAtItsSizeWithTransparentSurroundings)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        ASSERT_GT (r.size, 8);
        // 8-bit RGBA PNG: signature, then IHDR with bit depth 8 and colour type 6.
        const auto* bytes = reinterpret_cast<const unsigned char*> (r.data);
        EXPECT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ (bytes[24], 8);
        EXPECT_EQ (bytes[25], 6);

        const auto img = juce::ImageCache::getFromMemory (r.data, r.size);
        ASSERT_TRUE (img.isValid());
        EXPECT_EQ (img.getWidth(), r.width);
        EXPECT_EQ (img.getHeight(), r.height);
        EXPECT_TRUE (img.hasAlphaChannel());

        // The corners are fully transparent, and something is drawn.
        for (auto [x, y] : { std::pair { 0, 0 }, { r.width - 1, 0 }, { 0, r.height - 1 }, { r.width - 1, r.height - 1 } })
            EXPECT_EQ (img.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        int opaque = 0;
        for (int y = 0; y < img.getHeight(); y += 2)
            for (int x = 0; x < img.getWidth(); x += 2)
                opaque += img.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        EXPECT_GT (opaque, 500);
    }
}

TEST (IBData, EyeImagesShareOneFramingAndFadeOutAtTheSeam)
{
    // The eyes panel swaps and blends the four images in one place, and moves
    // the halves apart: each half's content must fade out before the seam.
    const char* names[] = { "eyes_open_png", "eyes_half_png", "eyes_open_red_png", "eyes_half_red_png" };
    for (const char* name : names)
    {
        SCOPED_TRACE (name);
        int size = 0;
        const char* data = IBData::getNamedResource (name, size);
        const auto img = juce::ImageCache::getFromMemory (data, size);
        ASSERT_TRUE (img.isValid());

        int maxAlphaNearSeam = 0, maxAlphaAtEdges = 0;
        for (int y = 0; y < img.getHeight(); ++y)
        {
            for (int x : { 318, 319, 320, 321 })
                maxAlphaNearSeam = std::max (maxAlphaNearSeam, (int) img.getPixelAt (x, y).getAlpha());
            for (int x : { 0, 639 })
                maxAlphaAtEdges = std::max (maxAlphaAtEdges, (int) img.getPixelAt (x, y).getAlpha());
        }
        for (int x = 0; x < img.getWidth(); ++x)
            for (int y : { 0, 229 })
                maxAlphaAtEdges = std::max (maxAlphaAtEdges, (int) img.getPixelAt (x, y).getAlpha());
        EXPECT_LE (maxAlphaNearSeam, 2);
        EXPECT_LE (maxAlphaAtEdges, 2);

        // The iris of each eye sits at the same place in every image: the
        // pupils are dark and opaque at the centres of the two eyes.
        for (int cx : { 170, 640 - 171 })
        {
            const auto c = img.getPixelAt (cx, 116);
            EXPECT_GT (c.getAlpha(), 240);
            EXPECT_LT (c.getBrightness(), 0.1f);
        }
    }
}
